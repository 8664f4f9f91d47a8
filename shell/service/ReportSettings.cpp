// The command service: scoring sheets, configuration, presses, aliases and
// job archives. This file holds the family's shared pieces; the commands are
// in ReportScoring.cpp, ReportConfig.cpp, ReportPresses.cpp and
// ReportJobArchive.cpp.
#include <spdlog/spdlog.h>

#include "common/Settings.h"
#include "shell/service/BroadcastIds.h"
#include "shell/FileDialogs.h"
#include "shell/service/ReportServer.h"
#include "shell/service/TrackedTasks.h"
#include "tasks/ParallelBase.h"
#include "tasks/ParallelInitObjects.h"
#include "tasks/TaskSettings.h"

namespace vel {

namespace {

// The service as the jobs index sees the page.
class TServicePage : public IPageEvents {
 public:
  // Both callbacks are called without a test for empty, so each must hold a target when the page
  // is built.
  TServicePage(std::function<void(const std::string&)> broadcast,
               std::function<void(const std::string&, const std::string&)> error)
      : FBroadcast(std::move(broadcast)), FError(std::move(error)) {}
  void Broadcast(const std::string& messageId) override { FBroadcast(messageId); }
  void RaiseError(const std::string& errorTitle, const std::string& errorContent) override {
    FError(errorTitle, errorContent);
  }

 private:
  std::function<void(const std::string&)> FBroadcast;
  std::function<void(const std::string&, const std::string&)> FError;
};

}  // namespace

// The page's callbacks capture this, so the page must not outlive the service. FSettingsPage is
// its sole owner, which ties it to the service.
void TReportServer::ConstructSettings() {
  FImportedScoring = {};
  FSettingsPage = std::make_unique<TServicePage>(
      [this](const std::string& id) { Broadcast(id); },
      [this](const std::string& title, const std::string& content) { RaiseError(title, content); });
}

// The flag is cleared before the tasks are ended: a message that arrives while they wind down then
// finds it false, and its handler does not run against a half-closed service.
void TReportServer::DestroySettings() {
  *FSettingsAlive = false;
  // A task still writing to the database or a file ends before the service.
  EndTrackedTasks(FSettingsTasks, kTaskEndLimit, "settings commands");
}

void TReportServer::SetSettingsDesktop(std::shared_ptr<IFileDialogs> dialogs,
                                       std::function<void(const std::string& path)> revealFile) {
  FSettingsDialogs = std::move(dialogs);
  FRevealFile = std::move(revealFile);
}

void TReportServer::RaiseDialogError() {
  RaiseError("Error on initialization", "VelmoraMove4 must not be executed in WinXP compatibility mode");
}

// Parameters and the message handler are set before Schedule, so the task starts with all its
// inputs and no early message is missed. The handler gets the raw message text, and an empty
// handler is allowed.
void TReportServer::StartSettingsTask(std::shared_ptr<TParallelBase> worker,
                                      const std::vector<std::pair<std::string, TTaskValue>>& params,
                                      std::function<void(const std::string& text)> handler) {
  auto task = TTaskControl::Create(std::move(worker), "", FOptions.mainLoop);
  for (const auto& [name, value] : params) task->SetParameter(name, value);
  task->OnMessage([alive = std::weak_ptr<bool>(FSettingsAlive), handler = std::move(handler)](
                      TTaskControl&, const TTaskMessage& msg) {
    // The weak pointer covers a service that is gone, the flag one that is shutting down but still
    // exists. Both are needed before the handler may run.
    const auto flag = alive.lock();
    if (flag && *flag && handler) handler(msg.Data);
  });
  // Ended tasks are dropped at each new start, so the list does not grow with every command. The
  // new task joins it before it is scheduled, so DestroySettings can end it.
  ForgetEndedTasks(FSettingsTasks);
  FSettingsTasks.push_back(task);
  task->Schedule();
}

std::string TReportServer::CurrentDocAddress() const {
  // An empty FIsRunningRemote means local work with the configured database. Otherwise its value
  // selects the remote root.
  return FIsRunningRemote.empty() ? TSettings::Get()->databaseUrl : TTaskSettings::RemoteRootUrl(FIsRunningRemote);
}

}  // namespace vel
