#pragma once
// Running figures of one measured quantity over a batch of patches: average,
// root mean square, smallest and largest value. The sums are taken in the
// order the values come, so the results equal the per-key averaging of
// TAverageCalculator; the batches are already grouped, which spares the
// score sheet a keyed look-up per patch and value.
#include <cmath>

#include "common/Rounding.h"

namespace vel::scoresheet {

class TBatchValues {
 public:
  void Add(double value) {
    if (count_ == 0 || value < min_) min_ = value;
    if (count_ == 0 || value > max_) max_ = value;
    sum_ += value;
    sumOfSquares_ += value * value;
    ++count_;
  }
  bool Empty() const { return count_ == 0; }
  // sum / count rounded to `decimals` (halves to even); 0 without values.
  double Average(int decimals) const { return count_ == 0 ? 0 : RoundHalfEven(sum_ / count_, decimals); }
  double RootMeanSquare(int decimals) const {
    return count_ == 0 ? 0 : RoundHalfEven(std::sqrt(sumOfSquares_ / count_), decimals);
  }
  double Min() const { return min_; }  // 0 without values
  double Max() const { return max_; }

 private:
  double sum_ = 0, sumOfSquares_ = 0, min_ = 0, max_ = 0;
  long count_ = 0;
};

// The same for CIELAB values.
struct TLabValues {
  TBatchValues L, a, b;
  template <class Lab>
  void Add(const Lab& lab) {
    L.Add(lab.L);
    a.Add(lab.a);
    b.Add(lab.b);
  }
};

}  // namespace vel::scoresheet
