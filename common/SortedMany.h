#pragma once
// Keeps the FSize smallest values of a series, ascending, each with the key it
// was stored with.
#include <vector>

namespace vel {

class TSortedMany {
 public:
  // Every value starts at kEmptyValue, every key at 0.
  explicit TSortedMany(int size);

  // Inserts the value before the first stored value greater than it (equal
  // values keep their arrival order); the largest entry falls out. A value
  // not smaller than every stored one changes nothing.
  void StoreNumber(double value, int key);
  // The key stored at that 0-based position. Throws std::out_of_range.
  int GetKey(int position) const;
  const std::vector<double>& MinValues() const { return FminValues; }

  static constexpr double kEmptyValue = 99999.0;
  int FSize;

 private:
  std::vector<double> FminValues;
  std::vector<int> Fkeys;
};

}  // namespace vel
