#pragma once
// Rounding as the system does it everywhere: to n decimals means value x 10^n
// to the nearest integer with halves to even, then divided back.
#include <cmath>

namespace vel {

inline double RoundHalfEven(double value, int decimals = 0) {
  if (!std::isfinite(value)) return value;
  if (decimals <= 0) return std::nearbyint(value);  // default rounding mode: halves to even
  double scale = 1.0;
  for (int i = 0; i < decimals; ++i) scale *= 10.0;
  return std::nearbyint(value * scale) / scale;
}

// Rounding with a rounding digit, as the colour operations take it: -2 keeps
// two decimals, 0 rounds to an integer, 1 to tens; halves go to even.
inline double RoundToDigit(double value, int digit) {
  if (digit <= 0) return RoundHalfEven(value, -digit);
  const double scale = std::pow(10.0, digit);
  return RoundHalfEven(value / scale) * scale;
}

}  // namespace vel
