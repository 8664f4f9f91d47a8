#include "convert/PatchSeparation.h"

#include "convert/Text.h"

namespace vel::qdc {

namespace {

struct Place {
  std::string value;
  bool filled = false;
};

// The place of a process ink is its letter (C M Y K, the first four places),
// of any other ink its "S" place after them.
std::size_t PlaceOf(const InkEntry& ink, std::size_t position) {
  static constexpr std::string_view kProcess[] = {"CYAN", "MAGENTA", "YELLOW", "BLACK"};
  for (std::size_t i = 0; i < 4; ++i)
    if (EqualsNoCase(ink.name, kProcess[i])) return i;
  return 4 + position;
}

}  // namespace

std::string DescribePatchSeparation(std::string_view typeCode, std::string_view typeCell,
                                    std::string_view printingUnitCell, const std::vector<InkEntry>& inks) {
  std::vector<Place> places(4 + inks.size());

  const bool full = typeCode == "SD" || typeCode == "CMY" || typeCode == "MY" || typeCode == "CM" || typeCode == "CY";
  std::vector<std::string_view> grays;
  if (typeCode == "GB") {
    std::size_t gray = typeCell.find("Gray");
    if (gray == std::string_view::npos)
      grays = {"100", "100", "100"};
    else
      grays = SplitFields(typeCell.substr(gray + 4), '-');
  }
  std::string_view tint;
  if (typeCode == "DP") {
    std::size_t at = typeCell.find("Tint");
    if (at != std::string_view::npos) tint = typeCell.substr(at + 4);
  }

  auto unitParts = SplitFields(printingUnitCell, '+');
  for (std::size_t j = 0; j < unitParts.size(); ++j) {
    const int32_t unit = ReadInt(unitParts[j]);
    for (std::size_t i = 0; i < inks.size(); ++i) {
      if (inks[i].unit != unit) continue;
      std::string_view value;
      if (full)
        value = "100";
      else if (typeCode == "GB")
        value = j < grays.size() ? grays[j] : std::string_view();  // no value given for this unit
      else if (typeCode == "DP")
        value = tint;
      if (value.empty() && typeCode != "DP") continue;
      Place& p = places[PlaceOf(inks[i], i)];
      if (!p.filled) {
        p.value = std::string(value);
        p.filled = true;
      }
    }
  }

  std::string result;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i) result += ' ';
    result += places[i].filled ? places[i].value : "0";
  }
  return result;
}

}  // namespace vel::qdc
