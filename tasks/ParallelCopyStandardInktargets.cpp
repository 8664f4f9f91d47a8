/*
 * Rebuilds "inks" from the colour database in one pass: read the target set, fetch all standard
 * colours in one request, convert each and save once. A missing colour does not stop the run; only
 * a missing parameter is reported as an error here.
 */
#include "tasks/ParallelCopyStandardInktargets.h"

#include "documents/InkTargetDoc.h"
#include "tasks/JobDatabases.h"
#include "tasks/TargetsetStore.h"

namespace vel {

const std::vector<std::string>& TParallelCopyStandardInktargets::StandardColourIds() {
  static const std::vector<std::string> ids = {"black", "cyan", "magenta", "yellow", "paper", "cm",   "cy",
                                               "my",    "cmy",  "cmy1",    "cmy2",   "cmy3",  "cmy4", "cmy5"};
  return ids;
}

void TParallelCopyStandardInktargets::Start() {
  TParallelBase::Start();
  if (!Parameters().Exists("TargetsetId")) {
    SetError("parameters-invalid");
    return;
  }
  FTargetsetId = Parameters()["TargetsetId"].AsString();

  auto [database, targetset] = targetsetstore::ReadTargetset(*FCouch, FTargetsetId);
  // A target set of an older installation is written anew into the target-set
  // database; its revision belongs to the other database.
  if (database != targetsetstore::kTargetsetsDB) targetset.erase("_rev");
  // Earlier ink targets, including colours outside the standard list, are dropped.
  targetset["inks"] = TJson::object();

  FCouch->StartQuery();
  // CouchDB answers a "keys" request with one row per key, in the order asked, even for absent
  // documents. 14 ids thus give 14 rows, and a gap can be named by its key.
  FCouch->AddQueryParam("keys", WriteJson(TJson(StandardColourIds())));
  FCouch->AddQueryParam("include_docs", "true");
  const TJson rows = FCouch->GetAllDocs(kColorsDB);

  TJson missing = TJson::array();
  for (const auto& row : rows) {
    const auto doc = row.find("doc");
    if (doc == row.end() || !doc->is_object()) {
      // The colour database lacks this standard colour (or it was deleted).
      missing.push_back(row.value("key", TJson()));
      continue;
    }
    TInkTargetDoc ink = FromJson<TInkTargetDoc>(*doc);
    // The id is built from "color" while the entry below is filed under "color_id": set "A" with
    // color "cyan" gives "A_cyan".
    ink._id = FTargetsetId + "_" + ink.color;
    ink.targetset_id = FTargetsetId;
    TJson inkJson = ToJson(ink);
    targetsetstore::SetDisplayColour(inkJson, targetsetstore::DisplayColourOf(TJson(ink.lab.target)));
    targetset["inks"][ink.color_id] = std::move(inkJson);
  }
  FCouch->SaveDocument(targetsetstore::kTargetsetsDB, targetset);
  // Set after the save and only when something is missing, so an absent member means a complete
  // set.
  if (!missing.empty()) currentStatus["missing"] = std::move(missing);
  SetStatus("done");
}

}  // namespace vel
