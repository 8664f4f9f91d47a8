// The command service: hot-folder intake. The poll lists the source folders,
// takes one settled scan file at a time through the job creation and the
// measurement creation tasks and moves it to the incoming folder (or, when
// it cannot be used, to the problems folder).
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "colour/MeasurementSteps.h"
#include "common/KnownFolders.h"
#include "common/Settings.h"
#include "common/Str.h"
#include "documents/JsonMapping.h"
#include "shell/WorkFolders.h"
#include "shell/host/LoopTimer.h"
#include "shell/intake/ReportHotFolder.h"
#include "shell/service/ReportServer.h"
#include "shell/service/ScoringController.h"
#include "tasks/ParallelCreateJob.h"
#include "tasks/ParallelCreateMeasurement.h"

namespace vel {

namespace {

namespace fs = std::filesystem;

// Folder strings are compared and used as keys, so each one passes through here first: "/scans//"
// becomes "/scans". The size check leaves a bare "/" as it is instead of turning it into an empty
// path.
std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// Keeps the dot and lowers the case, so "A.XML" gives ".xml". The lambda takes an unsigned char
// because tolower is undefined for negative char values, which bytes outside ASCII can be.
std::string LowerExtension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  return ext;
}

// A status member as text: strings as they are, anything else as JSON.
std::string Text(const TJson& status, const char* key) {
  // A missing member and a null one both give an empty string, which callers test with empty(). A
  // number such as 12 comes back as "12".
  const auto it = status.find(key);
  if (it == status.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : WriteJson(*it);
}

// Unlike LowerExtension, drops the dot and keeps the case: "scan.XML" gives "XML". The result
// serves as the extension argument of a move, not for comparing.
std::string Extension(const std::string& path) {
  std::string extension = fs::path(path).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  return extension;
}

std::string ProblemsFolder() { return WithoutTrailingSlash(TWorkFolders::Problems(TKnownFolders::AppData())); }
std::string IncomingFolder() { return WithoutTrailingSlash(TWorkFolders::Incoming(TKnownFolders::AppData())); }

}  // namespace

// Has to run before the first poll, because PollFolder and the import steps use the ledger without
// a null check.
void TReportServer::ConstructIntake() {
  // The name is appended without a separator, so AppData() has to end with one.
  FScanLedger = std::make_unique<TScanLedger>(TKnownFolders::AppData() + "intake-ledger.json");
  FScanSightings.SetEmptyLimit(std::chrono::seconds(TSettings::Get()->emptyScanLimitSeconds));
  // Created for completeness; the intake runs on the poll alone.
  FHotFolder = std::make_shared<TReportHotFolder>();
  // The callback holds a bare this and writes into FDataStore, which is why DestroyIntake finishes
  // and resets the writer while the server still exists.
  FSourcesStatus = std::make_unique<TSourcesStatusWriter>(kCentralDB, FOptions.mainLoop, [this](const TJson& stored) {
    // The document's new revision and status, so that a later save of it
    // by the service does not conflict.
    FDataStore.currentDoc._rev = stored.value("_rev", FDataStore.currentDoc._rev);
    // The two defaults differ on purpose of the data: without "_rev" the known revision is kept,
    // while a missing "sources_status" empties the one in memory.
    FDataStore.currentDoc.sources_status = stored.value("sources_status", TJson::object());
  });
}

// Ends the running import in a fixed order: wait for the task, cut off its messages, handle its
// last status directly, then drop task and worker. The status writer is finished last. With no
// task there is no import to settle and only the writer and the hot folder are released.
void TReportServer::DestroyIntake() {
  if (FIntakeTask) {
    const bool ended = FIntakeTask->WaitFor(kImportEndLimit);
    if (!ended)
      spdlog::warn("The import of {} did not end within {} s", FActiveImport, kImportEndLimit.count() / 1000);
    // From here no answer of the task reaches its handler; the last one is
    // handled here, so that a finished import is recorded and moved and
    // never imported again.
    FIntakeTask->Terminate(std::chrono::milliseconds(0));
    // A task that overran the limit has no final status to rely on. Nothing is recorded for its
    // file, which stays in the source folder.
    if (ended && FIntakeWorker) {
      try {
        HandleResultAtShutDown(FIntakeWorker->CurrentStatus());
      } catch (const std::exception& e) {
        // Logged and swallowed so that the remaining members are still released in order.
        spdlog::error("The import of {} was not finished at shut-down: {}", FActiveImport, e.what());
      }
    }
    FIntakeTask.reset();
    FIntakeWorker.reset();
  }
  if (FSourcesStatus) FSourcesStatus->Finish(kSourcesStatusEndLimit);
  FSourcesStatus.reset();
  FHotFolder.reset();
}

void TReportServer::BootstrapWatch() {
  if (FDataStore.configDoc.startup_watch) StartWatch(true);
}

// The timer may arrive after StartWatch was called. FWatchOn holds the wish until then and is
// applied here; a null timer is accepted and leaves the flag alone.
void TReportServer::SetWatchTimer(TLoopTimer* timer) {
  FTimerWatchFiles = timer;
  if (FTimerWatchFiles) FTimerWatchFiles->SetEnabled(FWatchOn);
}

// Returns the requested value, not the timer's resulting state; IsWatching tells the latter.
bool TReportServer::StartWatch(bool value) {
  FWatchOn = value;
  if (FTimerWatchFiles) FTimerWatchFiles->SetEnabled(value);
  return value;
}

// Once a timer is set its own state decides; FWatchOn answers just for the time before.
bool TReportServer::IsWatching() const { return FTimerWatchFiles ? FTimerWatchFiles->Enabled() : FWatchOn; }

// The order of the result matters: PollFolder and StartNextImport go through it front to back, so
// a ready file of source 1 is taken before one of source 2. Unset folders are left out.
std::vector<std::string> TReportServer::SourceFolders() const {
  std::vector<std::string> folders;
  const auto& config = FDataStore.configDoc;
  for (const std::string* folder : {&config.folder_source_1, &config.folder_source_2, &config.folder_source_3})
    if (!folder->empty()) folders.push_back(WithoutTrailingSlash(*folder));
  return folders;
}

// Expects a folder already trimmed as by SourceFolders. When two sources name the same folder the
// later one wins: with "/scans" as source 1 and "/scans/" as source 3, the setting of source 3 is
// returned. No match gives an empty string.
std::string TReportServer::AutoMatchOf(const std::string& folder) const {
  const auto& config = FDataStore.configDoc;
  std::string autoMatch;
  const std::pair<const std::string*, const std::string*> sources[] = {
      {&config.folder_source_1, &config.automatch_source_1},
      {&config.folder_source_2, &config.automatch_source_2},
      {&config.folder_source_3, &config.automatch_source_3}};
  for (const auto& [source, setting] : sources)
    if (!source->empty() && WithoutTrailingSlash(*source) == folder) autoMatch = *setting;
  return autoMatch;
}

// An entry holds "queue" and, after a stored sheet, "job" and "number". An existing entry is not
// touched, so the last job and number survive the next polls.
void TReportServer::EnsureRecentImport(const std::string& folder) {
  if (!FRecentImports.is_object()) FRecentImports = TJson::object();
  if (!FRecentImports.contains(folder)) FRecentImports[folder] = {{"queue", TJson::array()}};
}

std::string TReportServer::GetReportsQueue() const {
  return FRecentImports.is_null() ? "{}" : WriteJson(FRecentImports);
}

// One poll. A task that ended without an answer is cleared first, so its slot can be filled in
// this same round. BeginPoll and EndPoll enclose the scan of all source folders together. The
// queue is broadcast once it is rebuilt, then the chosen file is started, and a report rebuild
// comes last because its pacing depends on whether an import is active.
void TReportServer::CheckForFiles() {
  if (!IsWatching()) return;
  CheckIntakeTask();
  const auto now = TClock::Current();
  FScanSightings.BeginPoll();
  for (const std::string& folder : SourceFolders()) PollFolder(folder, now);
  FScanSightings.EndPoll();
  Broadcast("reports:queue");
  RunImportQueue();
  StartWantedProduction();
}

// Rebuilds the folder's queue and sorts out each entry: not a regular file, already active,
// already in the ledger, too large, given up, or ready. At most one ready file takes the active
// slot; reading it is left to RunImportQueue.
void TReportServer::PollFolder(const std::string& folder, std::chrono::system_clock::time_point now) {
  EnsureRecentImport(folder);
  TJson& queue = FRecentImports[folder]["queue"];
  // Started afresh at each poll, so files that have gone drop out. If the folder cannot be listed
  // the queue stays empty.
  queue = TJson::array();
  std::vector<std::string> names;
  std::error_code error;
  // The error_code overloads keep a vanished or forbidden folder from throwing out of the poll. An
  // error on a single entry goes into its own variable, so it does not end the listing.
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    std::error_code kindError;
    if (it->is_directory(kindError)) continue;
    const std::string name = it->path().filename().string();
    const std::string ext = LowerExtension(name);
    if (ext == ".xml" || ext == ".svf") names.push_back(name);
  }
  if (error) {
    // Said once, not at every poll.
    if (FUnlistedFolders.insert(folder).second)
      spdlog::warn("The source folder {} cannot be listed: {}", folder, error.message());
    return;
  }
  // A folder that can be listed again may be reported anew if it fails later.
  FUnlistedFolders.erase(folder);
  // In name order, whatever order the file system keeps.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    const std::string path = folder + "/" + name;
    const auto identity = TScanFileIdentity::Of(path);
    if (!identity) {
      // A symbolic link is not followed (its file may be anybody's) nor moved;
      // a pipe or device is never opened. Said once per entry.
      if (const std::string kind = TScanFileIdentity::NotRegularReason(path);
          !kind.empty() && FNotedEntries.insert(path).second)
        spdlog::warn("Refused {}: it is {}, not a scan file; it stays where it is", path, kind);
      continue;
    }
    FNotedEntries.erase(path);
    // Queued before the checks below, so the page also sees the active file and those still
    // waiting to be moved. StartNextImport therefore has to check each queued path again.
    queue.push_back(path);
    if (path == FActiveImport) continue;
    // The ledger knows this very file as already dealt with; what is missing is its move.
    // Importing it again would store the sheet twice.
    if (const auto handled = FScanLedger->Find(path, *identity)) {
      RetryLedgerMove(*handled);
      continue;
    }
    switch (FScanSightings.See(path, *identity, now)) {
      case TScanReadiness::Ready:
        if (identity->size > static_cast<std::int64_t>(kMaxScanFileSize)) {
          // Refused unread: no scan is that large.
          GiveUpFile(path, *identity,
                     fmt::format("{} is too large for a scan ({} bytes, at most {})", path, identity->size,
                                 kMaxScanFileSize));
          break;
        }
        // With the slot taken, further ready files simply remain in the queue, where
        // StartNextImport finds them when the current import ends.
        if (FActiveImport.empty()) {
          FActiveImport = path;
          // The identity seen now is the reference for the later read and move, so a file replaced
          // in between is noticed.
          FActiveIdentity = identity;
          FActiveAutoMatch = AutoMatchOf(folder);
        }
        break;
      case TScanReadiness::GiveUp:
        GiveUpFile(path, *identity,
                   identity->size == 0
                       ? fmt::format("{} stayed empty for {} s", path,
                                     TSettings::Get()->emptyScanLimitSeconds)
                       : path + " stayed unreadable");
        break;
      case TScanReadiness::Waiting:
      case TScanReadiness::Failed:
        break;
    }
  }
}

