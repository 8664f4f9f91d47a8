/*
 * Splits the units of a press into those printing the front and those printing the back, then
 * counts or lists the ones that pass a name filter. Both public functions take their index range
 * from SideRange and walk it in press order, so they agree on where a side begins and ends.
 * Nothing is kept between calls.
 */
#include "shell/service/JobUnits.h"

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace vel {

namespace {

// The positions [first, last) of `units` that print the side.
struct TSideRange {
  const std::vector<TPressUnit>* units = nullptr;
  std::size_t first = 0;
  std::size_t last = 0;
};

TSideRange SideRange(const TPressDoc& press, bool front) {
  if (press.perfector_position > 0) {
    // Capped at the number of units: a perfector position of 6 with 4 units gives the front [0, 4)
    // and the back the empty range [4, 4).
    const std::size_t split = std::min(static_cast<std::size_t>(press.perfector_position), press.unit_perfecting.size());
    return front ? TSideRange{&press.unit_perfecting, 0, split}
                 : TSideRange{&press.unit_perfecting, split, press.unit_perfecting.size()};
  }
  if (front) return {&press.unit_nonperfecting, 0, press.unit_nonperfecting.size()};
  // The null units pointer comes with the range 0 to 0, so the callers' loops end before they
  // dereference it.
  return {};
}

bool IsOneOf(const std::string& name, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

std::int32_t CountUnits(const TPressDoc& press, const std::string& side) {
  const TSideRange range = SideRange(press, side == "Front");
  std::int32_t count = 0;
  for (std::size_t i = range.first; i < range.last; ++i)
    if (!IsOneOf((*range.units)[i].color_name, {"empty", "DummyColor", ""})) ++count;
  return count;
}

TJson BuildUnitsList(const TPressDoc& press, const std::string& side) {
  TJson list = TJson::array();
  if (side != "Front" && side != "Back") return list;
  const TSideRange range = SideRange(press, side == "Front");
  for (std::size_t i = range.first; i < range.last; ++i) {
    const std::string& name = (*range.units)[i].color_name;
    if (IsOneOf(name, {"empty", "DummyColor", "NA", "Empty"})) continue;
    // The index runs over the whole sequence, not the side: with perfector position 4 the first
    // back unit has index 4 and is listed as 5.
    list.push_back({{"number", static_cast<std::int64_t>(i) + 1}, {"color_name", name}});
  }
  return list;
}

}  // namespace vel
