// Per-key averaging.
#include "colour/AverageCalculator.h"

#include <cmath>

#include "common/Rounding.h"

namespace vel {

// Every call writes the key into all five maps, so a key found in FCount is also present in the
// others.
void TAverageCalculator::AddValue(const std::string& key, double value) {
  auto [count, added] = FCount.try_emplace(key, 0);
  ++count->second;
  FTotal[key] += value;
  FIndividualValues[key].push_back(value);
  // The first value must be stored unconditionally: FMin[key] would otherwise start at 0, and a
  // key holding only 5 and 7 would report a minimum of 0.
  if (added || value < FMin[key]) FMin[key] = value;
  if (added || value > FMax[key]) FMax[key] = value;
}

bool TAverageCalculator::ContainsKey(const std::string& key) const { return FCount.contains(key); }

double TAverageCalculator::CalculateAverage(const std::string& key, int decimals) const {
  auto count = FCount.find(key);
  // Returning here keeps FTotal.at from throwing for a key that was never added.
  if (count == FCount.end() || count->second == 0) return 0;
  return RoundHalfEven(FTotal.at(key) / count->second, decimals);
}

// Works from the stored single values because the running total cannot give squares: 3 and 4 yield
// sqrt(25 / 2), which is 3.54 at two decimals.
double TAverageCalculator::CalculateSumOfSquaresAverage(const std::string& key, int decimals) const {
  auto values = FIndividualValues.find(key);
  if (values == FIndividualValues.end() || values->second.empty()) return 0;
  double sum = 0;
  for (double v : values->second) sum += v * v;
  return RoundHalfEven(std::sqrt(sum / static_cast<double>(values->second.size())), decimals);
}

double TAverageCalculator::CalculateMaxAll() const {
  bool any = false;
  double result = 0;
  for (const auto& [key, count] : FCount) {
    double average = CalculateAverage(key, 2);
    // The first average replaces the initial 0 whatever its sign, so averages of -3 and -1 give -1
    // and not 0.
    if (!any || average > result) result = average;
    any = true;
  }
  return result;
}

double TAverageCalculator::CalculateMinAll() const {
  bool any = false;
  double result = 0;
  for (const auto& [key, count] : FCount) {
    double average = CalculateAverage(key, 2);
    if (!any || average < result) result = average;
    any = true;
  }
  return result;
}

double TAverageCalculator::GetMax(const std::string& key) const {
  auto it = FMax.find(key);
  return it == FMax.end() ? 0 : it->second;
}

double TAverageCalculator::GetMin(const std::string& key) const {
  auto it = FMin.find(key);
  return it == FMin.end() ? 0 : it->second;
}

bool TAverageCalculator::HasValues() const { return !FCount.empty(); }

}  // namespace vel
