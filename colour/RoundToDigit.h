#pragma once
// Rounding with a rounding digit, as the colour operations take it: -2 keeps
// two decimals, 0 rounds to an integer, 1 to tens; halves go to even.
#include <cmath>

#include "common/Rounding.h"

namespace vel {

inline double RoundToDigit(double value, int digit) {
  if (digit <= 0) return RoundHalfEven(value, -digit);
  double scale = std::pow(10.0, digit);
  return RoundHalfEven(value / scale) * scale;
}

}  // namespace vel
