#include "tasks/CouchDataModule.h"

#include <spdlog/spdlog.h>

namespace vel {

TCouchDataModuleBase::TCouchDataModuleBase(TCouchCallback callback, std::shared_ptr<IMainLoop> mainLoop)
    : FCallback(std::move(callback)), FMainLoop(std::move(mainLoop)) {}

void TCouchDataModuleBase::RunTask(std::shared_ptr<TParallelBase> worker, const TModuleTaskParams& params) {
  auto task = TTaskControl::Create(std::move(worker), "", FMainLoop);
  for (const auto& [name, value] : params) task->SetParameter(name, value);
  // The task may outlive the module: its handler must not keep the module
  // alive, and drops the messages once the module is gone.
  task->OnMessage([module = weak_from_this()](TTaskControl& control, const TTaskMessage& msg) {
    const auto self = module.lock();
    if (!self) return;
    TJson result = TJson::parse(msg.Data, nullptr, false);
    if (!result.is_object()) {
      spdlog::error("A data module's task sent a message that is not a JSON object: {}", msg.Data);
      return;
    }
    self->HandleTaskMessage(control, result);
  });
  FTask = task;
  task->Unobserved().Run();
}

void TCouchDataModuleBase::HandleTaskMessage(TTaskControl&, const TJson& result) {
  // The run is over once its answer is handled, also when the callback fails.
  struct TClearTask {
    std::shared_ptr<TTaskControl>& task;
    ~TClearTask() { task.reset(); }
  } clearTask{FTask};
  FResults = result;
  if (FTask) {
    const auto error = result.find("error");
    const bool isError = error != result.end() && error->is_boolean() && error->get<bool>();
    if (FCallback) FCallback(isError, FResults);
  }
}

}  // namespace vel
