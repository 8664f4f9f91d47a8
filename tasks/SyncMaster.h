#pragma once
// The replication master: one replication module per replicated database
// ("velmora-ctp-export", "velmora-spots", "velmora-jobs-report") and one for
// all job databases. Each start operation takes a partner configuration (see
// TCDMSyncDB): the first creates the module, later ones hand it the new
// configuration and reload it.
#include <memory>
#include <string>

#include "tasks/CouchDataModule.h"

namespace vel {

class TSyncMaster {
 public:
  // mainLoop: where the modules' results are handled (nullptr: the default
  // main loop).
  explicit TSyncMaster(std::shared_ptr<IMainLoop> mainLoop = nullptr);
  // Signals the all-jobs run to stop before its next entry.
  ~TSyncMaster();
  TSyncMaster(const TSyncMaster&) = delete;
  TSyncMaster& operator=(const TSyncMaster&) = delete;

  void StartVOZEV(const std::string& config);
  void StartSpots(const std::string& config);
  void StartJobsList(const std::string& config);
  void StartAllJobs(const std::string& config);

  // Empty until their start operation was called.
  ICouchDataModulePtr cdmSyncVOZEV;
  ICouchDataModulePtr cdmSyncSpots;
  ICouchDataModulePtr cdmSyncJobsList;
  ICouchDataModulePtr cdmSyncAllJobs;

 private:
  void Start(ICouchDataModulePtr& module, const std::string& config, const std::string& dbName);

  std::shared_ptr<IMainLoop> FMainLoop;
};

}  // namespace vel
