/*
 * Turns the listed files into two maps with the same keys, target set name to document and target
 * set name to its ink targets, and publishes both on currentStatus just before "done". Each file
 * is read in document order, because a target set opens the group that the ink targets after it
 * join. The database is only asked whether an id is taken.
 */
#include "tasks/ParallelImportTargetset.h"

#include <sstream>
#include <string>
#include <vector>

#include "documents/Instrument.h"
#include "tasks/TargetsetStore.h"

namespace vel {

namespace {

// The lines of the text that are not empty ("\n" or "\r\n" ends a line).
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    // getline splits at "\n" only, so the "\r" of "\r\n" is still there; it goes before the empty
    // test, so that a blank "\r\n" line is dropped too.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

std::string TextMember(const TJson& doc, const char* key) {
  const auto it = doc.find(key);
  return it != doc.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Null when the ink target has no "lab" object or that object has no "target".
TJson LabAim(const TJson& inkTarget) {
  const auto lab = inkTarget.find("lab");
  if (lab == inkTarget.end() || !lab->is_object()) return TJson();
  return lab->value("target", TJson());
}

}  // namespace

void TParallelImportTargetset::Start() {
  TParallelBase::Start();
  const TTaskParameters& params = Parameters();
  if (!params.Exists("FileNames")) {
    SetError("parameters-invalid");
    return;
  }
  // Stays empty without "Instrument"; a target set that names a backing then counts as different.
  std::string instrumentBacking;
  if (params.Exists("Instrument")) {
    TInstrument instrument;
    FromJson(TJson::parse(params["Instrument"].AsString()), instrument);
    instrumentBacking = instrument.backing;
  }

  TJson targetsets = TJson::object();
  TJson inktargets = TJson::object();
  for (const std::string& path : Lines(params["FileNames"].AsString())) {
    const TJson docs = targetsetstore::ReadDocumentsFile(path);
    // An ink target belongs to the last target set before it in its file.
    std::string current;
    std::string id;
    for (TJson doc : docs) {
      if (!doc.is_object()) continue;
      const std::string type = TextMember(doc, "type");
      if (type == "targetset") {
        const std::string name = TextMember(doc, "name");
        id = "targetset_" + name;
        // Must be tested before "_id" is overwritten below.
        if (TextMember(doc, "_id") == "targetset") {
          // A target set copied out of a job was measured on this instrument.
          doc["backing"] = instrumentBacking;
        } else if (TextMember(doc, "backing") != instrumentBacking) {
          currentStatus["different_backing"] = true;
        }
        doc["_id"] = id;
        // The revision belongs to the database the document came from and means nothing under the
        // new id.
        doc.erase("_rev");
        if (targetsetstore::DocumentExists(*FCouch, id)) doc["duplicate_name"] = true;
        // A name met again replaces the earlier target set and starts its list afresh, so ink
        // targets of two sets never mix.
        targetsets[name] = std::move(doc);
        inktargets[name] = TJson::array();
        current = name;
      } else if (type == "inktarget" && !current.empty() && TextMember(doc, "color_type") != "Spot") {
        // Target set "A" and colour "Cyan" give "inktarget_targetset_A_Cyan".
        doc["_id"] = "inktarget_" + id + "_" + TextMember(doc, "color");
        doc.erase("_rev");
        doc["targetset_id"] = id;
        targetsetstore::SetDisplayColour(doc, targetsetstore::DisplayColourOf(LabAim(doc)));
        inktargets[current].push_back(std::move(doc));
      }
    }
  }
  currentStatus["targetsets"] = std::move(targetsets);
  currentStatus["inktargets"] = std::move(inktargets);
  SetStatus("done");
}

}  // namespace vel
