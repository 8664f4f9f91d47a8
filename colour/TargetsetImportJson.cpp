// Target set from a target-set file: one target-set object, or an array whose
// first element is the target set and whose further elements are its ink
// targets.
#include <fmt/format.h>

#include "colour/Colors.h"
#include "colour/TargetsetDoc.h"
#include "colour/TargetsetImport.h"
#include "common/Str.h"
#include "documents/InkTargetDoc.h"

namespace vel {

namespace {

using namespace targetsetimport;

void CompleteDisplayColour(TInkTargetDoc& ink) {
  // Anything but an R, G, B triple counts as no display colour.
  if (ink.rgb.size() != 3) ink.rgb = {0, 0, 0};
  if (ink.rgb[0] + ink.rgb[1] + ink.rgb[2] == 0 && ink.lab.target.size() == 3) {
    const std::vector<double> lab = ink.lab.target;
    SetLab(ink, TLAB{lab[0], lab[1], lab[2]});
  }
}

TTargetsetDoc ImportJson(const std::string& rawFile) {
  const TJson parsed = TJson::parse(rawFile);
  if (!parsed.is_object() && !parsed.is_array()) throw EGeneralError("The file holds no target set");
  if (!parsed.is_array() || parsed.empty()) {
    if (!parsed.is_object()) throw EGeneralError("The file holds no target set");
    TTargetsetDoc doc = FromJson<TTargetsetDoc>(parsed);
    doc._rev.clear();
    CheckDocumentId(doc._id);
    return doc;
  }

  if (!parsed[0].is_object()) throw EGeneralError("Element 1 is no target set");
  TTargetsetDoc doc = FromJson<TTargetsetDoc>(parsed[0]);
  doc._id = doc.name;
  CheckDocumentId(doc._id);
  doc.inks = TJson::object();
  for (std::size_t i = 1; i < parsed.size(); ++i) {
    if (!parsed[i].is_object()) throw EGeneralError(fmt::format("Element {} is no ink target", i + 1));
    TInkTargetDoc ink = FromJson<TInkTargetDoc>(parsed[i]);
    if (ink.color_id.empty()) throw EGeneralError(fmt::format("Element {} has no color_id", i + 1));
    ink._id = doc._id + "_" + ink.color_id;
    ink._rev.clear();
    ink.targetset_id = doc._id;
    CompleteDisplayColour(ink);
    doc.inks[ink.color_id] = ToJson(ink);
  }
  return doc;
}

}  // namespace

TTargetsetDoc TTargetsetDoc::ImportFromJSON(const std::string& rawFile) {
  try {
    return ImportJson(rawFile);
  } catch (const std::exception& e) {
    throw EGeneralError(std::string("Error parsing JSON document: ") + e.what());
  }
}

}  // namespace vel
