#pragma once
// Where the monitor of the main window is configured: "active_monitor" of the
// report configuration. The local workstation keeps it in the database's
// "config-report" document; a workstation in remote mode keeps it in its
// local configuration file (its own store, given by the command service).
#include <functional>
#include <memory>
#include <string>

#include "documents/ConfigDocs.h"
#include "tasks/MainLoop.h"

namespace vel {

class IActiveMonitorStore {
 public:
  virtual ~IActiveMonitorStore() = default;
  // The configured monitor index.
  virtual int Configured() const = 0;
  // Makes monitorIndex the configured one (may finish later).
  virtual void Store(int monitorIndex) = 0;
};

// "active_monitor" of the command service's copy of "config-report"; Store
// starts the document-update task on the pool and replaces the copy with the
// task's answer (the saved document) on the main loop.
class TConfigReportMonitorStore : public IActiveMonitorStore {
 public:
  // configDoc: read for Configured and replaced by each answer; it must
  // outlive the store, whose tasks' answers are dropped once it is gone.
  // mainLoop nullptr: the default main loop.
  explicit TConfigReportMonitorStore(TConfigReportDoc& configDoc, std::shared_ptr<IMainLoop> mainLoop = nullptr);
  ~TConfigReportMonitorStore() override;

  int Configured() const override;
  void Store(int monitorIndex) override;

 private:
  TConfigReportDoc& FConfigDoc;
  std::shared_ptr<IMainLoop> FMainLoop;
  std::shared_ptr<bool> FAlive;
};

}  // namespace vel