// Frees the slot when a task died silently. The first poll that finds it ended counts 1 and waits;
// the second counts 2 and gives up. An answer handled in between resets the count through
// EndImport or StartIntakeTask. The zero timeout asks without blocking the main loop.
void TReportServer::CheckIntakeTask() {
  if (!FImporting || !FIntakeTask || !FIntakeTask->WaitFor(std::chrono::milliseconds(0))) {
    FIntakeTaskEndedPolls = 0;
    return;
  }
  // Its last message was handed to the main loop before it ended; one poll
  // later it has been handled.
  if (++FIntakeTaskEndedPolls < 2) return;
  spdlog::error("The task of {} ended without an answer; the file waits for the next poll", FActiveImport);
  FScanSightings.Forget(FActiveImport);
  EndImport();
}

// Starts the file that holds the active slot. FActiveImport alone means chosen, FImporting as well
// means under way, so a second call changes nothing. If the read gives no usable text the slot is
// released and no other file is tried until the next poll.
void TReportServer::RunImportQueue() {
  if (FActiveImport.empty() || FImporting) return;
  FImporting = true;
  std::optional<std::string> read;
  try {
    // Through one descriptor, and only when it is still the file the poll
    // saw: a pipe or link put in its place is neither waited on nor followed.
    if (FActiveIdentity) read = ReadScanFile(FActiveImport, *FActiveIdentity);
  } catch (const std::exception& e) {
    spdlog::warn("{} cannot be read; the next file goes first: {}", FActiveImport, e.what());
    // Has to precede EndImport, which clears both the path and the identity. An exception can come
    // from the read alone, which requires an identity, so dereferencing it is valid here.
    FScanSightings.MarkFailed(FActiveImport, *FActiveIdentity);
    EndImport();
    return;
  }
  if (!read) {
    // Written again (or replaced) since the poll: it settles first.
    spdlog::info("{} changed since it was seen; it waits", FActiveImport);
    FScanSightings.Forget(FActiveImport);
    EndImport();
    return;
  }
  const std::string text = std::move(*read);
  // The sighting is neither forgotten nor marked as failed, and the ledger gets no entry, so the
  // file is looked at again by the next poll.
  if (text.empty()) {
    spdlog::warn("{} is empty; it waits", FActiveImport);
    EndImport();
    return;
  }
  // Kept until EndImport because MoveActiveFile hands the imported text to the move along with the
  // identity.
  FActiveText = text;
  CallbackFileScan(FActiveImport, text);
}

