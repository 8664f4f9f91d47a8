// Target set from a CxF3 document: CIELAB of objects with fixed names and,
// when present, the tolerances of the eXact tolerancing extension. Elements
// are found by walking the tree; prefixed names match literally.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "colour/TargetsetDoc.h"
#include "colour/TargetsetImport.h"
#include "common/Rounding.h"
#include "common/Str.h"

namespace vel {

namespace {

using namespace targetsetimport;

// A failure located at a line of the document.
class ELineError : public EGeneralError {
 public:
  ELineError(std::size_t line, const std::string& message)
      : EGeneralError(fmt::format("line {}: {}", line, message)) {}
};

std::size_t LineAt(std::string_view text, std::ptrdiff_t offset) {
  if (offset < 0) return 1;
  const std::size_t end = std::min(text.size(), static_cast<std::size_t>(offset));
  return 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

// The casts are needed because std::isspace is undefined for a negative char, which a byte of a
// UTF-8 sequence can be. The result still points into the caller's text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The first element along a path of child names; empty when one is missing.
pugi::xml_node Walk(pugi::xml_node node, std::initializer_list<const char*> path) {
  for (const char* name : path) {
    if (!node) break;
    node = node.child(name);
  }
  return node;
}

// The first element at root/containers.../element whose trimmed attribute
// Name equals the name.
pugi::xml_node Named(pugi::xml_node root, const char* outer, const char* inner, const char* element,
                     std::string_view name) {
  // Repeated containers are all searched in document order, so an object in a second collection is
  // found too.
  for (pugi::xml_node a : root.children(outer)) {
    for (pugi::xml_node b : a.children(inner)) {
      for (pugi::xml_node e : b.children(element)) {
        // A missing attribute reads as empty text in pugixml, so such an element matches none of
        // the names in kObjects.
        if (Trim(e.attribute("Name").value()) == name) return e;
      }
    }
  }
  return {};
}

struct TCxfObject {
  std::string_view name;
  std::string_view colourId;  // empty for the black tints
};

// Names must match exactly, case included. ImportCxf handles the rows in this order, and Black
// comes before its tints, which is why the black ink is completed in a second pass.
constexpr std::array<TCxfObject, 18> kObjects = {{
    {"Substrate", "paper"},
    {"Black", "black"},
    {"Cyan", "cyan"},
    {"Magenta", "magenta"},
    {"Yellow", "yellow"},
    {"Black_25%", ""},
    {"Black_50%", ""},
    {"Black_75%", ""},
    {"Red", "my"},
    {"Green", "cy"},
    {"Blue", "cm"},
    {"cmy", "cmy"},
    {"cmy1", "cmy1"},
    {"Gray Balance HC", "cmy2"},
    {"Gray Balance HR", "cmy3"},
    {"Gray Balance SC", "cmy4"},
    {"cmy5", "cmy5"},
    {"cmyk", "cmyk"},
}};

class TCxfImport {
 public:
  // The text must be the very one that was parsed, because node offsets are looked up in it. It is
  // kept as a view and the root as a handle, so both the text and the XML document must outlive
  // this object.
  TCxfImport(std::string_view text, const pugi::xml_node& root) : text_(text), root_(root) {}

  // A number of the document, 2 decimals; an element that is missing or empty
  // reads as 0.
  double Value(pugi::xml_node node, std::string_view what) const {
    if (!node) return 0;
    try {
      return RoundHalfEven(ReadNumber(node.text().get(), what, true), 2);
    } catch (const EGeneralError& e) {
      // The number reader is not given the position, so the line comes from the offset of the
      // element.
      throw ELineError(LineAt(text_, node.offset_debug()), e.what());
    }
  }

  pugi::xml_node Object(std::string_view name) const {
    return Named(root_, "cc:Resources", "cc:ObjectCollection", "cc:Object", name);
  }

  pugi::xml_node Tolerances(std::string_view name) const {
    return Named(root_, "cc:CustomResources", "et:eXactTolerancing", "et:QCSet", name);
  }

  // A missing object passes through as an empty node, so its three values come out as 0 and not as
  // an error. The name serves only the error messages.
  TLAB Lab(pugi::xml_node object, std::string_view name) const {
    const pugi::xml_node lab = Walk(object, {"cc:ColorValues", "cc:ColorCIELab"});
    return TLAB{Value(lab.child("cc:L"), fmt::format("{} L", name)), Value(lab.child("cc:A"), fmt::format("{} A", name)),
                Value(lab.child("cc:B"), fmt::format("{} B", name))};
  }

  // The custom tolerance "max" of the object's tolerance set.
  double CustomMax(std::string_view name) const {
    return Value(Walk(Tolerances(name), {"et:ToleranceSet", "et:CustomTolerances", "et:Tol", "et:max"}),
                 fmt::format("{} tolerance max", name));
  }

  double DeltaE2000(std::string_view name) const {
    return Value(Walk(Tolerances(name), {"et:ToleranceSet", "et:CIELabTolerances", "et:dE2000Tol", "et:dE"}),
                 fmt::format("{} dE", name));
  }

 private:
  std::string_view text_;
  pugi::xml_node root_;
};

TTargetsetDoc ImportCxf(const std::string& rawFile, TTargetsetDoc doc, const TToneCurves& curves) {
  // Line numbers in errors refer to this cleaned text, not to the raw file. load_buffer parses a
  // copy of its own, so the line feeds that LineAt counts stay in place.
  const std::string text = TStr::CleanXML(rawFile);
  pugi::xml_document xml;
  // No DOCTYPE or entity processing beyond the five predefined escapes.
  const pugi::xml_parse_result parsed = xml.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  // This case has to come before the general one, which would add a line number to a failure that
  // concerns the document as a whole.
  if (parsed.status == pugi::status_no_document_element) throw EGeneralError(parsed.description());
  if (!parsed) throw ELineError(LineAt(text, parsed.offset), parsed.description());
  const pugi::xml_node root = xml.document_element();
  // The prefix is part of the comparison, so a root with the same namespace under another prefix
  // is refused.
  if (std::string_view(root.name()) != "cc:CxF") throw EGeneralError("The file is no CxF3 document");

  const TCxfImport cxf(text, root);
  std::array<TLAB, 3> blackAims{};  // HC, HR, SC
  double t25 = 0;
  std::vector<std::pair<std::string, TInkTargetDoc>> inks;
  bool anyObject = false;
  for (const TCxfObject& entry : kObjects) {
    const pugi::xml_node object = cxf.Object(entry.name);
    anyObject = anyObject || object;
    const TLAB lab = cxf.Lab(object, entry.name);
    if (entry.colourId.empty()) {
      // The 75% tint is the remaining case: any further row without a colour id would also land in
      // slot 2 and overwrite it.
      const int tone = entry.name == "Black_25%" ? 0 : entry.name == "Black_50%" ? 1 : 2;
      blackAims[tone] = lab;
      if (tone == 0) t25 = cxf.CustomMax(entry.name);
      continue;
    }
    const std::string id(entry.colourId);
    TInkTargetDoc ink = NewInkTarget(id);
    SetLab(ink, lab);
    const double t = cxf.DeltaE2000(entry.name);
    ink.delta_e.tolerance = {t, t, t};
    if (id == "paper") ink.color_type = "Paper";
    // This has to follow the assignment above: for process inks the fixed 5, 6, 6 replaces the
    // tolerance read from the document.
    if (IsProcessInk(id)) {
      ink.color_type = "Solid";
      ink.delta_e.tolerance = {5, 6, 6};
      SetToneValueTargets(ink, curves);
    }
    // The test is on the document name, not the id, and picks cmy2, cmy3 and cmy4. A max of 1.5
    // gives {1.5, 1.5} in each of the four lists.
    if (entry.name.starts_with("Gray Balance")) {
      const double m = cxf.CustomMax(entry.name);
      for (TInkTargetDeltaE* g7 : {&ink.wdl, &ink.wdl_max, &ink.wdch, &ink.wdch_max}) g7->tolerance = {m, m};
    }
    SetIdentity(ink, doc._id);
    inks.emplace_back(id, std::move(ink));
  }
  // One object from the table is enough, tints included, and inks whose objects are absent are
  // stored with CIELAB 0, 0, 0. Without this test a document with none of them would give a target
  // set of zeros.
  if (!anyObject) throw EGeneralError("The CxF3 document holds none of the target-set objects");

  for (auto& [id, ink] : inks) {
    if (id == "black") {
      ink.lab_g7 = TG7LAB{blackAims[0], blackAims[1], blackAims[2]};
      // The 25% tolerance goes behind the entries already there, twice, so a list of two would
      // grow to four.
      ink.wdl.tolerance.insert(ink.wdl.tolerance.end(), {t25, t25});
      ink.wdl_max.tolerance.insert(ink.wdl_max.tolerance.end(), {t25, t25});
    }
    doc.inks[id] = ToJson(ink);
  }
  // This comes last so that the calculation gets the document with its inks in place, black
  // completed.
  return TTargetsetDoc::CalculateNDPC(doc);
}

}  // namespace

TTargetsetDoc TTargetsetDoc::ImportFromCXF(const std::string& rawFile, const TJson& cmy1Points,
                                           const TJson& cmy2Points, const TJson& cmy3Points,
                                           const TJson& cmy4Points, const TJson& cmy5Points, const TJson& tvi,
                                           const std::string& tviK, const std::string& tviC,
                                           const std::string& tviM, const std::string& tviY,
                                           const std::string& grayStandard) {
  try {
    const TToneCurves curves{tvi, tviK, tviC, tviM, tviY};
    return ImportCxf(rawFile,
                     CommonStart(cmy1Points, cmy2Points, cmy3Points, cmy4Points, cmy5Points, grayStandard), curves);
  } catch (const std::exception& e) {
    throw EGeneralError(std::string("Error parsing job template XML: ") + e.what());
  }
}

}  // namespace vel
