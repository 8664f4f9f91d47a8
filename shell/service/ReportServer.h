#pragma once
// The command service: one object for the whole run that holds the program's
// state between native calls, answers the page's native functions and reacts
// to the results of background tasks. This is its core: the fields the
// command families share, construction, the start-up sequence Bootstrap,
// remote mode, the page's error channel and the jobs statistics.
//
// Every object a native function uses exists from the constructor on, so a
// Bootstrap that stopped early leaves a service whose natives raise their
// errors instead of touching missing objects. Main thread only.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Json.h"
#include "documents/ScoringDoc.h"
#include "shell/commands/ErrorChannel.h"
#include "shell/host/HostServer.h"
#include "shell/service/CurrentJobStorage.h"
#include "shell/service/ReportDataStore.h"
#include "tasks/JobStateMachine.h"
#include "tasks/MainLoop.h"
#include "tasks/SyncMaster.h"
#include "tasks/TaskControl.h"

namespace vel {

class TLoopTimer;
class TWindowCommands;

struct TReportServerOptions {
  // The INI file whose existence selects remote mode; empty: the one beside
  // the executable.
  std::string programIni;
  // Posts a message id into the page; unset: ids are dropped.
  std::function<void(const std::string& id)> broadcast;
  // Shows a start-up message to the user (not modal); unset: logged.
  std::function<void(const std::string& text)> showMessage;
  // Where background results are handled; nullptr: the default main loop.
  std::shared_ptr<IMainLoop> mainLoop;
};

class TReportServer : public THostServer {
 public:
  // The jobs index database of this workstation, and of a "QDMove" one.
  static constexpr const char* kJobsReportDB = "velmora-jobs-report";
  static constexpr const char* kCentralDB = "velmora-central";
  static constexpr const char* kConfigId = "config-report";
  // How long shut-down waits for the tasks the service started.
  static constexpr std::chrono::milliseconds kTaskEndLimit = std::chrono::seconds(5);
  // How long the other workstation has to answer at start-up.
  static constexpr int kRemoteCheckTimeout = 2500;

  // Does no database work beyond the host server's.
  explicit TReportServer(TReportServerOptions options = {});
  // Ends every task the service started (up to kTaskEndLimit), then the host
  // server's.
  ~TReportServer() override;

  // The start-up sequence; runs once, never raises. Messages go to the user;
  // a remote workstation that does not answer closes the main window.
  void Bootstrap();
  // The timer that rechecks the replicated jobs in remote mode.
  void SetRecheckTimer(TLoopTimer* timer) { FTimerRecheckJobs = timer; }

  // The page's error channel.
  void RaiseError(const std::string& errorTitle, const std::string& errorContent);
  std::string GetLastError() const { return FErrors.GetLastError(); }
  // Raises the collected start-up errors as one error, once.
  void GetInitErrors();
  void AddInitializationError(const std::string& line) { FInitializationErrors.push_back(line); }
  TErrorChannel& Errors() { return FErrors; }

  // The INI readers (see TIniFiles).
  std::string ReadHostNameFromINI() const;
  std::string ReadRemoteAppTypeFromINI() const;
  std::string ReadIniFromConfig(const std::string& section, const std::string& entry,
                                const std::string& defaultValue) const;

  // The update sequence of the database `db` as text; "0" on any failure.
  std::string GetDocsCount(const std::string& db);
  // Reloads the jobs list and statistics when the jobs index changed since
  // the last check.
  void RecheckReplicatedJobs();
  // The jobs statistics as JSON text, and asking for them again.
  std::string GetJobsStats();
  void ReloadJobsStats();

  const std::string& RootURL() const { return FRootURL; }
  const std::string& PrintURL() const { return FPrintURL; }
  const std::string& IsRunningRemote() const { return FIsRunningRemote; }
  const std::string& RemoteJobsStore() const { return FRemoteJobsStore; }
  // True when the INI file beside the program selected remote mode.
  bool RemoteMode() const { return FRemoteMode; }
  // The program's exit code: 1 after a failed remote check.
  int ExitCode() const { return FExitCode; }
  const TReportDataStore& DataStore() const { return FDataStore; }
  // The service's copy of "config-report"; the monitor store replaces it
  // with each saved document.
  TConfigReportDoc& ConfigDoc() { return FDataStore.configDoc; }
  // The current job's database name, "" when no job is open.
  std::string CurrentJobDatabase() const { return FStorage.indexDoc.db_name; }

