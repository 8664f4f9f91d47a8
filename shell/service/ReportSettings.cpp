// The command service: scoring sheets, configuration, presses, aliases and
// job archives. This file holds the family's shared pieces; the commands are
// in ReportScoring.cpp, ReportConfig.cpp, ReportPresses.cpp and
// ReportJobArchive.cpp.
#include <spdlog/spdlog.h>

#include "common/Settings.h"
#include "shell/service/BroadcastIds.h"
#include "shell/FileDialogs.h"
#include "shell/service/ReportServer.h"
#include "tasks/ParallelBase.h"
#include "tasks/ParallelInitObjects.h"
#include "tasks/TaskSettings.h"

namespace vel {

namespace {

// The service as the jobs index sees the page.
class TServicePage : public IPageEvents {
 public:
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

void TReportServer::ConstructSettings() {
  FImportedScoring = {};
  FSettingsPage = std::make_unique<TServicePage>(
      [this](const std::string& id) { Broadcast(id); },
      [this](const std::string& title, const std::string& content) { RaiseError(title, content); });
}

void TReportServer::DestroySettings() {
  *FSettingsAlive = false;
  // A task still writing to the database or a file ends before the service.
  for (const auto& task : FSettingsTasks) {
    try {
      if (!task->Terminate(kTaskEndLimit)) spdlog::warn("A settings task did not end in time");
    } catch (const std::exception& e) {
      spdlog::warn("Ending a settings task failed: {}", e.what());
    }
  }
  FSettingsTasks.clear();
}

void TReportServer::SetSettingsDesktop(std::shared_ptr<IFileDialogs> dialogs,
                                       std::function<void(const std::string& path)> revealFile) {
  FSettingsDialogs = std::move(dialogs);
  FRevealFile = std::move(revealFile);
}

std::string TReportServer::SettingsText(const std::string& english) const {
  const TJson& texts = FDataStore.languageDoc;
  if (texts.is_object()) {
    const auto found = texts.find(english);
    if (found != texts.end() && found->is_string() && !found->get<std::string>().empty())
      return found->get<std::string>();
  }
  return english;
}

void TReportServer::RaiseDialogError() {
  RaiseError("Error on initialization", "VelmoraMove4 must not be executed in WinXP compatibility mode");
}

void TReportServer::StartSettingsTask(std::shared_ptr<TParallelBase> worker,
                                      const std::vector<std::pair<std::string, TTaskValue>>& params,
                                      std::function<void(const std::string& text)> handler) {
  auto task = TTaskControl::Create(std::move(worker), "", FOptions.mainLoop);
  for (const auto& [name, value] : params) task->SetParameter(name, value);
  task->OnMessage([alive = std::weak_ptr<bool>(FSettingsAlive), handler = std::move(handler)](
                      TTaskControl&, const TTaskMessage& msg) {
    const auto flag = alive.lock();
    if (flag && *flag && handler) handler(msg.Data);
  });
  std::erase_if(FSettingsTasks, [](const auto& running) { return running->WaitFor(std::chrono::milliseconds(0)); });
  FSettingsTasks.push_back(task);
  task->Schedule();
}

std::string TReportServer::CurrentDocAddress() const {
  return FIsRunningRemote.empty() ? TSettings::Get()->databaseUrl : TTaskSettings::RemoteRootUrl(FIsRunningRemote);
}

void TReportServer::SettingsReloadObjects(const std::string& family) {
  StartSettingsTask(
      std::make_shared<TParallelInitObjects>(),
      {{"DatabaseName", TTaskValue(kCentralDB)}, {"LoadOnly", TTaskValue(family)}},
      [this, family](const std::string& text) {
        const TJson status = TJson::parse(text, nullptr, false);
        if (!status.is_object()) return;
        if (status.value("error", false)) {
          RaiseError("Error loading objects", status.value("status", ""));
        } else if (status.value("status", "") == "done") {
          TJson* member = nullptr;
          if (family == "presses") member = &FDataStore.pressesDocs;
          if (family == "scoring") member = &FDataStore.scoringDocs;
          if (family == "automatch") member = &FDataStore.autoMatchDocs;
          if (member && status.contains(family)) *member = status[family];
        } else {
          return;
        }
        Broadcast(broadcast::Loaded(family));
      });
}

}  // namespace vel
