// Colour-bar XML: the element Colorbar with its settings (as attributes or
// child elements) and one Patch element per patch with Type, Width and the
// blank-separated tints in Separation.
#include <algorithm>
#include <optional>

#include <pugixml.hpp>

#include "common/Str.h"
#include "documents/ColorbarReaders.h"
#include "documents/DocText.h"

namespace vel::colorbarimport {

namespace {

constexpr std::string_view kKind = "XML";

// A setting given as attribute or as child element.
std::optional<std::string> Setting(const pugi::xml_node& node, const char* name) {
  // An attribute wins over a child element of the same name. nullopt means that neither exists,
  // which callers can tell apart from an empty value.
  if (const auto attribute = node.attribute(name)) return std::string(doctext::Trim(attribute.value()));
  if (const auto child = node.child(name)) return std::string(doctext::Trim(child.child_value()));
  return std::nullopt;
}

double Real(const std::optional<std::string>& value) { return value ? TStr(*value).ToDoubleSafe(0) : 0; }

std::vector<int> GrayAims(const pugi::xml_node& bar, const char* name) {
  const auto value = Setting(bar, name);
  // A missing setting counts as three zeros, so the zone still gets aims. An absent HighLightGray
  // therefore does not switch off TGrayDefinition::ZoneOf, which finds nothing while HighLight is
  // empty.
  return WholeNumbers(value ? *value : "0 0 0");
}

// Ink index per tint position of a patch: "K", "C", "M", "Y", then spot
// numbers ("1" or "S1").
std::vector<int> InkOrder(const pugi::xml_node& bar, int inks, const std::string& filePath) {
  std::optional<std::string> text = Setting(bar, "Separation");
  // Without a stated order the process inks come first and the spots follow by number: six inks
  // give "K C M Y 1 2".
  if (!text || text->empty()) {
    std::string order = "K C M Y";
    for (int spot = 1; spot <= inks - 4; ++spot) order += " " + std::to_string(spot);
    text = order;
  }
  std::vector<int> order;
  std::size_t pos = 0;
  const std::string_view all = *text;
  while ((pos = all.find_first_not_of(" \t", pos)) != std::string_view::npos) {
    // At the last token find_first_of gives npos, which min turns into the text length so that pos
    // stays valid for the next search.
    const auto end = std::min(all.find_first_of(" \t", pos), all.size());
    std::string_view token = all.substr(pos, end - pos);
    pos = end;
    static constexpr std::string_view kProcess = "KCMY";
    if (token.size() == 1 && kProcess.find(token[0]) != std::string_view::npos) {
      order.push_back(static_cast<int>(kProcess.find(token[0])));
      continue;
    }
    if (token.size() > 1 && (token[0] == 'S' || token[0] == 's')) token.remove_prefix(1);
    int spot = 0;
    if (!doctext::ParseInt(token, spot) || spot < 1) {
      Fail(kKind, filePath, "element Separation", "unknown ink \"" + std::string(token) + "\"");
    }
    // Spots follow the four process inks, whose indexes 0 to 3 are their places in kProcess, so
    // spot 1 is index 4.
    order.push_back(3 + spot);
  }
  // ReadXml uses these values as unchecked indexes into separation, which has one entry per ink,
  // so each must be below inks. With five inks "S1" is index 4 and passes, while "S2" is index 5
  // and fails.
  for (const int ink : order) {
    if (ink >= inks) {
      Fail(kKind, filePath, "element Separation", "ink " + TColorbarDoc::InkCode(ink) + " beyond the " +
                                                       std::to_string(inks) + " inks of the colour bar");
    }
  }
  return order;
}

// Sets type, ink and definition from the stated type and the tints, which must already be in ink
// order. A type not handled here is kept as written, with ink -1. The bar is not const because a
// trigger patch stores its width there.
void ClassifyPatch(TColorbarDoc& bar, TColorbarPatch& patch, const std::string& type, double width) {
  const auto& tints = patch.separation;
  patch.ink = -1;
  patch.patch_type = type;
  if (type == "Solid") {
    // Looks for exactly 100, so a solid without such a tint keeps type Solid, ink -1 and no
    // definition.
    const auto solid = std::find(tints.begin(), tints.end(), 100);
    if (solid != tints.end()) {
      patch.ink = static_cast<int>(solid - tints.begin());
      patch.definition = InkName(patch.ink);
      if (patch.ink >= 4) patch.patch_type = "Spot";
    }
  } else if (type == "TVI") {
    const auto tint = std::find_if(tints.begin(), tints.end(), [](int t) { return t != 0; });
    if (tint != tints.end()) {
      patch.ink = static_cast<int>(tint - tints.begin());
      patch.definition = bar.raster.ZoneOf(*tint);
    }
  } else if (type == "BAL") {
    patch.patch_type = "Gray";
    patch.definition = tints.size() > 1 ? bar.grays.ZoneOf(tints[1]) : "";
  } else if (type == "Trigger" || type == "Trig") {
    patch.patch_type = "Trig";
    // The bar holds a single trigger width; with several trigger patches the last one counts.
    bar.trigger_width = width;
  } else if (type == "Overprint" && tints.size() >= 4) {
    // Our export writes the two-ink overprints as "Overprint".
    const bool c = tints[1] == 100, m = tints[2] == 100, y = tints[3] == 100;
    // The type changes when exactly two of C, M and Y are at 100: tints 0 100 100 0 become CM,
    // while all three at 100 remain Overprint. Black and the spots are not looked at.
    if (c && m && !y) patch.patch_type = "CM";
    if (c && y && !m) patch.patch_type = "CY";
    if (m && y && !c) patch.patch_type = "MY";
  }
}

}  // namespace

TColorbarDoc ReadXml(std::string_view text, const std::string& filePath) {
  pugi::xml_document xml;
  const auto parsed = xml.load_buffer(text.data(), text.size(), pugi::parse_default & ~pugi::parse_doctype);
  if (!parsed) {
    // The parser's offset is signed, so it is first raised to at least 0 and then limited to the
    // text size before it serves as the end of the count.
    const auto offset = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::ptrdiff_t>(parsed.offset, 0)),
                                              text.size());
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
    Fail(kKind, filePath, "line " + std::to_string(line), parsed.description());
  }
  const pugi::xml_node root = xml.document_element();
  if (std::string_view(root.name()) != "Colorbar") {
    Fail(kKind, filePath, "element " + std::string(root.name()), "the root element is not Colorbar");
  }

  TColorbarDoc bar;
  if (const auto name = Setting(root, "Name")) {
    bar.name = *name;
    bar._id = "colorbar_" + bar.name;
  }
  if (const auto creator = Setting(root, "Manufacturer")) bar.creator = *creator;
  bar.inks = WholeNumber(Setting(root, "Inks").value_or(""));
  // A count of zero or less becomes 4, the process inks alone, whereas one above kMaxInks is
  // refused.
  if (bar.inks <= 0) bar.inks = 4;
  if (bar.inks > kMaxInks) Fail(kKind, filePath, "element Inks", std::to_string(bar.inks) + " inks, at most 16");
  bar.patches = WholeNumber(Setting(root, "Patches").value_or(""));
  bar.patch_width_mm = Real(Setting(root, "PatchWidth"));
  if (const auto height = Setting(root, "PatchHeight")) {
    bar.height_mm = TStr(*height).ToDoubleSafe(0);
    bar.use_individual_patch_width = true;
  }
  // The raster and the grey aims must be complete before the patch loop, since ClassifyPatch looks
  // up the zones in them.
  bar.raster.HighLight = WholeNumber(Setting(root, "HighLightTVI").value_or(""));
  bar.raster.Quarter = WholeNumber(Setting(root, "QuarterTVI").value_or(""));
  bar.raster.Half = WholeNumber(Setting(root, "HalfTVI").value_or(""));
  bar.raster.TriQuarter = WholeNumber(Setting(root, "TriQuarterTVI").value_or(""));
  bar.raster.Shadow = WholeNumber(Setting(root, "ShadowTVI").value_or(""));
  const std::pair<const char*, TGrayArray TGrayDefinition::*> grays[] = {
      {"HighLightGray", &TGrayDefinition::HighLight}, {"QuarterGray", &TGrayDefinition::Quarter},
      {"HalfGray", &TGrayDefinition::Half},           {"TriQuarterGray", &TGrayDefinition::TriQuarter},
      {"ShadowGray", &TGrayDefinition::Shadow},       {"SolidGray", &TGrayDefinition::Solid}};
  for (const auto& [name, aims] : grays) {
    const std::vector<int> tints = GrayAims(root, name);
    (bar.grays.*aims).assign(tints.begin(), tints.end());
  }
  const std::vector<int> order = InkOrder(root, bar.inks, filePath);

  int index = 0;
  for (const pugi::xml_node node : root.children("Patch")) {
    ++index;
    const std::string where = "Patch " + std::to_string(index);
    const auto type = Setting(node, "Type");
    if (!type) Fail(kKind, filePath, where, "no Type");
    const std::vector<int> tints = WholeNumbers(Setting(node, "Separation").value_or(""));
    // Fewer tints than the order names are accepted; the inks left over keep the 0 assigned below.
    if (tints.size() > order.size()) {
      Fail(kKind, filePath, where,
           std::to_string(tints.size()) + " tints for " + std::to_string(order.size()) + " inks");
    }
    TColorbarPatch patch;
    patch.separation.assign(static_cast<std::size_t>(bar.inks), 0);
    // Moves each tint from its place in the file to its ink index. With the order "C M Y K" the
    // tints 100 0 0 40 are stored as 40 100 0 0.
    for (std::size_t i = 0; i < tints.size(); ++i) patch.separation[static_cast<std::size_t>(order[i])] = tints[i];
    const auto width = Setting(node, "Width");
    ClassifyPatch(bar, patch, *type, Real(width));
    // Must follow ClassifyPatch, which has turned "Trigger" into "Trig" and put that width on the
    // bar, so it is not repeated on the patch. Without a Width, custom_width is left untouched.
    if (width && patch.patch_type != "Trig") patch.custom_width = Real(width);
    bar.sequence.push_back(std::move(patch));
  }
  return bar;
}

}  // namespace vel::colorbarimport
