#pragma once
// The jobs statistics module: reads how many jobs the jobs index holds per
// target set, customer and press (the grouped rows of the index design's
// views of those names) and hands the result {"status", "error", "targetset",
// "customer", "press"} to its owner. A reload while a run is active starts
// nothing.
#include <memory>
#include <string>

#include "tasks/CouchDataModule.h"

namespace vel {

class TCDMJobsStats : public TCouchDataModuleBase {
 public:
  // Starts the first run at once. mainLoop: where results are handled
  // (nullptr: the default main loop).
  static std::shared_ptr<ICouchDataModule> Create(const std::string& jobsDBName, TCouchCallback callback,
                                                  std::shared_ptr<IMainLoop> mainLoop = nullptr);

  void ReloadData() override;
  void SetNewParams(const std::string& paramKey, const std::string& paramValue) override;

 private:
  TCDMJobsStats(std::string jobsDBName, TCouchCallback callback, std::shared_ptr<IMainLoop> mainLoop);
  void StartTask();

  std::string FJobsDBName;
};

}  // namespace vel
