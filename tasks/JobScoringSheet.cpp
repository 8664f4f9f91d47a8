/*
 * Supplies a job with a scoring sheet, preferring the central database's default and falling back
 * to one built in code. The result can be added to documents in memory or stored straight into a
 * job database, in both cases only when no sheet is there yet.
 */
#include "tasks/JobScoringSheet.h"

#include <spdlog/spdlog.h>

#include "couch/CouchErrors.h"
#include "couch/ICouchDB.h"
#include "documents/ScoringDoc.h"
#include "tasks/JobDatabases.h"

namespace vel {

TJson BuiltInScoringSheet() {
  TScoringDoc sheet;
  sheet._id = kDefaultScoringId;
  sheet.name = kDefaultScoringName;
  sheet.UseDefaultScores();
  sheet.EnsureValidArrays();
  return ToJson(sheet);
}

TJson DefaultJobScoring(ICouchDB& couch) {
  TJson sheet;
  try {
    sheet = couch.GetDocument(kCentralDB, kDefaultScoringId);
  } catch (const ECouchError_NotFound&) {
  } catch (const std::exception& e) {
    spdlog::warn("The scoring sheet {} cannot be read; the built-in one is used: {}", kDefaultScoringId, e.what());
  }
  if (!sheet.is_object()) sheet = BuiltInScoringSheet();
  // The revision belongs to the central copy and would not match anything in the job database.
  sheet.erase("_rev");
  sheet["_id"] = "scoring";
  return sheet;
}

void AddDefaultJobScoring(ICouchDB& couch, TJson& jobDocs) {
  for (const TJson& doc : jobDocs)
    if (doc.is_object() && doc.value("_id", TJson()) == "scoring") return;
  jobDocs.push_back(DefaultJobScoring(couch));
}

bool EnsureJobScoring(ICouchDB& couch, const std::string& jobDb) {
  if (couch.IsDocumentAvailable(jobDb, "scoring")) return false;
  TJson sheet = DefaultJobScoring(couch);
  try {
    // Without a revision the save can only create the document, so a sheet stored since the check
    // above is not overwritten.
    couch.SaveDocument(jobDb, sheet);
  } catch (const ECouchError_Conflict&) {
    // Stored by another scan of the job in the meantime.
    return false;
  }
  spdlog::info("Job {} had no scoring sheet: {} was stored", jobDb, kDefaultScoringId);
  return true;
}

}  // namespace vel
