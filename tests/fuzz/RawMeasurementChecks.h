#pragma once
// What every raw reader must hold for any input: at most the patch limit,
// and every value a finite number. A breach aborts, so the fuzzer keeps it.
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "colour/Measurement.h"
#include "colour/MeasurementSteps.h"

namespace vel::fuzz {

inline void CheckFinite(std::initializer_list<double> values) {
  for (double v : values)
    if (!std::isfinite(v)) std::abort();
}

inline void CheckRaw(const TMeasurementRaw& m) {
  if (m.Patches.size() > kMaxScanPatches) std::abort();
  for (const TPatchRaw& p : m.Patches) {
    for (double v : p.Remission) CheckFinite({v});
    for (double v : p.RemissionDensi) CheckFinite({v});
    CheckFinite({p.CMYK.C, p.CMYK.M, p.CMYK.Y, p.CMYK.K, p.TargetCMYK.C, p.TargetCMYK.M, p.TargetCMYK.Y,
                 p.TargetCMYK.K, p.LAB.L, p.LAB.a, p.LAB.b, p.XYZ.X, p.XYZ.Y, p.XYZ.Z, p.LCH.L, p.LCH.C, p.LCH.h,
                 p.Position, p.SpectralDensity, p.DominantDensity.Value});
  }
}

}  // namespace vel::fuzz
