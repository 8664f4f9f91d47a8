/*
 * Reads the configured monitor from the shared configuration document and saves a new choice
 * through a background task. Store returns at once; Configured keeps giving the former index until
 * the task's answer arrives and replaces the whole document in memory.
 */
#include "shell/service/ActiveMonitorStore.h"

#include <spdlog/spdlog.h>

#include <exception>

#include "tasks/ParallelUpdateAnyDocument.h"
#include "tasks/TaskControl.h"

namespace vel {

TConfigReportMonitorStore::TConfigReportMonitorStore(TConfigReportDoc& configDoc, std::shared_ptr<IMainLoop> mainLoop)
    : FConfigDoc(configDoc), FMainLoop(std::move(mainLoop)), FAlive(std::make_shared<bool>(true)) {}

TConfigReportMonitorStore::~TConfigReportMonitorStore() { *FAlive = false; }

int TConfigReportMonitorStore::Configured() const { return FConfigDoc.active_monitor; }

void TConfigReportMonitorStore::Store(int monitorIndex) {
  auto task = TTaskControl::Create(std::make_shared<TParallelUpdateAnyDocument>(), "active_monitor", FMainLoop);
  task->SetParameter("DatabaseName", "velmora-central")
      .SetParameter("DocumentName", "config-report")
      .SetParameter("Fields", "active_monitor")
      .SetParameter("active_monitor", monitorIndex);
  // The handler holds only a weak reference, so it does nothing once the store is destroyed. The
  // configuration document must outlive the store, as the handler writes to it through a plain
  // pointer.
  std::weak_ptr<bool> alive = FAlive;
  TConfigReportDoc* configDoc = &FConfigDoc;
  task->OnMessage([alive, configDoc](TTaskControl&, const TTaskMessage& msg) {
    if (alive.expired()) return;
    const TJson answer = TJson::parse(msg.Data, nullptr, false);
    if (!answer.is_object() || !answer.contains("_id")) {
      spdlog::warn("storing the active monitor failed: {}", msg.Data);
      return;
    }
    // The conversion finishes before the assignment, so a throw while converting leaves the old
    // configuration in place.
    try {
      *configDoc = FromJson<TConfigReportDoc>(answer);
    } catch (const std::exception& e) {
      spdlog::warn("the saved configuration cannot be read: {}", e.what());
    }
  });
  task->Unobserved().Schedule();
}

}  // namespace vel
