#pragma once
// Deletes jobs: for each job name its database and its index document.
// Only a database whose name begins "job_" is deleted; a job whose index
// document names another database, or whose deletion fails, is left as it
// is and the others go on. Ends with status "done", or with the error "Jobs
// not deleted: " and the names of the jobs left.
//
// Parameters: "Jobs" (required: JSON array text of job names; blank names are
// skipped), "SpecificDB" (the jobs index when not empty, default
// "velmora-jobs-report"), "RemoteHost" (delete on the other workstation's
// server).
#include <chrono>
#include <string>

#include "tasks/ParallelBase.h"

namespace vel {

class TParallelDeleteJobs : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(501); }

 private:
  // Deletes one job; failures escape.
  void DeleteJob(const std::string& indexDB, const std::string& name);
};

}  // namespace vel
