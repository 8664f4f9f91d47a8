/*
 * Builds the command service, takes it down again and holds the small helpers its command families
 * share. The constructor settles the mode, the database client, the empty data store and the page
 * addresses before the families' Construct hooks run, because those may rely on them. The
 * destructor stops the families first and only then releases the modules and the remote setting.
 * Page errors go through FErrors, which announces them with Broadcast; texts come from the loaded
 * language document.
 */
#include "shell/service/ReportServer.h"
#include "shell/service/DatabaseWait.h"

#include <glib.h>
#include <spdlog/spdlog.h>

#include <exception>
#include <filesystem>
#include <system_error>

#include "common/JsonMembers.h"
#include "common/KnownFolders.h"
#include "common/Str.h"
#include "common/Settings.h"
#include "couch/CouchDBIndy.h"
#include "shell/WorkFolders.h"
#include "shell/service/BroadcastIds.h"
#include "shell/service/IniFiles.h"
#include "shell/service/WindowCommands.h"
#include "tasks/TaskSettings.h"

namespace vel {

namespace {

// The ui folder's index.html as a file URL with the route fragment.
std::string PageURL(const std::string& fragment) {
  const std::string page = TWorkFolders::Ui(TKnownFolders::AppData()) + "index.html";
  gchar* uri = g_filename_to_uri(page.c_str(), nullptr, nullptr);
  std::string url = uri ? uri : "file://" + page;
  g_free(uri);
  return url + fragment;
}

}  // namespace

TReportServer::TReportServer(TReportServerOptions options)
    : FOptions(std::move(options)), FErrors([this](const std::string& id) { Broadcast(id); }) {
  if (FOptions.programIni.empty()) FOptions.programIni = TIniFiles::ProgramIniPath();
  std::error_code error;
  // With the error code, a path that cannot be examined does not throw but counts as no INI file,
  // which means local mode. The path must be settled before this, as the store name below is read
  // from the same file.
  FRemoteMode = std::filesystem::exists(FOptions.programIni, error);

  // The service's own client, on the configured database URL.
  FCouch = std::make_shared<TCouchDBIndy>(TSettings::Get()->databaseUrl);
  FRemoteJobsStore = FRemoteMode ? ReadRemoteAppTypeFromINI() : kJobsReportDB;

  // Empty containers instead of null let the commands look up names before anything is loaded:
  // they find nothing rather than fail on the type.
  FDataStore.targetsetsDocs = TJson::object();
  FDataStore.pressesDocs = TJson::object();
  FDataStore.colorDocs = TJson::object();
  FDataStore.scoringDocs = TJson::object();
  FDataStore.spotTargetsetsDocs = TJson::object();
  FDataStore.autoMatchDocs = TJson::object();
  FDataStore.setupTargetsets = TJson::array();
  FRecentImports = TJson::object();
  FNewSignaledJobs = TJson::object();
  FImportedTargetset = TJson::object();

  FRootURL = PageURL("#/report/home");
  FPrintURL = PageURL("#/report/printable/");
  FSyncMaster = std::make_unique<TSyncMaster>(FOptions.mainLoop);

  ConstructJobs();
  ConstructObjects();
  ConstructTargetsets();
  ConstructIntake();
  ConstructPrint();
  ConstructCtpAndSpots();
  ConstructSettings();
}

TReportServer::~TReportServer() {
  // The wait goes first because it would run the rest of Bootstrap once the server answers, on a
  // service already being taken apart.
  FDatabaseWait.reset();
  // The intake ends before the jobs family because it holds a plain pointer to that family's
  // scoring controller. The other families end in the reverse order of their construction.
  DestroyIntake();
  DestroySettings();
  DestroyCtpAndSpots();
  DestroyPrint();
  DestroyTargetsets();
  DestroyObjects();
  DestroyJobs();
  if (taskPrintJob) {
    // An exception leaving a destructor would end the program, so a failure is only logged. A task
    // still running after the limit (5000 ms, logged as 5 s) does not stop the shut-down either.
    try {
      if (!taskPrintJob->Terminate(kTaskEndLimit))
        spdlog::warn("The printing task did not end within {} s", kTaskEndLimit.count() / 1000);
    } catch (const std::exception& e) {
      spdlog::warn("Ending the printing task failed: {}", e.what());
    }
  }
  // Released modules hand no further result to the service.
  cdmJobsTrend.reset();
  FDataStore.cdmJobsStats.reset();
  FSyncMaster.reset();
  // The remote host is kept in TTaskSettings, not in this object, and would otherwise stay in
  // force for tasks started later.
  if (!FIsRunningRemote.empty()) TTaskSettings::SetRemoteHost("");
}

void TReportServer::RepositionWindowOnMonitor() {
  if (FWindowCommands) FWindowCommands->RepositionWindowOnMonitor();
}

void TReportServer::Broadcast(const std::string& id) {
  if (FOptions.broadcast) FOptions.broadcast(id);
}

void TReportServer::ShowMessage(const std::string& text) {
  if (FOptions.showMessage)
    FOptions.showMessage(text);
  else
    spdlog::warn("{}", text);
}

std::string TReportServer::LanguageText(const std::string& english) const {
  const std::string translated = LanguageTextOrEmpty(english);
  return translated.empty() ? english : translated;
}

std::string TReportServer::LanguageTextOrEmpty(const std::string& english) const {
  return jsonmember::Text(FDataStore.languageDoc, english.c_str());
}

void TReportServer::RaiseError(const std::string& errorTitle, const std::string& errorContent) {
  FErrors.RaiseError(errorTitle, errorContent);
}

// The list is cleared before the error is raised, so a call made in response to that error finds
// nothing to report again.
void TReportServer::GetInitErrors() {
  if (FInitializationErrors.empty()) return;
  std::string content;
  for (const auto& line : FInitializationErrors) content += line + "\n";
  FInitializationErrors.clear();
  RaiseError("Error on initialization", content);
}

std::string TReportServer::ReadHostNameFromINI() const { return TIniFiles::ReadHostName(FOptions.programIni); }

std::string TReportServer::ReadRemoteAppTypeFromINI() const {
  return TIniFiles::ReadRemoteAppType(FOptions.programIni);
}

std::string TReportServer::ReadIniFromConfig(const std::string& section, const std::string& entry,
                                             const std::string& defaultValue) const {
  // The entry is read from the INI file in the application-data folder, whose path is derived from
  // the program's INI file, not from that file itself.
  return TIniFiles::ReadFromConfig(TIniFiles::AppDataIniPath(FOptions.programIni), section, entry, defaultValue);
}

std::string TReportServer::GetJobsStats() {
  if (!FDataStore.cdmJobsStats) throw EGeneralError("The jobs statistics are not available");
  return WriteJson(FDataStore.cdmJobsStats->GetData());
}

// Unlike GetJobsStats this does not throw without statistics: CallbackRecheck calls it midway and
// must still refresh the open job and tell the page that the database is back.
void TReportServer::ReloadJobsStats() {
  if (!FDataStore.cdmJobsStats) {
    spdlog::info("No jobs statistics to reload");
    return;
  }
  FDataStore.cdmJobsStats->ReloadData();
}

}  // namespace vel
