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
#include <map>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/Json.h"
#include "documents/ScoringDoc.h"
#include "shell/commands/ErrorChannel.h"
#include "shell/host/HostServer.h"
#include "shell/intake/ScanFile.h"
#include "shell/intake/ScanLedger.h"
#include "shell/intake/ScanSightings.h"
#include "shell/intake/SourcesStatusWriter.h"
#include "shell/service/CurrentJobStorage.h"
#include "shell/service/JobsIndex.h"
#include "shell/service/PageEvents.h"
#include "shell/service/ReportDataStore.h"
#include "tasks/JobStateMachine.h"
#include "tasks/MainLoop.h"
#include "tasks/SyncMaster.h"
#include "tasks/TaskControl.h"

// The jobs family: the jobs list, the scoring controller, the current job.
#include "shell/service/CurrentJob.h"
#include "shell/service/JobsIndex.h"
#include "shell/service/ScoringController.h"

namespace vel {

class IFileDialogs;
class IScoringController;
class ITargetsetsController;
class TLoopTimer;
class TObjectReloads;
class TDatabaseWait;
class TParallelBase;
class TReportHotFolder;
class TTargetsetDialogs;
class TWindowCommands;
enum class TTargetsetCallbackType : int;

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
  // The program runs the CTP export schedule from the end of start-up
  // (StartCtpSchedule); a service made for one piece of work does not.
  bool runCtpSchedule = false;
};

