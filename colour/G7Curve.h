#pragma once
// The G7 formulas: neutral print density of one tint of the black or the
// three-colour grey curve, and the visual density of a CIELAB lightness.
#include <cstdint>

#include "colour/ColorTypes.h"

namespace vel {

struct TNPDCPoint {
  TNDPC Channel = TNDPC::ndpcK;
  int32_t Tint = 0;          // per mille
  int32_t SolidDensity = 0;  // density x 1000
  int32_t PaperDensity = 0;  // density x 1000
};

// A density as the point's integer (x 1000, halves to even), 0 for a value
// that is not a finite number and clamped to the 32-bit range.
int32_t DensityToMilli(double density);

// The curve's density relative to the paper at the point's tint, x 1000 and
// rounded (halves to even); 0 when the inputs give no finite density.
int64_t NPDCPointDensity(const TNPDCPoint& point);

// Visual density of a CIELAB lightness, 2 decimals; 0 for L at or below 0.
double LStarToVisualDensity(double L);

}  // namespace vel
