#pragma once
// Reads a job's measurement list: the rows of the view
// "job"/"measurements_plus_inline" from sheet 1 on, reported as
// "measurements_list" with status "done" (nothing when the owner cancelled
// the task meanwhile).
//
// Parameters: "JobName" (required: id of the job's index document),
// "IndexDB" (the jobs index, default "velmora-jobs-report"), "SheetDB" (the
// database to read instead of the one the index document names),
// "RemoteHost" (read the other workstation's server).
#include <chrono>
#include <string>

#include "tasks/ParallelBase.h"

namespace vel {

class TParallelLoadMeasurementsList : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(15); }

 private:
  std::string FDBName;
  std::string FJobName;
};

}  // namespace vel
