#pragma once
// Loads one job for the report: its index document, its documents, its ink
// targets, the list of sheet times and the aggregate views of the job
// design, after bringing the job's design documents up to date. Answers with
// one status "done" carrying "index", "jobstatus", "press", "targetset",
// "scoring_doc", "inktargets", "paper_target", "times", "deltae",
// "density_avg", "print_lab", "dotgain", "overprints", "midtone",
// "colorimetric", "report_available" and "ctp_results".
//
// Parameters: "JobName" (required: id of the job's index document),
// "IndexDB" (the jobs index, default "velmora-jobs-report"), "RemoteHost"
// (read the other workstation's server).
#include <chrono>
#include <initializer_list>
#include <string>
#include <utility>

#include "tasks/ParallelBase.h"

namespace vel {

class TParallelLoadCurrentJob : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(15); }

 private:
  // Brings "_design/job" up to the program's version; when it was older,
  // "_design/g7" is rebuilt too. Reports a failure and goes on.
  void UpgradeJobDesign();
  // Reads the job's documents, sheet times and aggregates and answers
  // "done" (nothing after an upgrade error).
  void LoadJob();
  // Rows of a view of the job design with the given query parameters.
  TJson JobView(const std::string& view, std::initializer_list<std::pair<const char*, const char*>> query);

  std::string FDB;
  std::string FDateFormat;
  std::string FTimeFormat;
};

}  // namespace vel