// Both import stages go through here. The new task replaces the previous one in the members, while
// the active file and FImporting stay as they are, so the slot is held from the first task to the
// end of the second.
void TReportServer::StartIntakeTask(std::shared_ptr<TParallelBase> worker, const std::string& name,
                                    const std::vector<std::pair<std::string, std::string>>& parameters,
                                    void (TReportServer::*handler)(const TJson& status)) {
  auto task = TTaskControl::Create(worker, name, FOptions.mainLoop);
  for (const auto& [key, value] : parameters) task->SetParameter(key, value);
  task->OnMessage([this, handler](TTaskControl&, const TTaskMessage& msg) {
    // Parsing without exceptions yields a non-object for broken text. Such a message is dropped
    // without ending the import; if no usable answer follows, CheckIntakeTask releases the file.
    const TJson status = TJson::parse(msg.Data, nullptr, false);
    if (!status.is_object()) {
      spdlog::error("The intake task sent no status object: {}", msg.Data.substr(0, 200));
      return;
    }
    (this->*handler)(status);
  });
  FIntakeTask = task;
  FIntakeWorker = worker;
  // Remembers which stage is running. HandleResultAtShutDown needs it to tell a filed job from a
  // stored sheet.
  FIntakeHandler = handler;
  FIntakeTaskEndedPolls = 0;
  // Scheduled last, when the message handler and the members are in place for the first answer.
  task->Schedule();
}