  // The desktop commands of the main window; nullptr without a window.
  void SetWindowCommands(TWindowCommands* commands) { FWindowCommands = commands; }
  TWindowCommands* WindowCommands() const { return FWindowCommands; }
  // Places the main window on the configured monitor (after a display change).
  void RepositionWindowOnMonitor();

 private:
  void Broadcast(const std::string& id);
  void ShowMessage(const std::string& text);
  // Bootstrap's remote check; false when Bootstrap ends.
  bool ConnectRemote();
  void LoadConfigCommon();
  void LoadConfigDoc();
  void CreateAliasDocs();
  void SaveConfig();
  void LoadLanguageAndHelp();
  void TakeSetupTargetsets();
  void LoadCurrentDoc();
  std::string RemoteConfigPath() const;

  TReportServerOptions FOptions;
  bool FRemoteMode = false;
  int FExitCode = 0;
  TLoopTimer* FTimerRecheckJobs = nullptr;
  TWindowCommands* FWindowCommands = nullptr;
  TErrorChannel FErrors;
  // False when the stored configuration exists but could not be read: it is
  // then never saved over.
  bool FConfigWritable = true;

  std::string FRemoteJobsStore;
  TReportDataStore FDataStore;
  TReportCurrentJobStorage FStorage;
  std::unique_ptr<TJobStateMachine> FJobStateMachine;
  std::vector<std::string> FInitializationErrors;
  std::string FRootURL;
  std::string FPrintURL;
  bool FInitialJobLoad = false;
  TJson FIndexDocFreshlyCreated = TJson::object();
  bool FCalculatingReports = false;
  std::string FJobPendingForRetrieval;
  std::string FCurrentResponseRevision;
  std::string FTotalJobsCount;
  int FNumberOfDocsExpected = 0;
  std::unique_ptr<TSyncMaster> FSyncMaster;
  std::string FIsRunningRemote;
  bool FJobRecreated = false;
  TJson FRecentImports;
  std::string FActiveImport;
  std::string FActiveAutoMatch;
  bool FImporting = false;
  TJson FNewSignaledJobs;
  TJson FImportedTargetset;
  TScoringDoc FImportedScoring;
  int FTotalAutoCTPJobs = 0;
  bool FRunningSomeCTPExport = false;
  ICouchDataModulePtr cdmJobsTrend;
  std::string FCurrentJobName;
  std::shared_ptr<TTaskControl> taskPrintJob;

  // The command families. Each family keeps its methods and fields in its
  // own section and its code in its own file; the constructor calls every
  // Construct hook last, the destructor every Destroy hook first.

  // ---- Jobs list, scoring controller, current job, its views and report
  // getters (ReportJobs*.cpp) ----
 public:
 private:
  void ConstructJobs();
  void DestroyJobs();
  // Bootstrap: the scoring controller, the jobs list, the start-up job load.
  void BootstrapScoringController();
  void BootstrapJobsIndex();
  void BootstrapCurrentJob();

  // ---- Object families, reference documents, small commands, data upgrade
  // (ReportObjects*.cpp) ----
 public:
 private:
  void ConstructObjects();
  void DestroyObjects();
  // Bootstrap: the object databases' documents, the tone value curves.
  void BootstrapDatabaseObjects();
  void BootstrapTVICurves();

  // ---- Target sets and object reloads (ReportTargetsets*.cpp) ----
 public:
 private:
  void ConstructTargetsets();
  void DestroyTargetsets();
  // Bootstrap: the colour documents.
  void BootstrapColorDocs();

  // ---- Hot-folder intake (ReportIntake*.cpp) ----
 public:
 private:
  void ConstructIntake();
  void DestroyIntake();
  // Bootstrap: the watch when the configuration starts it.
  void BootstrapWatch();

  // ---- Report printing (ReportPrint*.cpp) ----
 public:
 private:
  void ConstructPrint();
  void DestroyPrint();

  // ---- CTP export and spot colours (ReportCtp*.cpp, ReportSpots*.cpp) ----
 public:
 private:
  void ConstructCtpAndSpots();
  void DestroyCtpAndSpots();

  // ---- Scoring sheets, configuration, presses, aliases, job archives
  // (ReportScoring*.cpp, ReportConfig*.cpp, ReportPresses*.cpp,
  // ReportJobArchive*.cpp) ----
 public:
 private:
  void ConstructSettings();
  void DestroySettings();
};

}  // namespace vel
