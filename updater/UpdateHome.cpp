/*
 * Carries an update through in two timer steps on the main loop. FormCreate must run first,
 * because it makes the database connection that the later steps use; FormShow then arms the first
 * timer. That tick checks the id and the package, installs it, removes the announcement and arms
 * the second timer, whose tick starts the application and closes the view. The steps hand over
 * their results in FZipPath, FAppPath and exitCode_.
 */
#include "updater/UpdateHome.h"

#include <filesystem>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/App.h"
#include "common/ChildProcess.h"
#include "common/Settings.h"
#include "common/Str.h"
#include "couch/CouchDBIndy.h"
#include "couch/CouchBulkLoader.h"
#include "updater/InstallPlan.h"
#include "updater/InstallTransaction.h"
#include "updater/InstanceWait.h"
#include "updater/PathRules.h"
#include "updater/UpdateId.h"

namespace vel {

namespace {

std::string FolderOf(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

}  // namespace

TupdateHome::TupdateHome(IUpdateViewPtr view, TUpdateOptions options, std::string updateId, bool hasArgument)
    : view_(std::move(view)), options_(std::move(options)), updateId_(std::move(updateId)), hasArgument_(hasArgument) {
  // Settled here once, so that FCouch and the bulk loader use the same address.
  if (options_.databaseUrl.empty()) options_.databaseUrl = TSettings::Get()->databaseUrl;
}

TupdateHome::~TupdateHome() {
  // A pending source holds a bare pointer to this object and must not outlive it.
  StopTimer(tmrProcess_);
  StopTimer(tmrStartApp_);
}

void TupdateHome::FormCreate() { FCouch = std::make_shared<TCouchDBIndy>(options_.databaseUrl); }

void TupdateHome::FormShow() {
  if (!hasArgument_) {
    view_->ShowInformation(kNoArgumentMessage);
    exitCode_ = 0;
    view_->Close();
    return;
  }
  if (tmrProcess_ == 0) tmrProcess_ = g_timeout_add(kTimerInterval, &TupdateHome::ProcessTick, this);
}

void TupdateHome::SetStatus(const std::string& text, int value) {
  // Zero leaves the bar where it is, so an error text keeps the progress reached.
  view_->SetCaption(text);
  if (value != 0) view_->SetProgress(value);
}

void TupdateHome::tmrProcessTimer() {
  StopTimer(tmrProcess_);
  const std::string updates = options_.folders.Updates();
  bool found = false;
  // The id is checked before it becomes part of a path, so "../x" never gets that far.
  if (IsValidUpdateId(updateId_)) {
    FZipPath = updates + "/" + updateId_ + "/" + kPackageFileName;
    // The package folder must really be the update's folder: a link that
    // leads elsewhere does not count, nor does a package that is no plain file.
    struct stat st {};
    found = IsInsideFolder(FolderOf(FZipPath), updates) && ::lstat(FZipPath.c_str(), &st) == 0 &&
            S_ISREG(st.st_mode);
  }
  if (!found) {
    SetStatus("Update files not found.", 0);
    exitCode_ = 1;
    if (!view_->Interactive()) view_->Close();
    return;
  }
  SetStatus("Processing update...", 10);
  // The result is not consulted: the second timer is armed after a failure too, and its tick then
  // closes the view.
  InstallPackage();
  if (!ClearUpdateDocument()) SetStatus("Update document clear.", 0);
  if (tmrStartApp_ == 0) tmrStartApp_ = g_timeout_add(kTimerInterval, &TupdateHome::StartAppTick, this);
}

bool TupdateHome::InstallPackage() {
  const std::string dir = FolderOf(FZipPath);
  // Declared outside the try so that the clean-up can see it; it is still empty if creating the
  // folder threw.
  std::string staging;
  bool installed = false;
  try {
    staging = MakeStagingFolder(dir);
    ExtractPackage(FZipPath, staging, options_.limits);
    // Planned before the wait for the lock, so a package that cannot be planned fails without
    // waiting for the application to exit.
    const TInstallPlan plan = PlanInstall(staging, options_.folders);
    // Held until the install is over: the application neither runs nor starts meanwhile.
    const auto instance = WaitForInstanceRelease(options_.folders.lockFolder, options_.instanceWait);
    TCouchBulkLoader loader(options_.databaseUrl);
    TInstallTransaction transaction(FCouch, loader);
    // The inner try catches while the transaction still exists, so the steps already done can be
    // undone.
    try {
      for (const auto& step : plan.steps) {
        if (step.database)
          transaction.ReplaceDatabase(step.databaseName, step.docs, step.source, step.sourcePath);
        else
          transaction.ReplaceFile(step.sourcePath, step.destination);
      }
    } catch (const std::exception& e) {
      const auto faults = transaction.Rollback();
      // After a complete rollback the first error goes on unchanged; otherwise the message also
      // names what could not be restored.
      if (faults.empty()) throw;
      std::string text = std::string(e.what()) + " Undoing the update failed for:";
      for (const auto& fault : faults) text += " " + fault + ";";
      throw EGeneralError(text);
    }
    transaction.Commit();
    SetStatus("Update installed, restarting...", 100);
    // Set only after Commit, so after a failed install it stays empty and no program is started.
    FAppPath = plan.appPath;
    installed = true;
  } catch (const std::exception& e) {
    SetStatus(std::string("Error: ") + e.what(), 0);
  }
  // The package folder goes only after a successful install; a failed one
  // leaves the package for another attempt.
  if (installed) TApp::DeleteDir(dir);
  else if (!staging.empty()) TApp::DeleteDir(staging);
  exitCode_ = installed ? 0 : 1;
  return installed;
}

bool TupdateHome::ClearUpdateDocument() {
  try {
    const TJson doc = FCouch->GetDocument(kUpdatesDatabase, updateId_);
    // CouchDB deletes a document only against its current revision, which is why it is read first.
    const std::string rev = doc.contains("_rev") && doc["_rev"].is_string() ? doc["_rev"].get<std::string>() : "";
    if (rev.empty()) return false;
    return FCouch->DeleteDocument(kUpdatesDatabase, updateId_, rev);
  } catch (const std::exception&) {
    return false;
  }
}

void TupdateHome::tmrStartAppTimer() {
  StopTimer(tmrStartApp_);
  if (!FAppPath.empty()) {
    // Only a program inside the application's folder is started, directly
    // (no shell), in its own folder.
    struct stat st {};
    try {
      // The file type is tested as well because X_OK also holds for a folder that may be searched.
      if (!IsInsideFolder(FAppPath, options_.folders.app) || ::stat(FAppPath.c_str(), &st) != 0 ||
          !S_ISREG(st.st_mode) || ::access(FAppPath.c_str(), X_OK) != 0)
        throw EGeneralError("Cannot start " + FAppPath + ": not a program in the application folder");
      startedApp_ = SpawnDetached(ChildCommand{{FAppPath}, FolderOf(FAppPath), {}});
    } catch (const std::exception& e) {
      SetStatus(std::string("Error: ") + e.what(), 0);
      // Reported as a failure even though the update itself is already in place.
      exitCode_ = 1;
    }
  }
  view_->Close();
}

int TupdateHome::ProcessTick(void* self) {
  auto* home = static_cast<TupdateHome*>(self);
  home->tmrProcess_ = 0;  // one-shot: the source ends with this call
  home->tmrProcessTimer();
  return G_SOURCE_REMOVE;
}

int TupdateHome::StartAppTick(void* self) {
  auto* home = static_cast<TupdateHome*>(self);
  // Cleared before the handler runs, so its StopTimer does nothing and the return value alone ends
  // the source.
  home->tmrStartApp_ = 0;
  home->tmrStartAppTimer();
  return G_SOURCE_REMOVE;
}

void TupdateHome::StopTimer(unsigned& id) {
  if (id != 0) g_source_remove(id);
  id = 0;
}

}  // namespace vel