// First stage. The parameter name tells the task the scan format; the text goes along, so the task
// gets exactly what was read and compared. PollFolder lets through just .xml and .svf, in either
// case.
void TReportServer::CallbackFileScan(const std::string& fileName, const std::string& fileText) {
  const std::string ext = LowerExtension(fileName);
  const char* scanKey = ext == ".xml" ? "XMLScan" : ext == ".svf" ? "SVFScan" : "UnknownScan";
  StartIntakeTask(std::make_shared<TParallelCreateJob>(), "CreateJob",
                  {{scanKey, fileText}, {"FilePath", fileName}, {"AutoMatch", FActiveAutoMatch}},
                  &TReportServer::CallbackCreateJob);
}

// Handles each status of the first stage. An error ends the import, "done" leads on to
// CreateMeasurement, and any other status is ignored as an interim message.
void TReportServer::CallbackCreateJob(const TJson& status) {
  if (status.value("error", false)) {
    std::string title = "Error creating job", content = Text(status, "status");
    if (content == "spots") {
      title = "Unknown spot names";
      content = WriteJson(status.value("missing_spots", TJson::array()));
    } else if (const std::string job = Text(status, "job_name"); !job.empty()) {
      title += " " + job;
    }  // else a scan that failed before its job name was read: no dangling blank
    // Checked before the refusal: an outage says nothing about the scan, so the file must not land
    // in the problems folder.
    if (status.value("unreachable", false)) {
      KeepForLater(title, status);
      return;
    }
    spdlog::warn("Refused {}: {}: {}", FActiveImport, title, content);
    RaiseError(title, content);
    // The move reads the active path, identity and text, so it comes before EndImport;
    // StartNextImport in turn needs the slot that EndImport frees.
    MoveActiveToProblems(Text(status, "scan_type"));
    EndImport();
    StartNextImport();
    StartWantedProduction();
    return;
  }
  if (Text(status, "status") != "done") return;
  FIntakeUnreachable = false;
  const TJson indexDoc = status.value("indexDoc", TJson::object());
  // The job is known by its index id; the scanned spelling may differ
  // (blanks, leading "_").
  std::string jobId = indexDoc.is_object() ? indexDoc.value("_id", "") : "";
  if (jobId.empty()) jobId = Text(status, "job_name");
  if (status.value("new_job", false)) {
    FNewSignaledJobs[jobId] = indexDoc;
    if (status.value("recreated", false))
      FRecreatedJobs.insert(jobId);
    else
      FRecreatedJobs.erase(jobId);
    ReloadJobsStats();
  }
  spdlog::info("{} is filed under job {}; its sheet is being stored", FActiveImport, jobId);
  CreateMeasurement(Text(status, "db_name"), jobId, Text(status, "file_path"), Text(status, "scan_type"),
                    Text(status, "scan"));
}

