#pragma once
// Picks the entry of the plate-export schedule that is due and the
// measurements of the jobs it is to export; exports nothing itself. An entry
// is due when no export of its press and target set was logged inside its
// window (the last "every" days or weeks); its jobs are those of that press
// and target set made inside the window, each with its measurements (only
// those from the OK or production sheet on when the entry skips make-ready),
// deleted measurements left out. A due entry that finds no job is passed
// over for the next one.
//
// Parameters: "Config" (JSON array of schedule entries), "JobsDB" (the jobs
// index database), "RunIndexImmediately" (k >= 0: entry k now, enabled or
// not, exported inside its window or not; negative: every enabled entry).
// The final status "done" carries "run_immediately", "result" (job database
// -> measurement numbers, {} when nothing is due) and, when an entry was
// chosen, "targetset" and "auto_config" (the entry).
#include <cstdint>
#include <set>
#include <string>

#include "tasks/ParallelBase.h"

namespace vel {

class ICouchDB;

// The measurement numbers of a job database, in the order of its
// "measurements" view, without the deleted ones (web speed -1), whose numbers
// go to deleted when it is given.
TJson JobMeasurementNumbers(ICouchDB& couch, const std::string& job, std::set<std::int64_t>* deleted = nullptr);

class TParallelAutoCTP : public TParallelBase {
 public:
  void Start() override;

 private:
  // The jobs of the entry made at or after the window start, each with its
  // measurement numbers.
  TJson SelectJobs(const TJson& entry, const std::string& fromText);
  // The measurement numbers of one job that the entry exports.
  TJson SelectMeasurements(const TJson& entry, const std::string& job);
  // True when the log holds an export of the entry's press and target set at
  // or after the window start.
  bool ExportedInWindow(const TJson& entry, const std::string& fromText);

  std::string FJobsDB;
  std::int32_t FRunImmediately = -1;
};

}  // namespace vel
