// Substrate-corrected colour aim (ISO 13655, tristimulus scaling).
#include <cmath>

#include "colour/ColorLibrary.h"
#include "colour/LabD50.h"
#include "common/Str.h"

namespace vel::colorlib {

// Scales X, Y and Z separately by the ratio of real to aim paper, so a solid equal to the aim
// paper comes out as the real paper.
TLAB SubstrateCorrectedColAim(const TLAB& solid, const TLAB& paper, const TLAB& realPaper) {
  TXYZ s = labd50::LabToXYZ(solid), p = labd50::LabToXYZ(paper), r = labd50::LabToXYZ(realPaper);
  // These three values are divisors below, so a zero has to stop the calculation here.
  if (p.X == 0 || p.Y == 0 || p.Z == 0) throw EGeneralError("Aim paper without reflectance");
  TLAB lab = labd50::XYZToLab(TXYZ{s.X * r.X / p.X, s.Y * r.Y / p.Y, s.Z * r.Z / p.Z});
  if (!std::isfinite(lab.L) || !std::isfinite(lab.a) || !std::isfinite(lab.b))
    throw EGeneralError("Substrate correction without a result");
  return lab;
}

}  // namespace vel::colorlib