// Second stage, fed from the first one's answer. No EndImport comes between them, so the polls go
// on skipping this file.
void TReportServer::CreateMeasurement(const std::string& db, const std::string& jobName, const std::string& filePath,
                                      const std::string& scanType, const std::string& scan) {
  StartIntakeTask(std::make_shared<TParallelCreateMeasurement>(), "CreateMeasurement",
                  {{"DB", db}, {"JobName", jobName}, {"FilePath", filePath}, {"Scan", scan}, {"ScanType", scanType}},
                  &TReportServer::CallbackCreateMeasurement);
}

// Handles the second stage. On "done" the file is moved and the page state updated while the
// active members are still set; then the slot is freed, the next file started and the report
// rebuild requested. The status belongs to the message handler's frame and so stays valid after
// EndImport drops the task.
void TReportServer::CallbackCreateMeasurement(const TJson& status) {
  if (status.value("error", false)) {
    if (status.value("unreachable", false)) {
      KeepForLater("Error processing scan", status);
      return;
    }
    spdlog::warn("Refused {}: Error processing scan: {}", FActiveImport, Text(status, "status"));
    RaiseError("Error processing scan", Text(status, "status"));
    MoveActiveToProblems(Text(status, "scan_type"));
    EndImport();
    // The job was made all the same: it is listed now, without a score,
    // and not only after a restart.
    AnnounceNewJob(Text(status, "job_name"), TJson(), "");
    StartNextImport();
    StartWantedProduction();
    return;
  }
  if (Text(status, "status") != "done") return;
  FIntakeUnreachable = false;
  const int number = status.value("number", 0);
  const std::string jobName = Text(status, "job_name");
  // The result is not needed: the sheet is stored either way, and after a failed move the ledger
  // entry makes later polls retry the move alone.
  MoveActiveFile(IncomingFolder(), "xml", jobName, number, "Problem deleting source file");

  // Trimmed like the names from SourceFolders, so that "/scans/a.xml" leads to the entry "/scans"
  // that the polls fill.
  const std::string folder = WithoutTrailingSlash(fs::path(Text(status, "file_path")).parent_path().string());
  EnsureRecentImport(folder);
  FRecentImports[folder]["job"] = jobName;
  FRecentImports[folder]["number"] = number;

  FCurrentJobName = jobName;
  // The open job's state is touched only if the sheet belongs to it. The test for an empty name
  // keeps a status without a job from matching a storage whose id is empty too.
  if (!jobName.empty() && jobName == FStorage.indexDoc._id) {
    FromJson(status.value("status_doc", TJson::object()), FStorage.statusDoc);
    if (FJobStateMachine)
      FJobStateMachine->AddMeasurement(number, Text(status, "side"), Text(status, "timestamp"), false);
  }
  EndImport();
  spdlog::info("Created measurement {}", number);
  // Runs before StartWantedProduction below, so that a further file already occupies the slot by
  // then and the backlog interval is applied.
  StartNextImport();

  const TJson scoring = status.value("scoring", TJson::object());
  // Without a score the total is -1, which keeps it apart from a real total of 0.
  PersistSourcesStatus(folder, jobName, -1, scoring.value("total", TJson(-1)), Text(scoring, "total_color"), number);
  WantProduction(Text(status, "db_name"), folder, status.value("scoring_doc", TJson::object()));
  StartWantedProduction();
}