class IFileDialogs;
class TParallelBase;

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
  // The program's start-up: the local database server is reached (or
  // started) on a thread of its own while the main loop runs; until it
  // answers, the page shows why and the attempt is repeated; then the rest of
  // Bootstrap runs on the main loop. Remote mode runs Bootstrap at once.
  void BootstrapWhenReachable();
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

  // The update sequence of the database `db` as text; nothing when it cannot
  // be read (a failed read is no count).
  std::optional<std::string> GetDocsCount(const std::string& db);
  // Reads the other workstation's update sequence of the jobs index off the
  // main loop; when it changed since the last check, reloads the jobs list and
  // statistics. A workstation that stops answering is reported once; when it
  // answers again, the jobs list, the statistics and the open job are loaded
  // again and "database:available" is broadcast.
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
  // The language document's text for an English text; the English text
  // itself when the document has none (or an empty one).
  std::string LanguageText(const std::string& english) const;
  // The same, but "" when the document has none.
  std::string LanguageTextOrEmpty(const std::string& english) const;
  // Bootstrap's remote check; false when Bootstrap ends.
  bool ConnectRemote();
  // Bootstrap from the point where the database server answers.
  void BootstrapReached();
  // BootstrapWhenReachable: a failed attempt to reach the server.
  void DatabaseUnreachable(const std::string& reason);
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
  // Reaching the database at start-up, and the start-up error line it shows.
  std::unique_ptr<TDatabaseWait> FDatabaseWait;
  std::string FDatabaseWaitLine;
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
  bool FRecheckRunning = false;
  bool FRemoteUnanswered = false;
  void CallbackRecheck(const std::optional<std::string>& count, const std::string& failure);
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
  // The jobs list (its deletions too) and loading it again.
  TJobsIndex& JobsIndex() { return *FJobsIndex; }
  std::string GetJobs() const;
  void ReloadJobs();
  // The scoring controller of the current job; set from Bootstrap on.
  IScoringControllerPtr ScoringController() const { return FScoringController; }
  // The current job as the last load stored it.
  const TReportCurrentJobStorage& CurrentJobStorage() const { return FStorage; }
  TCurrentJob& CurrentJob() { return *FCurrentJob; }

  // Makes the job of the jobs index named jobName the current job. Results
  // of loads started before the last one are dropped.
  void LoadJob(const std::string& jobName);
  // Stores a current-job load result; throws EGeneralError ("Cannot parse
  // ... doc: ") and keeps the stored job when a part cannot be mapped.
  void StoreJobData(const TJson& returnedJson);
  // Switches the current job to the scoring sheet scoringName of the data
  // store and rescores its sheets; "Error switching score" on failure.
  void SetScoring(const std::string& scoringId, const std::string& scoringName);
  void CancelRemoteJobLoading();
  // Loads the current job again and tells the page "job:refreshed".
  void RefreshJob();
  // Copies job jobName from the remote sources of the configuration into a
  // local database of the same name, kept up to date by replication.
  void TriggerRemoteJobFetch(const std::string& jobName);
  // The measurements list task's message: refills the job state machine.
  void CallbackMeasurementsList(const TTaskMessage& msg);

  // Views of the current job.
  std::string GetCurrentJob();
  std::string GetAllSides();
  std::string GetAllMeasurements();
  TJson BuildUnitsList(const std::string& side) const;
  // The report file name of a sheet (> 0) or of the production report;
  // throws for a sheet the job state machine does not know.
  std::string BuildReportFileName(int sheetNumber);
  std::string GetJobIndexDoc() const;
  std::string GetCurrentJobName() const { return FCurrentJobName; }
  // The newest sheet's measurement info; {} when there is none or on any
  // failure.
  std::string GetLastScanParams();
  std::string GetLanguage() const;
  std::string GetHelpPage(const std::string& currentPage) const;

  // Report data read from the current job's database.
  std::string GetReportDoc();
  std::string GetSheetReport(int number);
  std::string GetSheetScoring(int number);
  std::string GetReportsWithScoringSheet(const std::string& sheetId);
  std::string GetDotgainAverages(int number);
  // Minutes of make-ready and production (-1 when unknown), and the last
  // measurement's date and time.
  std::int64_t GetMakeReadyTime();
  std::int64_t GetProductionTime();
  std::string GetLastMeasurementTime() const;

 private:
  struct TJobsPage;
  // A task of this family whose messages must not outlive the service.
  std::shared_ptr<TTaskControl> StartJobTask(std::shared_ptr<TParallelBase> worker, const std::string& name,
                                             TTaskMessageHandler handler);
  void CallbackLoadCurrentJob(std::uint64_t generation, const TTaskMessage& msg);
  void CallbackRefreshJob(std::uint64_t generation, const TTaskMessage& msg);
  // Stores the job a load or refresh task answered; false when the answer
  // belongs to an earlier load (`what` names it in the log) or the load failed.
  bool StoreLoadedJob(std::uint64_t generation, const TTaskMessage& msg, const char* what);
  // A failed load: the page error, and a start-up error on the first load.
  void JobLoadFailed(const std::string& content);
  void UpdateCurrentReport();
  // The sheet list of jobName; for a load (not a refresh) its answer then
  // starts the scoring reload of scoringDB.
  void StartMeasurementsList(std::uint64_t generation, const std::string& jobName, bool refresh,
                             const std::string& scoringDB = {});
  std::string CurrentJobDB() const { return FStorage.indexDoc.db_name; }

  std::shared_ptr<IPageEvents> FJobsPage;
  std::unique_ptr<TJobsIndex> FJobsIndex;
  std::shared_ptr<TScoringController> FScoringController;
  std::unique_ptr<TCurrentJob> FCurrentJob;
  // Each load of the current job; only the last one's results are stored.
  std::uint64_t FJobLoadGeneration = 0;
  std::vector<std::shared_ptr<TTaskControl>> FJobTasks;
  std::shared_ptr<bool> FJobsAlive;

  void ConstructJobs();
  void DestroyJobs();
  // Bootstrap: the scoring controller, the jobs list, the start-up job load.
  void BootstrapScoringController();
  void BootstrapJobsIndex();
  void BootstrapCurrentJob();

  // ---- Object families, reference documents, small commands, data upgrade
  // (ReportObjects*.cpp) ----
 public:
  // Object families and reference documents (ReportObjects.cpp).
  // Loads every object family in the background (local mode); the page hears
  // "initialized" once they are in memory.
  void InitializeDatabaseObjects();
  std::string GetConfigDoc() const;
  // Reads "config-report" again into the configuration record.
  void ReloadConfigDoc();
  // A document of the central or the spot database as JSON text; a missing
  // document raises.
  std::string GetAnyConfigDoc(const std::string& docId);
  std::string GetSpotDoc(const std::string& docId);
  // A family as JSON text, "{}" before it was loaded.
  std::string GetAutoMatch() const;
  std::string GetPresses() const;
  std::string GetScoring() const;
  std::string GetTargetsets() const;
  // "_new": a new press's template; otherwise the loaded press of that key.
  // Raises for a press that is not loaded.
  std::string GetPress(const std::string& name) const;
  static TJson InitializeNewPress();
  // Raises while the colours are not loaded.
  std::string GetStandardColors() const;
  // Saves the target set into the target-set database; a new one (no id) is
  // named "targetset_" + its name and gets the standard ink targets. Answers
  // the target set's name.
  std::string SaveTargetset(const std::string& rawDoc);
  void ImportData(const std::string& what, const std::string& custom);
  // Change the saved job filters of the configuration and save it; the
  // configuration as JSON text (the one before the change when saving fails).
  std::string SaveJobFilter(const std::string& filterName, const std::string& filterData);
  std::string DeleteJobFilter(const std::string& filterName);
  // Installs the target sets chosen at set-up, once, in the background.
  bool CheckNeededTargetsetSetup();

  // Tone value curves (ReportCurves.cpp).
  // The stored curve documents; missing or outdated ones are replaced by the
  // built-in copies.
  void InitializeTVICurves();
  // The curves of the printing standard of a target set or spot target set.
  std::string GetTVICurves(const std::string& targetsetId) const;

  // Remote checks and small commands (ReportChecks.cpp).
  // [running, running] of the two pull replications of the jobs index.
  std::string RecheckJobSyncStatus();
  // The document count of a job's database, found through its index entry.
  int GetNumberOfDocsInDB(const std::string& dbName);
  int GetRemoteNumberOfDocsExpected() const { return FNumberOfDocsExpected; }
  void StartCentralSync() {}
  // The default printer's name; empty when there is none.
  static std::string GetActivePrinter();
  // Shows the folder picker; answer gets the chosen folder, "" when
  // cancelled or when there is no picker (then with a page error).
  void BrowseForConfigFolder(const std::string& initialPath, std::function<void(const std::string&)> answer);
  // The main window's outer size.
  void SetWidth(int w, int h);
  bool GetPermissionForAdmin() const { return true; }
  // The dialogs and window the commands above use; none: headless.
  void SetFolderPicker(IFileDialogs* dialogs) { FFolderPicker = dialogs; }
  void SetWindowSizer(std::function<void(int w, int h)> sizer) { FWindowSizer = std::move(sizer); }
  // Scores a sheet under every scoring sheet, then the job's overall score.
  void SaveScoring(const std::string& dbName, int number, const std::string& timestamp, const std::string& side,
                   double midtoneSpread, const TJson& inktargets, const TJson& scoringDoc,
                   const std::string& scoringSheet, const TJson& statusDoc, const TJson& targetsetDoc,
                   const std::string& workingFolder);
  void RecalculateJobIndexScore(const std::string& dbName, const std::string& scoringSheet, const TJson& statusDoc,
                                const TJson& targetsetDoc, bool forceReload);

  // The data upgrade (ReportUpgrades.cpp).
  // Starts the upgrade steps the configuration marks as not done; true when
  // a task was started (never while one runs).
  bool RunUpgrades(const TJson& configDoc);
  // RunUpgrades with the configuration in memory; false in remote mode.
  bool PerformV3Upgrade();

 private:
  using TObjectTaskParams = std::vector<std::pair<std::string, TTaskValue>>;
  // Starts a task (on the pool, or on a thread of its own) whose parsed
  // status messages reach the handler on the main loop; the service ends it
  // when it goes.
  std::shared_ptr<TTaskControl> StartObjectTask(std::shared_ptr<TParallelBase> worker,
                                                const TObjectTaskParams& params,
                                                std::function<void(const TJson& status)> handler,
                                                bool ownThread = false);
  void CallbackInitializeDatabaseObjects(const TJson& status);
  void CallbackSetupTargetsets(const TJson& status);
  void CallbackUpgrade(const TJson& status);
  std::string ChangeJobFilters(const std::function<void(TJson& filters)>& change, const char* errorTitle);

  std::vector<std::shared_ptr<TTaskControl>> FObjectTasks;
  bool FSetupRunning = false;
  // The start-up loading of the object families has ended (local mode); a
  // set-up asked for before waits for it.
  bool FObjectLoadEnded = false;
  bool FSetupWaitsForObjects = false;
  bool FUpgradeRunning = false;
  IFileDialogs* FFolderPicker = nullptr;
  std::function<void(int w, int h)> FWindowSizer;

  void ConstructObjects();
  void DestroyObjects();
  // Bootstrap: the object databases' documents, the tone value curves.
  void BootstrapDatabaseObjects();
  void BootstrapTVICurves();

  // ---- Target sets and object reloads (ReportTargetsets*.cpp) ----
 public:
  // The target-set controller: its own client of the local database, also
  // in remote mode.
  ITargetsetsController& TargetsetsController() const;
  // The file dialogs of the target-set commands (the main window's);
  // nullptr: none, a dialog then cannot open.
  void SetTargetsetFileDialogs(std::shared_ptr<IFileDialogs> dialogs);
  // Reloads one object family of the data store ("targetsets",
  // "spot_targetsets", "presses", "scoring", "automatch", ...) and
  // broadcasts "loaded:" + objectType.
  void ReloadObjects(const std::string& objectType);
  // The controller's notifications.
  void CallbackTargetsets(TTargetsetCallbackType messageId, const TJson& payload);
  // rawJson {"source", "target"}: copies a target set in a task.
  void CloneTargetset(const std::string& rawJson);
  // The import dialog; the chosen files are imported in a task.
  void ImportTargetset(const std::string& overTargetset);
  // "targetsets" or "scoring": the import waiting for confirmation as JSON.
  std::string GetPendingImport(const std::string& what) const;
  // Deletes a document of the central database, then reloads a family.
  void DeleteConfigObject(const std::string& docId, const std::string& docRev, const std::string& reloadWhat);
  // colorDocs := every document of the colour database by id.
  void LoadColorDocs();
  // The open dialog of a CGATS, CxF or JSON target-set file; a dialog that
  // cannot open becomes a page error.
  void PickTargetsetFileForImport();
  // The controller's export: `done` gets the written file's path or "";
  // a dialog that cannot open becomes a page error and `done` gets "".
  void ExportTargetset(const std::string& name, std::function<void(const std::string& path)> done);
 private:
  void RaiseDialogError(const std::string& message);
  std::shared_ptr<TTargetsetDialogs> FTargetsetDialogs;
  std::shared_ptr<ITargetsetsController> FTargetsetsController;
  std::shared_ptr<TObjectReloads> FObjectReloads;
  void ConstructTargetsets();
  void DestroyTargetsets();
  // Bootstrap: the colour documents.
  void BootstrapColorDocs();

  // ---- Hot-folder intake (ReportIntake*.cpp) ----
 public:
  // How long shut-down waits for an import in flight.
  static constexpr std::chrono::milliseconds kImportEndLimit = std::chrono::seconds(30);
  // While a backlog is imported, a job's report is rebuilt at most this
  // often; once it has drained, at once.
  static constexpr std::chrono::seconds kBacklogProductionInterval{120};
  // A rebuild that has not answered by then (its answer was dropped, or it
  // failed) no longer holds the next one back.
  static constexpr std::chrono::seconds kProductionAnswerLimit{120};
  // How long shut-down waits for the source folders' status to be stored.
  static constexpr std::chrono::milliseconds kSourcesStatusEndLimit = std::chrono::seconds(5);
  // The main window's hot-folder timer, whose handler is CheckForFiles;
  // nullptr: the watch is a flag of the service only (no window).
  void SetWatchTimer(TLoopTimer* timer);
  // Starts or stops the hot-folder poll; answers value.
  bool StartWatch(bool value);
  bool IsWatching() const;
  // True while a scan file is being imported.
  bool IsImporting() const { return FImporting; }
  // One poll of the source folders; nothing while the watch is off.
  void CheckForFiles();
  // The scoring module's "updated" result, passed on by the scoring
  // controller: a sheet's score (data "number" not 0) or the job's.
  void CallbackCDMScoring(bool isError, const TJson& data);
  // Stores a source folder's latest job and sheet in "current-report"; a
  // score of -1 leaves the stored one unchanged.
  void PersistSourcesStatus(const std::string& sourceFolder, const std::string& jobName, const TJson& jobScore,
                            const TJson& sheetScore, const std::string& color, const TJson& number);
  // The source folders' queues and latest imports as JSON text.
  std::string GetReportsQueue() const;
  void EnsureRecentImport(const std::string& folder);
  // The list entry of the newest job the intake created, as JSON text.
  std::string GetNewIndexDoc() const;
  void ProcessFreshlyCreateJobIndexDoc(const TJson& jsonIndex);
  // Lists a job the intake created and announces it ("created:job" or
  // "recreated:job") with its score; nothing when it is not pending.
  void AnnounceNewJob(const std::string& jobName, const TJson& total, const std::string& totalColor);
  // The scoring controller that rebuilds the report of a job that got a new
  // sheet (the jobs section's); nullptr: none is rebuilt.
  void SetIntakeScoringController(IScoringController* controller) { FIntakeScoring = controller; }

 private:
  void ConstructIntake();
  void DestroyIntake();
  // Bootstrap: the watch when the configuration starts it.
  void BootstrapWatch();
  // The configured source folders (without trailing "/") in the order 1, 2, 3.
  std::vector<std::string> SourceFolders() const;
  std::string AutoMatchOf(const std::string& folder) const;
  void PollFolder(const std::string& folder, std::chrono::system_clock::time_point now);
  // Frees the intake from a task that ended without its final answer.
  void CheckIntakeTask();
  void RunImportQueue();
  void CallbackFileScan(const std::string& fileName, const std::string& fileText);
  void CallbackCreateJob(const TJson& status);
  void CreateMeasurement(const std::string& db, const std::string& jobName, const std::string& filePath,
                         const std::string& scanType, const std::string& scan);
  void CallbackCreateMeasurement(const TJson& status);
  void StartIntakeTask(std::shared_ptr<TParallelBase> worker, const std::string& name,
                       const std::vector<std::pair<std::string, std::string>>& parameters,
                       void (TReportServer::*handler)(const TJson& status));
  // Moves the active file out of its source folder, its ledger entry
  // written first; a failure is raised with errorTitle. True when moved.
  bool MoveActiveFile(const std::string& targetFolder, const std::string& extension, const std::string& job,
                      int number, const std::string& errorTitle);
  // The active file to the problems folder (extension: the scan's type, else
  // the file's own).
  void MoveActiveToProblems(const std::string& scanType);
  // A file the ledger lists: only its move is retried.
  void RetryLedgerMove(const TScanLedgerEntry& entry);
  // A file refused unread (stayed empty or unreadable, too large): the
  // reason raised and logged, the file moved to the problems folder.
  void GiveUpFile(const std::string& path, const TScanFileIdentity& identity, const std::string& reason);
  // A task that failed because the database could not be reached: the file
  // stays in its folder for a later poll.
  void KeepForLater(const std::string& title, const TJson& status);
  // The intake task's last answer after shut-down waited for it.
  void HandleResultAtShutDown(const TJson& status);
  // Once an import ended: the next settled file of the last poll starts.
  void StartNextImport();
  void EndImport();
  // A job got a sheet: its production report is to be rebuilt (see
  // StartWantedProduction).
  void WantProduction(const std::string& db, const std::string& folder, const TJson& scoring);
  // Rebuilds one wanted report at a time: when none is being rebuilt and the
  // backlog has drained (no import running), or, while a backlog lasts, at
  // most every kBacklogProductionInterval.
  void StartWantedProduction();
  // The rebuild of db answered (its job score arrived).
  void ProductionEnded(const std::string& db);

  TLoopTimer* FTimerWatchFiles = nullptr;
  bool FWatchOn = false;
  std::unique_ptr<TScanLedger> FScanLedger;
  TScanSightings FScanSightings;
  std::optional<TScanFileIdentity> FActiveIdentity;
  std::string FActiveText;
  std::shared_ptr<TTaskControl> FIntakeTask;
  std::shared_ptr<TParallelBase> FIntakeWorker;
  void (TReportServer::*FIntakeHandler)(const TJson& status) = nullptr;
  int FIntakeTaskEndedPolls = 0;
  // The last import failed because the database could not be reached.
  bool FIntakeUnreachable = false;
  // Entries of the source folders that are no scan files to read, told once.
  std::set<std::string> FNotedEntries;
  // Pending new jobs (FNewSignaledJobs) that replaced an earlier job.
  std::set<std::string> FRecreatedJobs;
  // Source folders that could not be listed at the last poll.
  std::set<std::string> FUnlistedFolders;
  IScoringController* FIntakeScoring = nullptr;
  std::shared_ptr<TReportHotFolder> FHotFolder;
  // Production reports to rebuild, by job database: the scoring document
  // and source folder of the job's latest sheet.
  struct TWantedProduction {
    TJson scoring;
    std::string folder;
  };
  std::map<std::string, TWantedProduction> FWantedProduction;
  // The job database whose report is being rebuilt, and since when.
  std::string FProductionRunning;
  std::chrono::steady_clock::time_point FProductionStarted;
  std::unique_ptr<TSourcesStatusWriter> FSourcesStatus;

  // ---- Report printing (ReportPrint*.cpp) ----
 public:
  // Starts printing the current job's report (payload: JSON text).
  void PrintReports(const std::string& payload);
  // Asks the running print task to stop before its next page.
  void CancelPrint();
  // The installed printers' names.
  std::vector<std::string> GetPrinters() const;
  // Starts a test mail with the page's mail settings (JSON text: the report
  // configuration's "smtp_*" members, "to", and "password": a new log-in
  // password, empty for the stored one) and answers the mail state at once;
  // "testmail:done" follows when the server answered, refused or did not
  // answer in time. A new password is stored with the installation's
  // settings only once the server accepted it; it never reaches the
  // database, the page or the log. One test mail at a time.
  TJson SendTestMail(const std::string& payload);
  // The mail state for the settings page: {"password_stored" (whether a
  // log-in password is stored), "test": {"state" ("none", "sending", "done"
  // or "failed"), "answer" (the server's reply or the reason it failed),
  // "password_kept" (the test's new password was stored)}}.
  TJson GetMailState() const;
  // Removes the stored mail password from the settings file and the
  // settings in force; answers the mail state.
  TJson RemoveMailPassword();
 private:
  // Start-up: a mail password an earlier version kept in the configuration
  // document goes to the settings file and leaves the document.
  void MoveMailPasswordToSettings();
  void ConstructPrint();
  void DestroyPrint();
  struct TPrintParts;
  std::shared_ptr<TPrintParts> FPrint;

  // ---- CTP export and spot colours (ReportCtp*.cpp, ReportSpots*.cpp) ----
 public:
  // CTP export on demand: `input` is the page's selection (job database ->
  // measurement numbers) as JSON text.
  void ExportCTP(const std::string& input);
  // The inks of the last export, and the CTP results of the current job, as
  // JSON text ("{}" when unset).
  std::string GetCTPSaveStats() const;
  std::string GetCTPResults() const;
  // The export log grouped by press and target set, as JSON text.
  std::string GetCTPLogs();
  // Starts (isRecursive false) or goes on with (true) a scheduled cycle:
  // select the due entry, export it, select again until nothing is due.
  // runImmediately k >= 0 runs entry k now.
  void StartAutoCTP(bool isRecursive, int runImmediately);
  // True from a cycle's start until its end.
  bool AutoCTPCycleRunning() const { return FCtpCycleRunning; }
  // Runs the export schedule from the end of start-up (the objects are
  // loaded: the target sets give the screening), then every check interval
  // while no cycle runs. Local mode only, once per service, and only when
  // its options ask for it (the program does).
  void StartCtpSchedule();
  // How often the schedule is looked at (tests shorten it). Any thread.
  static void SetCtpScheduleInterval(std::chrono::milliseconds interval);
  static std::chrono::milliseconds CtpScheduleInterval();
  // Exports one due schedule entry of the cycle.
  void RunCTPExportFromSchedule(const std::string& targetset, const TJson& input, const TJson& autoConfig);

  // A new spot ink target for the spot target set named targetsetName, from
  // the spot template, with the tone value aims of one curve; not saved.
  std::string GetFreshSpot(const std::string& spotName, const std::string& channel, const std::string& tviCurve,
                           const std::string& allCurves, const std::string& targetsetName);
  // Saves a new spot target set; its name, or "" after a failure.
  std::string SaveSpotTargetset(const std::string& rawDoc);
  void DeleteSpot(const std::string& docId);
  struct TSpotImport {
    std::string targetsetId;
    double density1 = 0, density2 = 0, deltaE1 = 0, deltaE2 = 0;
    std::string tviCurve;
    bool overwrite = false;
    std::string densityFilter;
  };
  // Asks for a CxF file and imports its colours; `answered` runs once the
  // dialog was answered (the import goes on in the background).
  void ImportSpots(const TSpotImport& import, std::function<void()> answered);
  // Asks for a file and writes the spot target set's colours into it as
  // CxF3; `answered` as above.
  void ExportSpotsCXF(const std::string& targetsetName, std::function<void()> answered);
  // Saves an ink target with its display colour: spot inks to the spot
  // database, the others to the target-set database.
  void SaveInktarget(const std::string& rawDoc);
  // The file dialogs of the spot commands (none: the commands fail) and how
  // a written file is shown.
  void SetSpotsDesktop(std::shared_ptr<IFileDialogs> dialogs, std::function<void(const std::string& path)> revealFile) {
    FSpotDialogs = std::move(dialogs);
    FSpotRevealFile = std::move(revealFile);
  }

 private:
  using TCtpStatusHandler = std::function<void(const TJson& status)>;
  // Starts a task of this family (on the pool, or on a thread of its own);
  // its parsed status messages reach the handler on the main loop. Ended
  // tasks are forgotten; the others are ended with the service.
  void StartCtpSpotTask(std::shared_ptr<TParallelBase> worker,
                        const std::vector<std::pair<std::string, TTaskValue>>& params, TCtpStatusHandler handler,
                        bool ownThread = false);
  // The scheduled cycle's end: "ctpauto:2" after exports, else "ctpauto:3"
  // when the page waits for an answer.
  void EndAutoCTPCycle();
  void OnAutoCTPSelection(const TJson& status);

  std::vector<std::shared_ptr<TTaskControl>> FCtpSpotTasks;
  std::shared_ptr<IFileDialogs> FSpotDialogs;
  std::function<void(const std::string& path)> FSpotRevealFile;
  // The scheduled cycle: whether one runs, whether its end must be answered
  // with "ctpauto:3" even without exports, the jobs of the running export
  // and the entries (press, target set) exported in it.
  bool FCtpCycleRunning = false;
  bool FCtpCycleAnswer = false;
  int FCtpPendingJobs = 0;
  std::vector<std::pair<std::string, std::string>> FCtpCycleEntries;
  bool FCtpScheduleStarted = false;
  void ArmCtpScheduleCheck();
  // Dialog answers that come after the service's end are dropped.
  std::shared_ptr<int> FCtpSpotLifetime = std::make_shared<int>(0);

  void ConstructCtpAndSpots();
  void DestroyCtpAndSpots();

  // ---- Scoring sheets, configuration, presses, aliases, job archives
  // (ReportScoring*.cpp, ReportConfig*.cpp, ReportPresses*.cpp,
  // ReportJobArchive*.cpp) ----
 public:
  // Where the family's dialogs and the file manager are reached: the
  // platform's dialogs in the program, scripted ones in headless runs and
  // tests. Without dialogs a command that needs one raises its page error.
  void SetSettingsDesktop(std::shared_ptr<IFileDialogs> dialogs,
                          std::function<void(const std::string& path)> revealFile);

  // Scoring sheets ("scoring_" + name in the central database).
  // {"name", "rev"} as JSON text; "" after a failure (raised to the page).
  std::string SaveScoringDoc(const std::string& rawDoc);
  void CloneScoring(const std::string& rawJson);
  // Dialog commands: `done` runs once the command is over (also when the
  // dialog was cancelled or failed).
  void ExportScoring(const std::string& name, std::function<void()> done);
  void ImportScoring(std::function<void()> done);
  void ConfirmAction(const std::string& actionType, const std::string& payload);
  // Stores the parked import as "scoring_" + name + the first free number.
  void PerformImportScoring(const std::string& name);

  // Configuration and settings. SaveConfigDoc answers the new revision
  // ("" in remote mode), or nothing when it refused the configuration and
  // told the page why.
  std::optional<std::string> SaveConfigDoc(const std::string& rawDoc);
  void SaveConfigString(const std::string& fieldName, const std::string& fieldValue);
  void SaveAutoStartWatch(bool value);
  void SaveJobListSort(const std::string& field, int direction);
  std::string GetCurrentDoc();
  void CallbackCurrentDoc(const std::string& rawString);
  std::string GetPDFConfig();
  void SavePDFConfig(const std::string& rawDoc);
  void SetLanguage(const std::string& code);
  // The chosen path ("" when cancelled or failed) goes to `answer`.
  void BrowseForImageFile(const std::string& currentPath, std::function<void(const std::string&)> answer);
  void UploadLogoToCouch(const std::string& filePath);
  bool IsFolderScanPathEmpty() const { return FDataStore.configDoc.folder_scan_path.empty(); }

  // Presses, auto-match settings and aliases.
  std::string SavePress(const std::string& rawDoc);
  std::string SaveAutoMatch(const std::string& rawDoc);
  std::string SaveAliasDoc(const std::string& rawDoc) { return SaveAlias(rawDoc, "aliases"); }
  std::string SaveAliasExtDoc(const std::string& rawDoc) { return SaveAlias(rawDoc, "aliases_ext"); }
  std::string SaveTargetsetAliasDoc(const std::string& rawDoc) { return SaveAlias(rawDoc, "targetset_aliases"); }
  std::string GetAliasDoc() { return GetAlias("aliases"); }
  std::string GetAliasExtDoc() { return GetAlias("aliases_ext"); }
  std::string GetTargetsetAliasDoc() { return GetAlias("targetset_aliases"); }

  // Job archives, deletion, trend and the scan import queue.
  void DeleteJobs(const std::string& rawIds);
  void ExportJob(const std::string& jobName, std::function<void()> done);
  void ImportJob(std::function<void()> done);
  std::string GetJobsTrendData(bool calledFromCallback);
  void CallbackCDMJobsTrend(bool isError, const TJson& data);

 private:
  void ConstructSettings();
  void DestroySettings();
  // Raises the page error of a dialog that cannot be shown.
  void RaiseDialogError();
  // Starts a task on the pool; its messages reach handler on the main loop.
  void StartSettingsTask(std::shared_ptr<TParallelBase> worker,
                         const std::vector<std::pair<std::string, TTaskValue>>& params,
                         std::function<void(const std::string& text)> handler);
  // The root URL of the server that holds "current-report".
  std::string CurrentDocAddress() const;
  void ImportJobFile(const std::string& path);
  std::string SaveAlias(const std::string& rawDoc, const std::string& defaultId);
  std::string GetAlias(const std::string& id);

  std::shared_ptr<IFileDialogs> FSettingsDialogs;
  std::function<void(const std::string& path)> FRevealFile;
  std::unique_ptr<IPageEvents> FSettingsPage;
  // Ends the answers of tasks and dialogs that outlive the service.
  std::shared_ptr<bool> FSettingsAlive = std::make_shared<bool>(true);
  // The family's tasks that may still run; shut-down waits for them.
  std::vector<std::shared_ptr<TTaskControl>> FSettingsTasks;
};

}  // namespace vel
