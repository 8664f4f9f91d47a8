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
  // The language document's text for an English text (itself when none).
  std::string SpotText(const std::string& english) const;
  // Stand-in for the target-set family's reload of the spot target sets.
  void ReloadSpotTargetsets();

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
  // Dialog answers that come after the service's end are dropped.
  std::shared_ptr<int> FCtpSpotLifetime = std::make_shared<int>(0);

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