// Notes that a job's report is out of date. There is one entry per database and the newest scoring
// replaces the older one: three sheets stored before the rebuild starts cost one rebuild, not
// three.
void TReportServer::WantProduction(const std::string& db, const std::string& folder, const TJson& scoring) {
  if (!FIntakeScoring) {
    spdlog::warn("No scoring controller: the report of {} is not rebuilt", db);
    return;
  }
  FWantedProduction[db] = {scoring, folder};
}

// Starts at most one rebuild. It is called from the poll, after imports and from ProductionEnded,
// and returns quietly when nothing is wanted, one is still running within its limit, or the
// backlog interval has not passed.
void TReportServer::StartWantedProduction() {
  if (!FIntakeScoring || FWantedProduction.empty()) return;
  const auto now = std::chrono::steady_clock::now();
  if (!FProductionRunning.empty()) {
    if (now - FProductionStarted < kProductionAnswerLimit) return;
    spdlog::warn("The report of {} did not answer within {} s; the next one is rebuilt", FProductionRunning,
                 kProductionAnswerLimit.count());
    FProductionRunning.clear();
  }
  // Each rebuild reads all of the job's sheets: while files keep coming it
  // runs now and then, not after each one.
  if (!FActiveImport.empty() && now - FProductionStarted < kBacklogProductionInterval) return;
  auto wanted = FWantedProduction.begin();
  const std::string db = wanted->first;
  const TWantedProduction production = std::move(wanted->second);
  // Taken out before the start, so a sheet stored during the rebuild makes a new entry and leads
  // to another one.
  FWantedProduction.erase(wanted);
  // Set before the controller is called, so that ProductionEnded recognises the answer however
  // early it comes.
  FProductionRunning = db;
  FProductionStarted = now;
  FIntakeScoring->InitializeForReports(db, production.folder);
  FIntakeScoring->RegenerateProduction(production.scoring);
}

