// The command service's start-up sequence.
#include <spdlog/spdlog.h>

#include <exception>
#include <filesystem>
#include <system_error>

#include "common/App.h"
#include "common/KnownFolders.h"
#include "common/Str.h"
#include "couch/CouchErrors.h"
#include "couch/ICouchDB.h"
#include "documents/ConfigDesign.h"
#include "shell/host/LoopTimer.h"
#include "shell/service/DatabaseWait.h"
#include "shell/service/BroadcastIds.h"
#include "shell/service/IniFiles.h"
#include "shell/service/PrivateFile.h"
#include "shell/service/ReferenceDocuments.h"
#include "shell/service/ReportServer.h"
#include "shell/service/WindowCommands.h"
#include "tasks/CDMJobsStats.h"
#include "tasks/TaskSettings.h"

namespace vel {

namespace {

// Brings the service up in a fixed order: reach the database server, fill the shared FDataStore
// from documents and files, then run the steps that build on it. Both entry points, waiting or
// not, lead to BootstrapReached, whose steps share one try, so an exception that escapes a step
// skips the rest. FRemoteMode decides where the configuration lives: in the central database, or
// in a local file while the documents come from another workstation. FConfigWritable is settled
// while the configuration loads and guards saves that would otherwise put defaults over a stored
// configuration nobody could read.
TConfigReportDoc DefaultConfig() {
  TConfigReportDoc config;
  config._id = TReportServer::kConfigId;
  return config;
}

// The JSON object of a file; an empty object when it is missing or is none.
TJson ReadJsonObjectFile(const std::string& path) {
  try {
    TJson value = TJson::parse(TStr::ReadUnicodeSafe(path));
    // An array or a bare number parses without an exception, so the type is tested apart; both
    // cases end in the empty object below.
    if (value.is_object()) return value;
    spdlog::warn("{} holds no JSON object", path);
  } catch (const std::exception& e) {
    spdlog::info("Not read: {}", e.what());
  }
  return TJson::object();
}

// The standard colours and the default scoring sheet of a fresh database;
// without them the program still starts.
void InstallReferenceDocuments(ICouchDB& couch) {
  try {
    // Both installs share one try: when the colours fail, the scoring sheet is not attempted in
    // this start.
    InstallStandardColors(couch);
    InstallDefaultScoringSheet(couch);
  } catch (const std::exception& e) {
    spdlog::error("The reference documents were not installed: {}", e.what());
  }
}

}  // namespace

// The name follows the id of the configuration held at the moment, so callers must have
// FDataStore.configDoc._id right first. LoadConfigDoc puts the defaults there before it asks for
// this path, and so reads the file named after kConfigId.
std::string TReportServer::RemoteConfigPath() const {
  const std::string id = FDataStore.configDoc._id.empty() ? kConfigId : FDataStore.configDoc._id;
  return TKnownFolders::AppData() + id + ".json";
}

// Starts without waiting: a local server that does not start is only logged, and the first
// database call of BootstrapReached that throws then ends the sequence with a message.
void TReportServer::Bootstrap() {
  FIsRunningRemote.clear();
  if (!FRemoteMode && !TApp::StartCouchDB()) spdlog::warn("The database server is not running");
  BootstrapReached();
}

// Returns before the start-up is done, except without a host name, where Bootstrap runs at once.
// Otherwise the wait held in FDatabaseWait calls back, and its "reached" callback continues with
// BootstrapReached.
void TReportServer::BootstrapWhenReachable() {
  std::string remoteRoot;
  if (FRemoteMode) {
    // An INI that names no other workstation, or cannot be read, ends the
    // start-up as before; a named one that does not answer is waited for.
    std::string host;
    try {
      host = ReadHostNameFromINI();
      TTaskSettings::SetRemotePort(TIniFiles::ReadRemotePort(FOptions.programIni));
    } catch (const std::exception& e) {
      spdlog::info("Remote start-up without waiting: {}", e.what());
    }
    // The host stays empty when reading it throws. Bootstrap then leads to ConnectRemote, which
    // reads the INI again and shows the user what is wrong.
    if (host.empty()) {
      Bootstrap();
      return;
    }
    remoteRoot = TTaskSettings::RemoteRootUrl(host);
  } else {
    FIsRunningRemote.clear();
  }
  TDatabaseWait::TCallbacks callbacks;
  callbacks.reached = [this] {
    // A non-empty line means the user was told of the outage. It is taken out of the stored errors
    // so that a page loading later does not show it; a server that answers at once causes no
    // broadcast.
    if (!FDatabaseWaitLine.empty()) {
      std::erase(FInitializationErrors, FDatabaseWaitLine);
      FDatabaseWaitLine.clear();
      spdlog::info("The database server answers; the start-up goes on");
      Broadcast(std::string(broadcast::kDatabaseAvailable));
    }
    BootstrapReached();
  };
  callbacks.unreachable = [this](const std::string& reason) { DatabaseUnreachable(reason); };
  FDatabaseWait = std::make_unique<TDatabaseWait>(FOptions.mainLoop, std::move(callbacks), std::chrono::seconds(5),
                                                  std::move(remoteRoot));
}

// Keeps at most one wait message among the initialization errors. With the reason "No answer" the
// line is "No answer. The program keeps trying."; the same reason again returns early, while a
// different one replaces the old line. The exact text is remembered because std::erase finds it by
// equality.
void TReportServer::DatabaseUnreachable(const std::string& reason) {
  const std::string line = reason + ". The program keeps trying.";
  if (line == FDatabaseWaitLine) return;  // told already
  if (!FDatabaseWaitLine.empty()) std::erase(FInitializationErrors, FDatabaseWaitLine);
  FDatabaseWaitLine = line;
  // For a page that loads later, and at once for one that is there.
  AddInitializationError(line);
  RaiseError("Error on initialization", line);
}

void TReportServer::BootstrapReached() {
  try {
    // ConnectRemote has already shown its own message when it returns false, so nothing is added
    // here.
    if (FRemoteMode && !ConnectRemote()) return;
    ProbeCouchVersion();
    BootstrapScoringController();
    // The local server holds the shared databases and their views; a fresh
    // server has none of them yet.
    if (!FRemoteMode) {
      InstallObjectDatabaseDesigns(*FCouch);
      InstallReferenceDocuments(*FCouch);
    }

    // The reset has to come before the loads, which fill the same store.
    FDataStore.Reset();
    LoadConfigCommon();
    LoadConfigDoc();
    MoveMailPasswordToSettings();
    CreateAliasDocs();
    // Writes the configuration back while no scan folder is set, as on a first start. After a
    // failed read the flag is false and the stored document stays untouched.
    if (FDataStore.configDoc.folder_scan_path.empty() && FConfigWritable) SaveConfig();
    // A configuration that names no language shows the English texts.
    const std::string language = FDataStore.configDoc.language.empty() ? "en" : FDataStore.configDoc.language;
    FDataStore.languageDoc = ReadJsonObjectFile(TKnownFolders::DocumentsZQ() + "lang/" + language + ".json");
    const std::string dateFormat = TStr::GetDateFormat(false);
    const std::string timeFormat = TStr::GetTimeFormat();
    // Needs the configuration loaded above, since it takes the codes out of it.
    TakeSetupTargetsets();
    FJobStateMachine = std::make_unique<TJobStateMachine>(dateFormat, timeFormat);
    FDataStore.helpDocs = ReadJsonObjectFile(TKnownFolders::DocumentsZQ() + "lang/help_move.json");
    if (FWindowCommands) FWindowCommands->SetActiveMonitor(FDataStore.configDoc.active_monitor);
    if (!FRemoteMode) BootstrapDatabaseObjects();
    BootstrapJobsIndex();
    BootstrapTVICurves();
    BootstrapColorDocs();

    // The callback ignores its arguments and only announces the change.
    FDataStore.cdmJobsStats = TCDMJobsStats::Create(
        kJobsReportDB, [this](bool, const TJson&) { Broadcast(std::string(broadcast::kRefreshJobsStats)); },
        FOptions.mainLoop);
    LoadCurrentDoc();
    BootstrapWatch();
    BootstrapCurrentJob();
  } catch (const std::exception& e) {
    ShowMessage(std::string("Exception on initialization: ") + e.what());
  }
}

// Points FCouch at the workstation named in the INI. An address that does not answer also sets
// exit code 1 and starts the self-close timer; an exception only shows its text. Both return
// false, which stops BootstrapReached before it loads anything.
bool TReportServer::ConnectRemote() {
  try {
    FIsRunningRemote = ReadHostNameFromINI();
    // The port is set before the root URL is built and before it is read back into FCouchPort.
    TTaskSettings::SetRemotePort(TIniFiles::ReadRemotePort(FOptions.programIni));
    TTaskSettings::SetRemoteHost(FIsRunningRemote);
    const std::string root = TTaskSettings::RemoteRootUrl(FIsRunningRemote);
    FCouch->SetNewCredentials(root, "none", "none");
    FCouchPort = TTaskSettings::RemotePort();
    // An empty host is refused without a network check.
    if (FIsRunningRemote.empty() || !TApp::IsURLAvailable(root, FCouchPort, kRemoteCheckTimeout)) {
      ShowMessage("Remote host address is not available: " + FIsRunningRemote);
      FExitCode = 1;
      SelfCloseTimer();
      return false;
    }
    FTotalJobsCount = GetDocsCount(FRemoteJobsStore).value_or("");
    if (FTimerRecheckJobs) FTimerRecheckJobs->SetEnabled(true);
    return true;
  } catch (const std::exception& e) {
    ShowMessage(e.what());
    return false;
  }
}

// Only a missing document gives defaults. Another error passes through to BootstrapReached and
// ends the start-up, unlike in LoadConfigDoc, which catches it.
void TReportServer::LoadConfigCommon() {
  try {
    FromJson(FCouch->GetDocument(kCentralDB, "config-common"), FDataStore.configDocCommon);
  } catch (const ECouchError_NotFound&) {
    FDataStore.configDocCommon = {};
  }
}

// Works on a local copy that starts from the defaults and publishes it at the end, so a failure
// halfway leaves no half-filled configuration in FDataStore.
void TReportServer::LoadConfigDoc() {
  TConfigReportDoc config = DefaultConfig();
  FDataStore.configDoc = config;
  FConfigWritable = true;
  try {
    if (!FRemoteMode) {
      try {
        FromJson(FCouch->GetDocument(kCentralDB, kConfigId), config);
      } catch (const ECouchError_NotFound&) {
        spdlog::info("No stored configuration: the defaults are used");
        // A new installation keeps its target sets where this version does:
        // there is nothing of an earlier version to move.
        config.upgraded_targetsets_moved = true;
      }
    } else {
      const std::string path = RemoteConfigPath();
      std::error_code error;
      // The error_code form does not throw: a path that cannot be examined counts as missing, and
      // the defaults are used.
      if (std::filesystem::exists(path, error)) {
        try {
          const TJson stored = TJson::parse(TStr::ReadUnicodeSafe(path));
          // Thrown to the catch just below, so that a valid JSON array is treated like unparsable
          // text.
          if (!stored.is_object()) throw EGeneralError("no JSON object");
          FromJson(stored, config);
        } catch (const std::exception& e) {
          // Kept aside for the user; the defaults go on in its place.
          config = DefaultConfig();
          // The same error_code tells further down whether the rename worked.
          std::filesystem::rename(path, path + ".bad", error);
          const std::string line = "The configuration file " + path + " cannot be read (" + e.what() +
                                   "); it was renamed to " + path + ".bad and the defaults are used";
          spdlog::error("{}", line);
          AddInitializationError(line);
          // The unreadable file is then still in its place, and a save by the start-up would
          // overwrite it.
          if (error) FConfigWritable = false;
        }
      }
      // In remote mode the INI has the last word on the language, whatever the file says;
      // SetLanguage writes it there.
      config.language = ReadIniFromConfig("App", "Language", "en");
    }
    // Members the stored document lacks take their defaults.
    FDataStore.configDoc = FromJson<TConfigReportDoc>(ToJson(config));
  } catch (const std::exception& e) {
    spdlog::error("The configuration cannot be read; the defaults are used: {}", e.what());
    FDataStore.configDoc = DefaultConfig();
    // The stored document may be intact although it could not be read now, so the defaults must
    // not be saved over it.
    FConfigWritable = false;
  }
}

// Creates the two documents empty when they are missing and leaves existing ones alone.
void TReportServer::CreateAliasDocs() {
  for (const char* id : {"aliases", "aliases_ext"}) {
    if (FCouch->IsDocumentAvailable(kCentralDB, id)) continue;
    TJson doc = {{"_id", id}};
    FCouch->SaveDocument(kCentralDB, doc);
  }
}

// Does not test FConfigWritable itself; callers in the start-up do so first.
void TReportServer::SaveConfig() {
  TJson doc = ToJson(FDataStore.configDoc);
  if (FRemoteMode) {
    // Remote mode keeps its configuration in the local file, never on the
    // other workstation.
    WritePrivateFile(RemoteConfigPath(), WriteJson(doc));
  } else {
    // CouchDB refuses an update that carries an old revision, so the new one is kept for the next
    // save.
    FDataStore.configDoc._rev = FCouch->SaveDocumentRev(kCentralDB, doc);
  }
}

// Hands the codes over once: they go to FDataStore.setupTargetsets, and the emptied list is saved.
// With an unwritable configuration the stored list remains as it was.
void TReportServer::TakeSetupTargetsets() {
  auto& codes = FDataStore.configDoc.setup_targetsets;
  // Returns before the array is replaced, so codes taken earlier and still waiting are not lost.
  if (codes.empty()) return;
  FDataStore.setupTargetsets = TJson::array();
  for (const auto& code : codes) FDataStore.setupTargetsets.push_back(code);
  codes.clear();
  if (FConfigWritable) SaveConfig();
}

void TReportServer::LoadCurrentDoc() {
  auto& current = FDataStore.currentDoc;
  try {
    FromJson(FCouch->GetDocument(kCentralDB, "current-report"), current);
  } catch (const ECouchError_NotFound&) {
    current = {};
    current.sources_status = TJson::object();
    TJson doc = ToJson(current);
    FCouch->SaveDocument(kCentralDB, doc);
    // Reads the new document back so that the held copy carries the revision the server gave it.
    FromJson(FCouch->GetDocument(kCentralDB, "current-report"), current);
  }
  // Null, an array or another non-object becomes {}, so later code can rely on an object.
  if (!current.sources_status.is_object() || current.sources_status.empty())
    current.sources_status = TJson::object();
}

}  // namespace vel
