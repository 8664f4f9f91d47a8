/*
 * Funnels the four start calls into one routine that fills the caller's module slot on the first
 * call and afterwards reconfigures and reloads the module it finds there.
 */
#include "tasks/SyncMaster.h"

#include "tasks/CDMSyncDB.h"

namespace vel {

TSyncMaster::TSyncMaster(std::shared_ptr<IMainLoop> mainLoop) : FMainLoop(std::move(mainLoop)) {}

TSyncMaster::~TSyncMaster() {
  if (cdmSyncAllJobs) cdmSyncAllJobs->SetNewParams("cancel", "true");
}

void TSyncMaster::StartVOZEV(const std::string& config) { Start(cdmSyncVOZEV, config, "velmora-ctp-export"); }

void TSyncMaster::StartSpots(const std::string& config) { Start(cdmSyncSpots, config, "velmora-spots"); }

void TSyncMaster::StartJobsList(const std::string& config) { Start(cdmSyncJobsList, config, "velmora-jobs-report"); }

void TSyncMaster::StartAllJobs(const std::string& config) { Start(cdmSyncAllJobs, config, ""); }

void TSyncMaster::Start(ICouchDataModulePtr& module, const std::string& config, const std::string& dbName) {
  if (module) {
    // The new configuration is handed over before the reload is asked for. dbName plays no part
    // here, since it was given at creation.
    module->SetNewParams("Config", config);
    module->ReloadData();
    return;
  }
  // Nobody listens to the replication modules' results.
  module = TCDMSyncDB::Create(config, dbName, [](bool, const TJson&) {}, FMainLoop);
}

}  // namespace vel
