#pragma once
// Refreshes a job's overall score in the jobs index: the score and colour
// of the job's scoring sheet from the per-sheet scores of the scoring
// database, stored as "current_scoring" and "current_scoring_color" of the
// job's index document. Reports "score_overall", "color_overall" and
// "indexDoc" (the saved index document) with "done".
//
// Parameters: "DatabaseName" (job database), "StatusDoc" (JSON text of the
// job's status document), "TargetsetDoc" (JSON text of the job's target
// set), all required.
#include <chrono>
#include <string>

#include "documents/JobStatusDoc.h"
#include "documents/ScoringDoc.h"
#include "tasks/ParallelBase.h"

namespace vel {

class TParallelRecalculateJobIndexScore : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(15); }

 private:
  std::string FDBName;
  TJobStatusDoc FStatusDoc;
  TScoringDoc FScoringDoc;
  TJson FTargetset = TJson::object();
};

}  // namespace vel
