#include "tasks/ParallelRecalculateJobIndexScore.h"

#include "couch/CouchErrors.h"
#include "documents/JobIndexDoc.h"
#include "tasks/JobDatabases.h"

namespace vel {

namespace {

// An index document read, changed and saved again loses against a
// concurrent save; it is read and changed again this many times in all.
constexpr int kSaveTries = 3;

}  // namespace

void TParallelRecalculateJobIndexScore::Start() {
  const TTaskParameters& params = Parameters();
  for (const char* name : {"DatabaseName", "StatusDoc", "TargetsetDoc"}) {
    if (!params.Exists(name)) {
      SetError("parameters-invalid");
      return;
    }
  }
  FDBName = params["DatabaseName"].AsString();
  FStatusDoc = FromJson<TJobStatusDoc>(TJson::parse(params["StatusDoc"].AsString()));
  FTargetset = TJson::parse(params["TargetsetDoc"].AsString());
  // The index document is the one of the job's name; without a name the
  // read would address the index database itself.
  if (FStatusDoc.name.empty()) {
    SetError("parameters-invalid");
    return;
  }
  FScoringDoc = FromJson<TScoringDoc>(FCouch->GetDocument(FDBName, "scoring"));

  const std::string scoringSheet = FTargetset.is_object() ? FTargetset.value("scoring_sheet", "") : "";
  const TScoringDoc::TScoringResult score =
      FScoringDoc.CalculateScoreAndColor(FStatusDoc, scoringSheet, FDBName, *FCouch);

  TJson indexDoc;
  for (int attempt = 1;; ++attempt) {
    indexDoc = FCouch->GetDocument(kJobsIndexDB, FStatusDoc.name);
    indexDoc["current_scoring"] = score.score;
    indexDoc["current_scoring_color"] = score.score_color;
    TJobIndexDoc::ExtractInvalidAttachments(indexDoc);
    try {
      indexDoc["_rev"] = FCouch->SaveDocumentRev(kJobsIndexDB, indexDoc);
      break;
    } catch (const ECouchError_Conflict&) {
      // Saved by someone else since it was read: change that one.
      if (attempt >= kSaveTries) throw;
    }
  }

  currentStatus["score_overall"] = score.score;
  currentStatus["color_overall"] = score.score_color;
  currentStatus["indexDoc"] = indexDoc;
  SetStatus("done");
}

}  // namespace vel