// Answers for another database are ignored. If job A overran its limit and B was started, a late
// answer for A must not mark B as finished.
void TReportServer::ProductionEnded(const std::string& db) {
  if (db.empty() || db != FProductionRunning) return;
  FProductionRunning.clear();
  StartWantedProduction();
}

// Moves the active file and returns true only when it has gone. The ledger entry spans the move:
// added before, removed after success, left in place on failure so that PollFolder retries. A
// ledger that cannot be written is logged and the move is tried all the same.
bool TReportServer::MoveActiveFile(const std::string& targetFolder, const std::string& extension,
                                   const std::string& job, int number, const std::string& errorTitle) {
  const std::string path = FActiveImport;
  if (!FActiveIdentity) return false;
  try {
    // Written first: should the move not happen, the file is not imported
    // again, only moved.
    FScanLedger->Add({path, *FActiveIdentity, job, number, targetFolder, extension});
  } catch (const std::exception& e) {
    spdlog::error("{}", e.what());
  }
  try {
    const std::string target = TScanFileMove::Move(path, targetFolder, extension, FActiveIdentity, FActiveText);
    spdlog::info("Moved {} to {}", path, target);
  } catch (const std::exception& e) {
    RaiseError(errorTitle, e.what());
    return false;
  }
  FScanLedger->Remove(path);
  FScanSightings.Forget(path);
  return true;
}

// The scan type found by the task is preferred as extension; a scan refused before its type was
// known keeps the one of its file name. Empty job and number 0 stand for no stored sheet.
void TReportServer::MoveActiveToProblems(const std::string& scanType) {
  const std::string extension = scanType.empty() ? Extension(FActiveImport) : scanType;
  MoveActiveFile(ProblemsFolder(), extension, "", 0, "Error moving problem source file");
}

// Repeats just the move, with the target and extension saved in the entry, so it serves files
// bound for either folder. The entry goes away once the move succeeds.
void TReportServer::RetryLedgerMove(const TScanLedgerEntry& entry) {
  try {
    const std::string target = TScanFileMove::Move(entry.path, entry.target, entry.extension);
    spdlog::info("Moved {} to {} (imported before)", entry.path, target);
    FScanLedger->Remove(entry.path);
    FScanSightings.Forget(entry.path);
  } catch (const std::exception& e) {
    // Raised when it first failed; retried at every poll.
    spdlog::warn("{} still cannot be moved: {}", entry.path, e.what());
  }
}

// Refuses a file that never held the active slot. It works on its arguments and leaves the active
// members alone, because PollFolder may call it while another file is being imported. As in
// MoveActiveFile, the ledger entry is written before the move and stays if the move fails.
void TReportServer::GiveUpFile(const std::string& path, const TScanFileIdentity& identity, const std::string& reason) {
  spdlog::warn("Refused {}: Error reading scan file: {}", path, reason);
  RaiseError("Error reading scan file", reason);
  const std::string extension = Extension(path);
  const TScanLedgerEntry entry{path, identity, "", 0, ProblemsFolder(), extension};
  try {
    FScanLedger->Add(entry);
  } catch (const std::exception& e) {
    spdlog::error("{}", e.what());
  }
  FScanSightings.Forget(path);
  try {
    const std::string target = TScanFileMove::Move(path, entry.target, extension, identity);
    spdlog::info("Moved {} to {}", path, target);
    FScanLedger->Remove(path);
  } catch (const std::exception& e) {
    RaiseError("Error moving problem source file", e.what());
  }
}

