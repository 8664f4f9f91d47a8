// Patch-type vocabularies of the JMF and SVF scan files.
#include <nlohmann/json.hpp>

#include "colour/Colors.h"
#include "colour/TextItems.h"

namespace vel {

// A process ink (black, cyan, magenta, yellow in any letter case) is a
// "Solid", any other ink a "Spot".
std::string TColors::MapXMLPatchType(std::string_view patchType, std::string_view inkName) {
  if (patchType == "SD") return InkNameToIndex(inkName) < 4 ? "Solid" : "Spot";
  if (patchType == "DP") return "TVI";
  if (patchType == "GB") return "Gray";
  if (patchType == "CAL") return "Paper";
  // The two-ink overprints keep their code as the type, which is the spelling the score sheet
  // matches.
  if (patchType == "CM" || patchType == "MY" || patchType == "CY") return std::string(patchType);
  return "NU";
}

std::string TColors::MapSVFPatchType(std::string_view patchType, std::string_view inkName) {
  if (patchType == "Solid") return InkNameToIndex(inkName) < 4 ? "Solid" : "Spot";
  // "Solid" must match exactly, "Tint" may stand anywhere, and the later tests look at the
  // beginning only. The order decides when two fit: a text with both "Gray" and "Tint" is a "TVI".
  if (patchType.find("Tint") != std::string_view::npos) return "TVI";
  if (patchType.starts_with("Overprint")) return "Overprint";
  if (patchType.starts_with("3overprint") || patchType.starts_with("Gray")) return "Gray";
  if (patchType.starts_with("Paper")) return "Paper";
  return "NU";
}

int TColors::MapSVFGrayCode(std::string_view patchType) {
  std::string rest(patchType);
  // "Gray50-40-40" becomes "50-40-40", of which only the part before the first dash is read.
  if (auto at = rest.find("Gray"); at != std::string::npos) rest.erase(at, 4);
  if (rest.empty()) return 0;
  return colourtext::ToInteger(colourtext::SplitStrict(rest, '-').front(), 100);
}

std::string TColors::MapSVFOverprint(std::string_view unitNumbers, const nlohmann::ordered_json& inkNames) {
  std::string letters;
  for (std::string_view unit : colourtext::SplitStrict(unitNumbers, '+')) {
    if (!inkNames.is_object()) break;
    auto it = inkNames.find(std::string(unit));
    // A unit without an ink name adds no letter, nor does black or a spot ink. With 1 as cyan and
    // 2 as magenta, "1+2" gives "cm"; the letters follow the order of the units.
    if (it == inkNames.end() || !it->is_string()) continue;
    const std::string& ink = it->get_ref<const std::string&>();
    if (ink == "cyan") letters += 'c';
    else if (ink == "magenta") letters += 'm';
    else if (ink == "yellow") letters += 'y';
  }
  return letters;
}

}  // namespace vel
