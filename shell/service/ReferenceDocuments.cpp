/*
 * Fills a fresh database with the standard colours and the default scoring sheet, leaving
 * documents that exist untouched. Both installers check first and then save, and treat a conflict
 * on saving as a document that is already there, so they can run at each start or beside another
 * program.
 */
#include "shell/service/ReferenceDocuments.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

#include "common/EmbeddedResources.h"
#include "couch/CouchErrors.h"
#include "couch/ICouchDB.h"
#include "documents/ConfigDesign.h"
#include "tasks/JobDatabases.h"
#include "tasks/JobScoringSheet.h"

namespace vel {

TJson ShippedStandardColors() {
  const auto text = FindEmbeddedResource("documents/standard_colors.json");
  // The colours are built into the program, so their absence is a logic error and not a database
  // failure.
  if (!text) throw std::logic_error("The standard colours are not among the resources");
  TJson docs = TJson::parse(*text);
  if (!docs.is_array()) throw std::logic_error("The shipped standard colours are no JSON array");
  return docs;
}

int InstallStandardColors(ICouchDB& couch) {
  if (!couch.IsDatabaseAvailable(kColorsDB)) {
    // Another program can create the database between the check and this call, which is as good as
    // creating it here.
    try {
      couch.CreateDatabase(kColorsDB);
    } catch (const ECouchError_DbExists&) {
    }
  }
  int stored = 0;
  for (TJson doc : ShippedStandardColors()) {
    const std::string id = doc.value("_id", "");
    // A document without an id is skipped, since its presence could not be checked and each run
    // would store it again.
    if (id.empty() || couch.IsDocumentAvailable(kColorsDB, id)) continue;
    try {
      couch.SaveDocument(kColorsDB, doc);
      // Reached only when the save did not throw, so a conflict is not counted.
      ++stored;
    } catch (const ECouchError_Conflict&) {
      // stored by another program in the meantime
    }
  }
  if (stored > 0) spdlog::info("{} standard colours stored in {}", stored, kColorsDB);
  return stored;
}

bool InstallDefaultScoringSheet(ICouchDB& couch) {
  couch.StartQuery();
  // One row is enough to prove that a scoring sheet exists.
  couch.AddQueryParam("limit", "1");
  const TJson rows = couch.GetView(kCentralDB, kConfigDesign, "scoring");
  if (rows.is_array() && !rows.empty()) return false;
  TJson sheet = BuiltInScoringSheet();
  try {
    couch.SaveDocument(kCentralDB, sheet);
  } catch (const ECouchError_Conflict&) {
    // A document of that id that is no scoring sheet stays as it is.
    return false;
  }
  spdlog::info("The scoring sheet {} was stored", kDefaultScoringId);
  return true;
}

}  // namespace vel
