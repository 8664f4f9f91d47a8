/*
 * Keeps two parallel arrays, values and keys, at a fixed length and in step: an insertion shifts
 * both tails and drops the last pair.
 */
#include "common/SortedMany.h"

#include <algorithm>
#include <stdexcept>

namespace vel {

TSortedMany::TSortedMany(int size)
    : FSize(std::max(size, 0)),
      FminValues(static_cast<size_t>(FSize), kEmptyValue),
      Fkeys(static_cast<size_t>(FSize), 0) {}

void TSortedMany::StoreNumber(double value, int key) {
  // upper_bound finds the first greater value: storing 1 into {1, 3, 99999} gives i = 1 and leaves
  // {1, 1, 3}.
  const auto it = std::upper_bound(FminValues.begin(), FminValues.end(), value);
  if (it == FminValues.end()) return;
  const auto i = static_cast<size_t>(it - FminValues.begin());
  // Shift the tail one place back; the last entry is dropped.
  for (size_t j = FminValues.size() - 1; j > i; --j) {
    FminValues[j] = FminValues[j - 1];
    Fkeys[j] = Fkeys[j - 1];
  }
  FminValues[i] = value;
  Fkeys[i] = key;
}

int TSortedMany::GetKey(int position) const {
  if (position < 0) throw std::out_of_range("TSortedMany position out of range");
  return Fkeys.at(static_cast<size_t>(position));
}

}  // namespace vel
