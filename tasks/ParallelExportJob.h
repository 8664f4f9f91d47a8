#pragma once
// Writes a job's archive (tasks/JobArchive.h) from the server that holds the
// job: the local one, or the other workstation's in remote mode. The job's
// database is the "db_name" of its document in the jobs index
// "velmora-jobs-report".
//
// Parameters: "JobName" and "FileName" (the archive to write), both
// required. Status "done"; errors "parameters-invalid", "Job not found: " +
// the name, "Job has no database: " + the name, or the message of the
// failure that stopped the writing (the target file is then left as it was).
#include <chrono>

#include "tasks/ParallelBase.h"

namespace vel {

class TParallelExportJob : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(501); }
};

}  // namespace vel
