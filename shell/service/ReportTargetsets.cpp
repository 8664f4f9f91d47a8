// The command service: target sets and object reloads.
#include <spdlog/spdlog.h>

#include <exception>

#include "common/Str.h"
#include "documents/JsonMapping.h"
#include "shell/TargetsetsController.h"
#include "shell/service/ObjectReloads.h"
#include "shell/service/ReportServer.h"
#include "shell/service/TargetsetDialogs.h"

namespace vel {

void TReportServer::ConstructTargetsets() {
  FTargetsetDialogs = std::make_shared<TTargetsetDialogs>();
  // Its own client of the configured (local) database: target sets are kept
  // on this workstation also in remote mode.
  FTargetsetsController = std::make_shared<TTargetsetsController>(
      [this](TTargetsetCallbackType messageId, const TJson& payload) { CallbackTargetsets(messageId, payload); },
      FTargetsetDialogs);

  TObjectReloadsPage page;
  page.broadcast = [this](const std::string& message) { Broadcast(message); };
  page.error = [this](const std::string& title, const std::string& content) { RaiseError(title, content); };
  page.translate = [this](const std::string& english) { return LanguageTextOrEmpty(english); };
  // The reloads' tasks are the service's: its shut-down ends them, so none
  // reads a database after the service is gone.
  TTaskStarter startTask = [this](std::shared_ptr<TParallelBase> worker, const TTaskStartParams& params,
                                  TTaskStatusHandler handler) {
    StartObjectTask(std::move(worker), params, std::move(handler));
  };
  FObjectReloads = std::make_shared<TObjectReloads>(FDataStore, FImportedTargetset, *FTargetsetsController, std::move(page),
                                                    std::move(startTask), FTargetsetDialogs, FCouch);
}

void TReportServer::DestroyTargetsets() {
  // Answers still on their way (dialogs, tasks) find both gone.
  FObjectReloads.reset();
  FTargetsetsController.reset();
  FTargetsetDialogs.reset();
}

void TReportServer::BootstrapColorDocs() {
  try {
    LoadColorDocs();
  } catch (const std::exception& e) {
    // A server without the colour database (a fresh install) has no colours
    // yet; the rest of the start-up does not depend on them.
    spdlog::warn("No colour documents: {}", e.what());
    FDataStore.colorDocs = TJson::object();
  }
}

ITargetsetsController& TReportServer::TargetsetsController() const { return *FTargetsetsController; }

void TReportServer::SetTargetsetFileDialogs(std::shared_ptr<IFileDialogs> dialogs) {
  FTargetsetDialogs->SetFileDialogs(std::move(dialogs));
}

void TReportServer::ReloadObjects(const std::string& objectType) { FObjectReloads->ReloadObjects(objectType); }

void TReportServer::CallbackTargetsets(TTargetsetCallbackType messageId, const TJson& payload) {
  FObjectReloads->CallbackTargetsets(messageId, payload);
}

void TReportServer::CloneTargetset(const std::string& rawJson) { FObjectReloads->CloneTargetset(rawJson); }

void TReportServer::ImportTargetset(const std::string& overTargetset) {
  FObjectReloads->ImportTargetset(overTargetset);
}

std::string TReportServer::GetPendingImport(const std::string& what) const {
  if (what == "scoring") return WriteJson(ToJson(FImportedScoring));
  return FObjectReloads->GetPendingImport(what);
}

void TReportServer::DeleteConfigObject(const std::string& docId, const std::string& docRev,
                                       const std::string& reloadWhat) {
  FObjectReloads->DeleteConfigObject(docId, docRev, reloadWhat);
}

void TReportServer::LoadColorDocs() { FObjectReloads->LoadColorDocs(); }

void TReportServer::PickTargetsetFileForImport() {
  try {
    FTargetsetsController->PickTargetsetFileForImport();
  } catch (const std::exception& e) {
    RaiseDialogError(e.what());
  }
}

void TReportServer::ExportTargetset(const std::string& name, std::function<void(const std::string& path)> done) {
  try {
    FTargetsetsController->ExportTargetset(name, done);
  } catch (const std::exception& e) {
    RaiseDialogError(e.what());
    if (done) done("");
  }
}

void TReportServer::RaiseDialogError(const std::string& message) {
  spdlog::warn("A target-set file dialog cannot open: {}", message);
  RaiseError("Error on initialization", "Cannot open the file dialog: " + message);
}

}  // namespace vel
