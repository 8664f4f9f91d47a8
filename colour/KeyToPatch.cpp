// The ink key under each patch of a colour bar.
#include <cmath>
#include <vector>

#include "colour/ColorLibrary.h"

namespace vel::colorlib {

std::vector<int> AddKeyToPatchShifted(int keyCount, double keyWidth, int patchCount, double patchWidth, int firstKey,
                                      double shift) {
  std::vector<int> keys;
  if (patchCount <= 0) return keys;
  keys.reserve(static_cast<size_t>(patchCount));
  const double last = keyCount > 1 ? keyCount : 1;
  for (int i = 0; i < patchCount; ++i) {
    double centre = (i + 0.5) * patchWidth + shift * keyWidth;
    double key = std::floor(centre / keyWidth) + firstKey;
    // Clamped as a real so that a zero key width (infinite or undefined
    // quotient) still gives a key in range.
    if (!(key >= 1)) key = 1;
    if (key > last) key = last;
    keys.push_back(static_cast<int>(key));
  }
  return keys;
}

std::vector<int> AddKeyToPatch(int keyCount, double keyWidth, int patchCount, double patchWidth) {
  return AddKeyToPatchShifted(keyCount, keyWidth, patchCount, patchWidth, 1, 0);
}

}  // namespace vel::colorlib
