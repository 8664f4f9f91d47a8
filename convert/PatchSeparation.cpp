#include "convert/PatchSeparation.h"

#include <optional>

#include "convert/Text.h"

namespace vel::qdc {

namespace {

struct Place {
  std::string_view value;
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

// The index-th part of s split at delimiter, trimmed; nothing when s has
// fewer parts (an empty text has none).
std::optional<std::string_view> NthField(std::string_view s, char delimiter, std::size_t index) {
  if (s.empty()) return std::nullopt;
  std::size_t start = 0;
  for (; index > 0; --index) {
    const std::size_t p = s.find(delimiter, start);
    if (p == std::string_view::npos) return std::nullopt;
    start = p + 1;
  }
  return Trim(s.substr(start, s.find(delimiter, start) - start));
}

}  // namespace

void AppendPatchSeparation(std::string& out, std::string_view typeCode, std::string_view typeCell,
                           std::string_view printingUnitCell, const std::vector<InkEntry>& inks) {
  // The places of a usual sheet fit on the stack.
  constexpr std::size_t kStackPlaces = 32;
  const std::size_t count = 4 + inks.size();
  Place stackPlaces[kStackPlaces];
  std::vector<Place> heapPlaces;
  Place* places = stackPlaces;
  if (count > kStackPlaces) {
    heapPlaces.resize(count);
    places = heapPlaces.data();
  }

  const bool full = typeCode == "SD" || typeCode == "CMY" || typeCode == "MY" || typeCode == "CM" || typeCode == "CY";
  const bool gray = typeCode == "GB";
  std::string_view grays;  // the "-" separated values after "Gray"
  bool defaultGrays = false;
  if (gray) {
    std::size_t at = typeCell.find("Gray");
    if (at == std::string_view::npos)
      defaultGrays = true;
    else
      grays = typeCell.substr(at + 4);
  }
  std::string_view tint;
  if (typeCode == "DP") {
    std::size_t at = typeCell.find("Tint");
    if (at != std::string_view::npos) tint = typeCell.substr(at + 4);
  }

  // For each "+" separated unit part and each ink on that unit.
  if (!printingUnitCell.empty()) {
    std::size_t start = 0;
    for (std::size_t j = 0;; ++j) {
      const std::size_t plus = printingUnitCell.find('+', start);
      const std::string_view part = Trim(printingUnitCell.substr(start, plus - start));
      const int32_t unit = ReadInt(part);
      for (std::size_t i = 0; i < inks.size(); ++i) {
        if (inks[i].unit != unit) continue;
        std::string_view value;
        if (full) {
          value = "100";
        } else if (gray) {
          if (defaultGrays)
            value = j < 3 ? std::string_view("100") : std::string_view();
          else
            value = NthField(grays, '-', j).value_or(std::string_view());  // no value given for this unit
        } else if (typeCode == "DP") {
          value = tint;
        }
        if (value.empty() && typeCode != "DP") continue;
        Place& p = places[PlaceOf(inks[i], i)];
        if (!p.filled) {
          p.value = value;
          p.filled = true;
        }
      }
      if (plus == std::string_view::npos) break;
      start = plus + 1;
    }
  }

  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += ' ';
    if (places[i].filled)
      out += places[i].value;
    else
      out += '0';
  }
}

std::string DescribePatchSeparation(std::string_view typeCode, std::string_view typeCell,
                                    std::string_view printingUnitCell, const std::vector<InkEntry>& inks) {
  std::string result;
  AppendPatchSeparation(result, typeCode, typeCell, printingUnitCell, inks);
  return result;
}

}  // namespace vel::qdc
