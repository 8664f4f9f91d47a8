/*
 * Clones in memory and writes once at the end, so each failed check can leave without undoing
 * anything. The source may come from either database that FindTargetsetsByName searches, and its
 * ink targets are read from the same one, while the clone goes to kTargetsetsDB.
 */
#include "tasks/ParallelCloneTargetset.h"

#include <fmt/format.h>

#include "colour/TargetsetImport.h"
#include "tasks/TargetsetStore.h"

namespace vel {

void TParallelCloneTargetset::Start() {
  TParallelBase::Start();
  const TTaskParameters& params = Parameters();
  if (!params.Exists("Source") || !params.Exists("Target")) {
    SetError("parameters-invalid");
    return;
  }
  const std::string source = params["Source"].AsString();
  const std::string target = params["Target"].AsString();
  try {
    // Checked before any database access, since the name becomes the document id.
    targetsetimport::CheckDocumentId(target);
  } catch (const EGeneralError&) {
    SetError("Invalid targetset name");
    return;
  }

  const auto [database, rows] = targetsetstore::FindTargetsetsByName(*FCouch, source);
  if (!rows.is_array() || rows.size() != 1) {
    SetError("Targetset not found");
    return;
  }
  TJson clone = FCouch->GetDocument(database, rows[0].value("id", std::string()));
  // Kept before "_id" is overwritten: the ink target view below is keyed by the source's id.
  const std::string sourceId = clone.value("_id", std::string());
  clone["_id"] = target;
  clone["name"] = target;
  // A revision belongs to the source document; the clone is a new one.
  clone.erase("_rev");

  const auto inks = clone.find("inks");
  if (inks == clone.end() || inks->is_null()) {
    // The ink targets are documents of their own, keyed [target set, colour].
    TJson gathered = TJson::object();
    FCouch->StartQuery();
    FCouch->AddQueryParam("startkey", WriteJson(TJson::array({sourceId})));
    FCouch->AddQueryParam("endkey", WriteJson(TJson::array({sourceId, TJson::object()})));
    FCouch->AddQueryParam("include_docs", "true");
    for (const auto& row : FCouch->GetView(database, "config", "inktargets")) {
      const auto found = row.find("doc");
      // Rows whose document is something else, such as a target set, are skipped.
      if (found == row.end() || !found->is_object() || found->value("type", TJson()) != "inktarget") continue;
      TJson doc = *found;
      const std::string colorId = doc.value("color_id", std::string());
      doc["targetset_id"] = target;
      doc["_id"] = fmt::format("{}_{}_{}", "inktarget_", target, colorId);
      doc.erase("_rev");
      // Keyed by colour, so of two documents with the same "color_id" the later one stays.
      gathered[colorId] = std::move(doc);
    }
    clone["inks"] = std::move(gathered);
  }
  FCouch->SaveBulk(targetsetstore::kTargetsetsDB, TJson::array({std::move(clone)}));
  SetStatus("done");
}

}  // namespace vel
