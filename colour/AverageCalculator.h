#pragma once
// Per-key collection of real values with averages, root mean squares, minima
// and maxima per key. Keys are compared exactly. One instance belongs to one
// caller on one thread.
#include <string>
#include <unordered_map>
#include <vector>

namespace vel {

using TIndividualValues = std::vector<double>;

class TAverageCalculator {
 public:
  TAverageCalculator() = default;
  virtual ~TAverageCalculator() = default;

  void AddValue(const std::string& key, double value);
  bool ContainsKey(const std::string& key) const;
  // sum / count rounded to `decimals` decimals (halves to even); 0 for a key
  // without values.
  double CalculateAverage(const std::string& key, int decimals) const;
  // The root mean square rounded to `decimals` decimals; 0 for a key without values.
  double CalculateSumOfSquaresAverage(const std::string& key, int decimals) const;
  // The largest / smallest 2-decimal average over all keys; 0 when there is no key.
  double CalculateMaxAll() const;
  double CalculateMinAll() const;
  // The largest / smallest value added under key; 0 for an unknown key.
  double GetMax(const std::string& key) const;
  double GetMin(const std::string& key) const;
  bool HasValues() const;

 private:
  std::unordered_map<std::string, double> FMin;
  std::unordered_map<std::string, double> FMax;
  std::unordered_map<std::string, double> FTotal;
  std::unordered_map<std::string, int> FCount;
  std::unordered_map<std::string, TIndividualValues> FIndividualValues;
};

}  // namespace vel
