#pragma once
// Data modules: long-lived objects that rerun one background query or job on
// demand and hand each result to their owner through a callback, on the main
// thread. The owner holds a module through ICouchDataModule; each module is
// made by its class's static Create, which starts the first run at once.
//
// TCouchDataModuleBase is the part every module shares: the running task
// (FTask), the owner's callback and the way a run is started and its status
// messages come back. A module's run is a task of the task kit on a thread of
// its own; its message handler holds the module only weakly, so the messages
// of a run whose module was released go nowhere.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/Json.h"
#include "tasks/MainLoop.h"
#include "tasks/ParallelBase.h"
#include "tasks/TaskControl.h"

namespace vel {

// The owner's callback: the result's "error" value and the whole result.
using TCouchCallback = std::function<void(bool isError, const TJson& data)>;

class ICouchDataModule {
 public:
  virtual ~ICouchDataModule() = default;
  // The module's last result object.
  virtual TJson GetData() = 0;
  // Runs the module's work again (each module says when).
  virtual void ReloadData() = 0;
  // Sets one named input; some keys also start a run.
  virtual void SetNewParams(const std::string& paramKey, const std::string& paramValue) = 0;
};

using ICouchDataModulePtr = std::shared_ptr<ICouchDataModule>;

// A task's named inputs in the order they are set.
using TModuleTaskParams = std::vector<std::pair<std::string, TTaskValue>>;

class TCouchDataModuleBase : public ICouchDataModule, public std::enable_shared_from_this<TCouchDataModuleBase> {
 public:
  TJson GetData() override { return FResults; }

 protected:
  // mainLoop: where the run's messages are handled (nullptr: the default
  // main loop).
  TCouchDataModuleBase(TCouchCallback callback, std::shared_ptr<IMainLoop> mainLoop);

  // Creates the task for the worker with an empty name, sets the inputs as its
  // parameters, attaches the message handler, runs it on a thread of its own
  // and keeps the control in FTask. The module must already be owned by a
  // shared_ptr (Create starts the first run after construction).
  void RunTask(std::shared_ptr<TParallelBase> worker, const TModuleTaskParams& params);

  // One status message of the module's task, parsed, on the main thread. The
  // common rule: the result becomes FResults; while a run is active
  // (FTask set) the callback gets (result "error", result); then FTask is
  // cleared, so a message after that is not passed on.
  virtual void HandleTaskMessage(TTaskControl& task, const TJson& result);

  std::shared_ptr<TTaskControl> FTask;  // the running task; empty when idle
  TCouchCallback FCallback;
  TJson FResults = TJson::object();
  std::shared_ptr<IMainLoop> FMainLoop;
};

}  // namespace vel
