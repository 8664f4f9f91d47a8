#pragma once
// The jobs trend module: reads the rows of the jobs index design's "trend"
// view, newest first, with their index documents, from the local server or,
// given a remote connection (a host name), from that workstation's server,
// and hands the result {"status", "error", "jobs"} to its owner. A jobs
// index without the view (or no jobs index at all) gives the error
// "Missing jobs database". A reload while a run is active starts nothing.
#include <memory>
#include <string>

#include "tasks/CouchDataModule.h"

namespace vel {

class TCDMJobsTrend : public TCouchDataModuleBase {
 public:
  // Starts the first run at once. remoteConnection: the remote host, empty
  // for the local server. mainLoop: where results are handled (nullptr: the
  // default main loop).
  static std::shared_ptr<ICouchDataModule> Create(const std::string& jobsDBName, TCouchCallback callback,
                                                  const std::string& remoteConnection,
                                                  std::shared_ptr<IMainLoop> mainLoop = nullptr);

  void ReloadData() override;
  void SetNewParams(const std::string& paramKey, const std::string& paramValue) override;

 private:
  TCDMJobsTrend(std::string jobsDBName, TCouchCallback callback, std::string remoteConnection,
                std::shared_ptr<IMainLoop> mainLoop);
  void StartTask();

  std::string FJobsDBName;
  std::string FRemoteConnection;
};

}  // namespace vel