// Releases the slot but neither moves the file nor enters it in the ledger. The next import is not
// started from here, since it would need the same database; the next poll does that. A later
// "done" from either stage clears the flag, so a new outage is raised again.
void TReportServer::KeepForLater(const std::string& title, const TJson& status) {
  const std::string reason = Text(status, "status");
  spdlog::warn("{} stays in its folder and is tried again at a later poll: the database cannot be reached: {}: {}",
               FActiveImport, title, reason);
  // Raised once for an outage, not for every file and poll.
  if (!FIntakeUnreachable) RaiseError(title, "The database cannot be reached; the scan is kept and tried again: " + reason);
  FIntakeUnreachable = true;
  EndImport();
}

// The callbacks' outcome reduced to what must not be lost: the ledger entry and the move. It
// starts no further task or rebuild. DestroyIntake drops the task afterwards, so EndImport is not
// called.
void TReportServer::HandleResultAtShutDown(const TJson& status) {
  const bool error = status.value("error", false);
  if (!error && Text(status, "status") != "done") return;  // ended without its answer: the file waits
  if (error && status.value("unreachable", false)) {
    spdlog::warn("{} stays in its folder: the database cannot be reached: {}", FActiveImport, Text(status, "status"));
    return;
  }
  if (error) {
    spdlog::warn("Refused {}: {}", FActiveImport, Text(status, "status"));
    MoveActiveToProblems(Text(status, "scan_type"));
    return;
  }
  if (FIntakeHandler != &TReportServer::CallbackCreateMeasurement) {
    // Its job is filed; the sheet is stored at the next start.
    spdlog::info("{} waits for the next start: only its job was filed", FActiveImport);
    // No ledger entry is made and the file is not moved, so it is imported from the beginning
    // then.
    return;
  }
  const int number = status.value("number", 0);
  MoveActiveFile(IncomingFolder(), "xml", Text(status, "job_name"), number, "Problem deleting source file");
  spdlog::info("Created measurement {}", number);
}

// Goes on with the queues of the last poll, so a backlog does not cost one poll interval per file.
// It does nothing while a file is active or the watch is off.
void TReportServer::StartNextImport() {
  if (FImporting || !FActiveImport.empty() || !IsWatching()) return;
  const auto now = TClock::Current();
  for (const std::string& folder : SourceFolders()) {
    const auto entry = FRecentImports.find(folder);
    if (entry == FRecentImports.end() || !entry->contains("queue")) continue;
    for (const TJson& queued : (*entry)["queue"]) {
      if (!queued.is_string()) continue;
      const std::string path = queued.get<std::string>();
      const auto identity = TScanFileIdentity::Of(path);
      // The queue may be out of date and also lists files that were refused or await their move,
      // so size, readiness and ledger are checked against the file as it is now.
      if (!identity || identity->size > static_cast<std::int64_t>(kMaxScanFileSize) ||
          !FScanSightings.StillReady(path, *identity, now) || FScanLedger->Find(path, *identity))
        continue;
      FActiveImport = path;
      FActiveIdentity = identity;
      FActiveAutoMatch = AutoMatchOf(folder);
      RunImportQueue();
      // One attempt per call, even if the read failed and the slot is free again; the remaining
      // files wait for the next call or poll.
      return;
    }
  }
}

// Returns the import state to idle, whatever the outcome. Callers finish all work on the active
// path, identity and text first. The ledger and the sightings are left to them, as their treatment
// depends on how the import ended.
void TReportServer::EndImport() {
  FActiveImport.clear();
  FActiveIdentity.reset();
  FActiveText.clear();
  FImporting = false;
  FIntakeTask.reset();
  FIntakeWorker.reset();
  FIntakeHandler = nullptr;
  FIntakeTaskEndedPolls = 0;
}

}  // namespace vel
