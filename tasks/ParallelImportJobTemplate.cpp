#include "tasks/ParallelImportJobTemplate.h"

#include <deque>

#include <fmt/format.h>
#include <pugixml.hpp>
#include <spdlog/spdlog.h>

#include "common/Str.h"
#include "couch/ICouchDB.h"
#include "tasks/JobTemplateMapping.h"
#include "tasks/TargetsetStore.h"

namespace vel {

namespace {

using targetsetstore::kTargetsetsDB;

// The stand-alone ink targets of the target set, each with its "_id" and
// "_rev" in the database it was found in.
std::deque<TJson> SeparateInkTargets(ICouchDB& couch, const std::string& database, const std::string& id) {
  std::deque<TJson> docs;
  couch.StartQuery();
  if (database == kTargetsetsDB) {
    couch.AddQueryParam("key", WriteJson(TJson::array({1, id})));
    for (const TJson& row : couch.GetView(database, "config", "targetsets_inks")) {
      if (row.contains("value") && row["value"].is_object()) docs.push_back(row["value"]);
    }
    return docs;
  }
  // An older installation's central database has only the view by
  // [target set, colour], which also lists ink targets held in target sets.
  couch.AddQueryParam("startkey", WriteJson(TJson::array({id})));
  couch.AddQueryParam("endkey", WriteJson(TJson::array({id, TJson::object()})));
  couch.AddQueryParam("include_docs", "true");
  for (const TJson& row : couch.GetView(database, "config", "inktargets")) {
    const auto doc = row.find("doc");
    if (doc != row.end() && doc->is_object() && doc->value("type", TJson()) == "inktarget") docs.push_back(*doc);
  }
  return docs;
}

}  // namespace

void TParallelImportCXFJobTemplate::Start() {
  TParallelBase::Start();
  const TTaskParameters& params = Parameters();
  if (!params.Exists("FileName") || !params.Exists("OverTargetset")) {
    SetError("parameters-invalid");
    return;
  }
  FFilePath = params["FileName"].AsString();
  FTargetset = params["OverTargetset"].AsString();

  std::string text = TStr::ReadUnicodeSafe(FFilePath);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  pugi::xml_document xml;
  // No DOCTYPE or entity processing beyond the five predefined escapes; a
  // file that is no XML is no job template either.
  const bool parsed = xml.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed || !jobtemplate::IsJobTemplate(xml)) {
    SetError("Invalid file format");
    return;
  }

  const auto [database, rows] = targetsetstore::FindTargetsetsByName(*FCouch, FTargetset);
  if (!rows.is_array() || rows.empty()) {
    SetError("Targetset not found");
    return;
  }
  const std::string id = rows[0].value("id", std::string());
  // Written into the target-set database; documents read from the central
  // database are new there.
  const bool fromCentral = database != kTargetsetsDB;

  std::deque<TJson> separate = SeparateInkTargets(*FCouch, database, id);
  TJson targetset = FCouch->GetDocument(database, id);
  jobtemplate::TInkTargets inks;
  for (TJson& doc : separate) {
    if (fromCentral) doc.erase("_rev");
    inks[doc.value("color_id", std::string())].push_back(&doc);
  }
  const bool embedded = targetset.contains("inks") && targetset["inks"].is_object() && !targetset["inks"].empty();
  if (embedded) {
    for (auto& [colorId, ink] : targetset["inks"].items()) {
      if (ink.is_object()) inks[colorId].push_back(&ink);
    }
  }

  const std::vector<std::string> skipped = jobtemplate::Apply(xml, inks);
  if (!skipped.empty()) currentStatus["skipped"] = skipped;

  const auto save = [this](TJson& doc) {
    try {
      FCouch->SaveDocument(kTargetsetsDB, doc);
    } catch (const EGeneralError& e) {
      spdlog::error("Job template {}: saving {} failed: {}", FFilePath, doc.value("_id", std::string()), e.what());
      SetError("Error writing new inktargets: " + std::string(e.what()));
    }
  };
  for (TJson& doc : separate) save(doc);
  if (embedded || fromCentral) {
    if (fromCentral) targetset.erase("_rev");
    save(targetset);
  }
  SetStatus("done");
}

}  // namespace vel
