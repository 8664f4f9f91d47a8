// Ink keys of the raw path: the key under each colour-bar patch, the mirror
// for devices that scan from the other end, the OK sheet check per key.
#include <algorithm>
#include <cmath>
#include <exception>
#include <map>

#include "colour/ColorLibrary.h"
#include "colour/Measurement.h"

namespace vel {

namespace {

// Evens the keys that the library laid over the patches: a single inner key
// with one patch too many or too few is corrected at its upper boundary, and
// the patch count is kept by adjusting the outer keys.
std::vector<int> EvenKeys(std::vector<int> keys) {
  if (keys.size() < 3) return keys;
  auto countOf = [&keys](int key) { return static_cast<int>(std::count(keys.begin(), keys.end(), key)); };
  const int firstKey = keys.front(), lastKey = keys.back();
  std::vector<int> inner;
  for (const int key : keys)
    if (key != firstKey && key != lastKey && (inner.empty() || inner.back() != key)) inner.push_back(key);
  if (inner.empty()) return keys;
  const int common = countOf(inner.front());
  int odd = 0, odds = 0;
  for (const int key : inner)
    if (countOf(key) != common) odd = key, ++odds;
  if (odds != 1) return keys;
  const bool surplus = countOf(odd) > common;
  // The boundary to the next key: just after the last element of the key.
  const auto last = std::find(keys.rbegin(), keys.rend(), odd).base();
  if (surplus)
    keys.erase(last - 1);
  else
    keys.insert(last, odd);
  if (countOf(lastKey) < countOf(firstKey)) {
    if (surplus) {
      const auto at = std::find(keys.begin(), keys.end(), lastKey);
      keys.insert(at + 1, countOf(lastKey) == common ? lastKey + 1 : lastKey);
    } else {
      keys.erase(keys.begin());
    }
  } else {
    if (surplus) {
      const auto at = std::find(keys.begin(), keys.end(), firstKey);
      keys.insert(at + 1, countOf(firstKey) == common ? firstKey - 1 : firstKey);
    } else {
      keys.pop_back();
    }
  }
  return keys;
}

}  // namespace

std::vector<int> TMeasurement::AssignKeysToPatches(const TPressDoc& press, const TColorbarDoc& colorbar,
                                                   int patchCount) {
  try {
    const int keyCount = press.ink_keys.count;
    const double keyWidth = press.ink_keys.key_width;
    const double patchWidth = colorbar.patch_width_mm;
    if (patchCount <= 0 || keyCount <= 0 || !(keyWidth > 0) || !(patchWidth > 0)) return {};
    if (press.colorbar_actually_shift) {
      double shift = 0;
      if (press.colorbar_first_key_offset == "1/4") shift = 0.25;
      if (press.colorbar_first_key_offset == "1/2") shift = 0.5;
      if (press.colorbar_first_key_offset == "3/4") shift = 0.75;
      return colorlib::AddKeyToPatchShifted(keyCount, keyWidth, patchCount, patchWidth, press.colorbar_first_key,
                                            shift);
    }
    return EvenKeys(colorlib::AddKeyToPatch(keyCount, keyWidth, patchCount, patchWidth));
  } catch (const std::exception&) {
    // Patches without a key are left as they are.
    return {};
  }
}

int TMeasurement::FlipKeyIfNecessary(int key, const std::string& side, const TInstrument& instrument, int pressKeys) {
  const std::string& direction = side == "Front" ? instrument.scanning_direction_front
                                                 : instrument.scanning_direction_back;
  std::string reversed = "highest_key_to_lowest";
  if (instrument.device_class == "IntelliTrax" || instrument.device_class == "IntelliTrax2")
    reversed = "lowest_key_to_highest";
  const std::string& deviceClass = instrument.device_class;
  if ((deviceClass == "SpectroDens" || deviceClass == "SpectroJet" || deviceClass == "MYIRO") &&
      instrument.spectrojet_mode == "QDTrack")
    reversed.clear();
  if (direction == reversed) key = pressKeys - key + 1;
  return std::max(key, 0);
}

int TMeasurement::CheckKeyProblemsDensity(int unitNumber, int key, const TJson& targetsList, double density,
                                          double tolerance) {
  if (tolerance == 0) return 1;
  if (!targetsList.is_object()) return 1;
  const auto densities = targetsList.find("density");
  if (densities == targetsList.end() || !densities->is_object()) return 1;
  const auto unit = densities->find(std::to_string(unitNumber));
  if (unit == densities->end() || !unit->is_array() || key < 1 || static_cast<std::size_t>(key - 1) >= unit->size())
    return 1;
  const TJson& target = (*unit)[static_cast<std::size_t>(key - 1)];
  if (!target.is_number()) return 1;
  const double value = target.get<double>();
  return value - tolerance <= density && density <= value + tolerance ? 1 : 0;
}

int TMeasurement::NearestPatchIndex(const std::vector<int>& numbers, int number) {
  if (numbers.empty()) return -1;
  long long best = std::llabs(static_cast<long long>(number) - numbers[0]);
  for (std::size_t i = 1; i < numbers.size(); ++i) {
    const long long distance = std::llabs(static_cast<long long>(number) - numbers[i]);
    if (distance > best) return static_cast<int>(i - 1);
    best = distance;
  }
  return static_cast<int>(numbers.size() - 1);
}

}  // namespace vel
