#pragma once
// The run of the scoring module: one task per run, chosen by the parameter
// "TaskName":
//   ""           brings the job database's report and G7 design documents up
//                to date, then reads the measurement list and the
//                colorimetric report ("done");
//   "process"    scores the sheets of "Numbers", saves the score sheets (the
//                first two at once, reported at once, the rest at the end),
//                rebuilds the production report "report" and the job's score
//                in the jobs index ("progress");
//   "production" rebuilds the production report with the "Scoring"
//                parameter and the job's score in the jobs index ("updated").
// Every run ends with the measurement list ("measurements") and the
// colorimetric rows ("colorimetric"), and every message carries the run's
// database as "db_name" so that the owner can tell runs of another job.
//
// Parameters: "DatabaseName", "Numbers", "Press", "Inktargets", "Scoring"
// (JSON texts), "TaskName", "Folder", "SCCA" (Boolean). A run with an empty
// database name does nothing and sends nothing.
#include <chrono>
#include <cstdint>
#include <string>

#include "common/Json.h"
#include "tasks/ParallelBase.h"

namespace vel::scoringmodule {

class TParallelWorker : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(500); }

 private:
  // The production report of the job database from the reduced views of its
  // score sheets (both sides, each from its start sheet on).
  TJson BuildProductionReport();
  void UpgradeDesignDocuments();
  void LoadMeasurementsData();
  void LoadColorimetricReport();
  void ScoreMeasurements();
  void RunProduction();
  // Saves the report over the stored one (its current revision).
  void SaveReport(TJson& report);
  // Saves score sheets that carry the revision read before they were
  // scored; the sheets of another run of the job saved meanwhile are saved
  // over.
  void SaveScoreSheets(TJson& sheets);
  // The job's score and the report in the job's jobs-index document.
  void UpdateJobScoreIndex(const TJson& report);

  // The number of score sheets of both sides from their start sheets on.
  std::int64_t CountReportResults();
  // The reduced value of a view over one side's range (null without rows).
  TJson ReducedSide(const std::string& view, const std::string& side, std::int64_t start);
  // Both sides' reduced values added: by position for arrays, by member for
  // objects; an empty array or object when neither side has rows.
  TJson SumSideResults(const std::string& view);
  TJson SumSideObjects(const std::string& view);

  std::string FDatabaseName;
  std::int64_t FStartFront = 0;
  std::int64_t FStartBack = 0;
  std::string FFolder;
};

}  // namespace vel::scoringmodule
