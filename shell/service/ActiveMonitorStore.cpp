#include "shell/service/ActiveMonitorStore.h"

#include <spdlog/spdlog.h>

#include "tasks/ParallelUpdateAnyDocument.h"
#include "tasks/TaskControl.h"

namespace vel {

TConfigReportMonitorStore::TConfigReportMonitorStore(TJson& configDoc, std::shared_ptr<IMainLoop> mainLoop)
    : FConfigDoc(configDoc), FMainLoop(std::move(mainLoop)), FAlive(std::make_shared<bool>(true)) {}

TConfigReportMonitorStore::~TConfigReportMonitorStore() { *FAlive = false; }

int TConfigReportMonitorStore::Configured() const {
  const auto it = FConfigDoc.find("active_monitor");
  return it != FConfigDoc.end() && it->is_number_integer() ? it->get<int>() : 0;
}

void TConfigReportMonitorStore::Store(int monitorIndex) {
  auto task = TTaskControl::Create(std::make_shared<TParallelUpdateAnyDocument>(), "active_monitor", FMainLoop);
  task->SetParameter("DatabaseName", "velmora-central")
      .SetParameter("DocumentName", "config-report")
      .SetParameter("Fields", "active_monitor")
      .SetParameter("active_monitor", monitorIndex);
  std::weak_ptr<bool> alive = FAlive;
  TJson* configDoc = &FConfigDoc;
  task->OnMessage([alive, configDoc](TTaskControl&, const TTaskMessage& msg) {
    if (alive.expired()) return;
    TJson answer = TJson::parse(msg.Data, nullptr, false);
    if (answer.is_object() && answer.contains("_id")) {
      *configDoc = std::move(answer);
    } else {
      spdlog::warn("storing the active monitor failed: {}", msg.Data);
    }
  });
  task->Unobserved().Schedule();
}

}  // namespace vel
