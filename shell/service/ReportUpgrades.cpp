// The command service: starting the data upgrade of an older installation and
// following its steps.
#include <spdlog/spdlog.h>

#include <exception>
#include <string>
#include <vector>

#include "shell/service/ReportServer.h"
#include "tasks/ParallelUpgradeFromV3.h"

namespace vel {

namespace {

// Configuration flag -> the upgrade step that sets it, in the order the
// steps are asked for.
struct TUpgradeStep {
  const char* flag;
  const char* step;
};

constexpr TUpgradeStep kUpgradeSteps[] = {
    {"upgraded_rgb_codes", "rgb-codes"},
    {"upgraded_scoring_ids", "scoring-ids"},
    {"migrated_bad_min_max", "min-max-L"},
    {"upgraded_targetsets_moved", "targetsets"},
};

std::string TextOf(const TJson& object, const char* member) {
  if (!object.is_object()) return "";
  const auto found = object.find(member);
  return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

}  // namespace

bool TReportServer::RunUpgrades(const TJson& configDoc) {
  // A second task would run the same steps over the same data.
  if (FUpgradeRunning) return false;
  std::vector<std::string> due;
  for (const TUpgradeStep& step : kUpgradeSteps) {
    const auto flag = configDoc.find(step.flag);
    if (flag != configDoc.end() && flag->is_boolean() && !flag->get<bool>()) due.emplace_back(step.step);
  }
  if (due.empty()) return false;

  std::string tasks;
  for (const auto& step : due) tasks += (tasks.empty() ? "" : ",") + step;
  Broadcast("setup:upgrade:" + std::to_string(due.size()));
  FUpgradeRunning = true;
  try {
    taskUpgradeShards = StartObjectTask(
        std::make_shared<TParallelUpgradeFromV3>(),
        {{"Tasks", TTaskValue(tasks)}, {"DocId", TTaskValue(TextOf(configDoc, "_id"))}},
        [this](const TJson& status) { CallbackUpgrade(status); }, true);
  } catch (...) {
    FUpgradeRunning = false;
    throw;
  }
  return true;
}

void TReportServer::CallbackUpgrade(const TJson& status) {
  const auto error = status.find("error");
  if (error != status.end() && error->is_boolean() && error->get<bool>()) {
    FUpgradeRunning = false;
    RaiseError("Error importing previous VelmoraMove settings", TextOf(status, "status"));
    Broadcast("upgrade:done");
    return;
  }
  const std::string state = TextOf(status, "status");
  if (state == "step-finished") {
    Broadcast("upgrade:progress");
  } else if (state == "starting") {
    Broadcast("upgrade:task:" + TextOf(status, "starting"));
  } else if (state == "done") {
    FUpgradeRunning = false;
    // The steps mark the stored configuration: read again, they are not
    // asked for a second time.
    try {
      ReloadConfigDoc();
    } catch (const std::exception& e) {
      spdlog::error("The configuration was not read again after the data upgrade: {}", e.what());
    }
    Broadcast("upgrade:done");
  }
}

bool TReportServer::PerformV3Upgrade() {
  // Before the start-up has read the stored configuration and installed the
  // views the steps read, the defaults would call every step due: the page
  // asks again on "initialized".
  if (FRemoteMode || !FObjectLoadEnded) return false;
  return RunUpgrades(TJson::parse(GetConfigDoc()));
}

}  // namespace vel
