// The command service: making a job the current job, refreshing it,
// switching its scoring sheet and fetching a job from a remote workstation.
#include <spdlog/spdlog.h>

#include <exception>
#include <utility>

#include "common/Settings.h"
#include "common/Str.h"
#include "couch/CouchDBIndy.h"
#include "couch/UrlEncoding.h"
#include "shell/service/BroadcastIds.h"
#include "shell/service/ReportServer.h"
#include "shell/service/TaskStatus.h"
#include "tasks/ParallelLoadCurrentJob.h"
#include "tasks/ParallelLoadMeasurementsList.h"
#include "tasks/ParallelUpdateAnyDocument.h"
#include "tasks/TaskSettings.h"

namespace vel {

namespace {

// A task's message as a status object; a text that is none becomes an error
// status carrying the text.
TJson StatusOf(const std::string& text) {
  try {
    TJson status = TJson::parse(text);
    // Valid JSON that is no object, such as 5, falls through to the error status below, just like
    // text that cannot be parsed. "timeout" becomes an object with error true and status
    // "timeout".
    if (status.is_object()) return status;
  } catch (const TJson::parse_error&) {
  }
  return {{"error", true}, {"status", text}};
}

std::string StatusText(const TJson& status) {
  const auto it = status.find("status");
  // Without a "status" field the whole object is the text, so the log and the page still get
  // something to show.
  if (it == status.end()) return WriteJson(status);
  return it->is_string() ? it->get<std::string>() : WriteJson(*it);
}

// The database `db` under a root URL "scheme://host:port/", with the
// database account in it (percent-encoded) for the server's replicator.
std::string AccountUrl(const std::string& root, const std::string& db) {
  const SystemSettings settings = *TSettings::Get();
  std::string url = root;
  const auto scheme = url.find("://");
  // Encoding keeps characters such as "@" or ":" in the name or password from being read as
  // separators of the URL.
  const std::string account = EncodeUrlComponent(settings.databaseUser, false) + ":" +
                              EncodeUrlComponent(settings.databasePassword, false) + "@";
  url.insert(scheme == std::string::npos ? 0 : scheme + 3, account);
  if (url.empty() || url.back() != '/') url += '/';
  return url + EncodeUrlComponent(db, false);
}

}  // namespace

// Starts the load and returns; the chain goes on in CallbackLoadCurrentJob, which stores the job,
// and then in the handler of StartMeasurementsList, which tells the page.
void TReportServer::LoadJob(const std::string& jobName) {
  // Each load or refresh takes a new number, and an answer with an older one is dropped. If load 4
  // is still running when this makes 5, the answer of 4 no longer matches and cannot overwrite the
  // newer job.
  const std::uint64_t generation = ++FJobLoadGeneration;
  // A load that overtakes the start-up load is the page's: it is announced.
  FInitialJobLoad = false;
  auto task = StartJobTask(std::make_shared<TParallelLoadCurrentJob>(), "LoadCurrentJob",
                           [this, generation](TTaskControl&, const TTaskMessage& msg) {
                             CallbackLoadCurrentJob(generation, msg);
                           });
  task->SetParameter("JobName", jobName);
  task->SetParameter("RemoteHost", FIsRunningRemote);
  task->SetParameter("IndexDB", FJobsIndex->DBName());
  task->Schedule();
}

void TReportServer::JobLoadFailed(const std::string& content) {
  spdlog::error("Loading the current job failed: {}", content);
  RaiseError("Error on job load", content);
  // The mark is read before it is cleared: a failure of the start-up load is also kept among the
  // initialization errors, a later one is just raised.
  if (FInitialJobLoad) AddInitializationError(content);
  FInitialJobLoad = false;
}

// Shared by load and refresh. True means that the result is now the current job; on false the
// caller must stop, since the answer was outdated or the failure has already been reported.
bool TReportServer::StoreLoadedJob(std::uint64_t generation, const TTaskMessage& msg, const char* what) {
  // Checked before the content, so the error of an outdated load does not reach the page either.
  if (generation != FJobLoadGeneration) {
    spdlog::info("Dropped the result of an earlier job {}", what);
    return false;
  }
  const TJson result = StatusOf(msg.Data);
  if (IsTaskError(result)) {
    JobLoadFailed(StatusText(result));
    return false;
  }
  try {
    // Reached once the result is known to be no error, so a failed task leaves the job held in
    // memory as it was.
    StoreJobData(result);
  } catch (const std::exception& e) {
    JobLoadFailed(e.what());
    return false;
  }
  return true;
}

void TReportServer::CallbackLoadCurrentJob(std::uint64_t generation, const TTaskMessage& msg) {
  if (!StoreLoadedJob(generation, msg, "load")) return;
  // Read after the store, so this is the database of the job just loaded.
  const std::string db = CurrentJobDB();
  // The sheet list goes first: the page waits for it, while the scores
  // arrive later on their own. The scoring reload starts once the list has
  // its answer: its reads make the database server bring the job's report
  // views up to date (all of them when the job is opened the first time),
  // and the list would wait behind that work. Until then the controller
  // already answers as loading.
  StartMeasurementsList(generation, FStorage.indexDoc._id, false, db);
  if (FScoringController) FScoringController->PointAtJob(db);
  // Loading the job that is already remembered, as at start-up, writes nothing.
  if (db != FDataStore.currentDoc.currentjob_db) UpdateCurrentReport();
}

void TReportServer::StoreJobData(const TJson& returnedJson) { FCurrentJob->StoreJobData(returnedJson, *FJobStateMachine); }

// Remembers the loaded job in "current-report" for the next start. The document that comes back
// replaces FDataStore.currentDoc; if the write fails, that copy keeps the old database name, so
// the next load of this job tries again.
void TReportServer::UpdateCurrentReport() {
  auto task = StartJobTask(std::make_shared<TParallelUpdateAnyDocument>(), "UpdateCurrentReport",
                           [this](TTaskControl&, const TTaskMessage& msg) {
                             const TJson doc = StatusOf(msg.Data);
                             if (IsTaskError(doc)) {
                               spdlog::error("The current job was not remembered: {}", StatusText(doc));
                               return;
                             }
                             try {
                               FromJson(doc, FDataStore.currentDoc);
                             } catch (const std::exception& e) {
                               spdlog::error("Unreadable current-report document: {}", e.what());
                             }
                           });
  // The server the current job was read from.
  task->SetParameter("CouchAddress", FIsRunningRemote.empty() ? TSettings::Get()->databaseUrl
                                                              : TTaskSettings::RemoteRootUrl(FIsRunningRemote));
  task->SetParameter("DatabaseName", kCentralDB);
  task->SetParameter("DocumentName", "current-report");
  // The names are separated by "|", and each has its value in a parameter of the same name below.
  task->SetParameter("Fields", "currentjob_name|currentjob_db");
  // The field holds the document id, not a display name: BootstrapCurrentJob passes it to LoadJob,
  // and DeleteJobs looks for it among the deleted ids.
  task->SetParameter("currentjob_name", FStorage.indexDoc._id);
  task->SetParameter("currentjob_db", FStorage.indexDoc.db_name);
  task->Schedule();
}

// The second half of both LoadJob and RefreshJob. With refresh set, the scores are not reloaded
// and the page is told that the job was refreshed; otherwise the scoring reload starts and the
// page is told that the job is loaded. scoringDB is captured by value because another job may be
// current when the answer comes.
void TReportServer::StartMeasurementsList(std::uint64_t generation, const std::string& jobName, bool refresh,
                                          const std::string& scoringDB) {
  auto task = StartJobTask(std::make_shared<TParallelLoadMeasurementsList>(), "LoadMeasurementsList",
                           [this, generation, refresh, scoringDB](TTaskControl&, const TTaskMessage& msg) {
                             // Also after a failed or outdated list: the load
                             // pointed the controller at its job.
                             if (!refresh && FScoringController) FScoringController->ReloadJob(scoringDB);
                             if (generation != FJobLoadGeneration) {
                               spdlog::info("Dropped the sheet list of an earlier job load");
                               return;
                             }
                             // The start-up load stays quiet even when its sheet list fails.
                             const bool initial = FInitialJobLoad;
                             // A failed list ends in JobLoadFailed, which clears FInitialJobLoad;
                             // that is why the mark was copied above.
                             CallbackMeasurementsList(msg);
                             if (refresh) {
                               Broadcast(std::string(broadcast::kJobRefreshed));
                               return;
                             }
                             // While reports are being calculated the message is held back;
                             // CallbackCDMScoring clears that mark when the job's score or an
                             // error's turn has passed through it.
                             if (!initial && !FCalculatingReports) Broadcast(std::string(broadcast::kLoadedCurrentJob));
                             FInitialJobLoad = false;
                           });
  task->SetParameter("JobName", jobName);
  task->SetParameter("RemoteHost", FIsRunningRemote);
  task->SetParameter("IndexDB", FJobsIndex->DBName());
  task->Run();
}

void TReportServer::CallbackMeasurementsList(const TTaskMessage& msg) {
  const TJson status = StatusOf(msg.Data);
  if (IsTaskError(status)) {
    // The job stays loaded without its sheets.
    JobLoadFailed(StatusText(status));
    return;
  }
  // A missing list and one of the wrong type both become an empty array, so the state machine is
  // set up anew and does not keep the sheets of the job before.
  TJson list = status.value("measurements_list", TJson::array());
  if (!list.is_array()) list = TJson::array();
  // Must come before the two reads below, which take the statuses worked out from this list. The
  // page is told last, when FStorage holds them.
  FJobStateMachine->Initialize(list, FStorage.statusDoc);
  FStorage.numbersWithTimeStatus = FJobStateMachine->TimeStatus();
  FStorage.numbersWithDateStatus = FJobStateMachine->DateStatus();
  Broadcast(std::string(broadcast::kReloadDatetimes));
}

// Forgets the pending name and nothing else; this call does not itself stop a task or a
// replication.
void TReportServer::CancelRemoteJobLoading() { FJobPendingForRetrieval.clear(); }

// Reads the current job again. It draws from the same counter as LoadJob, so a refresh makes the
// answer of a running load outdated, and a later load does the same to the refresh.
void TReportServer::RefreshJob() {
  const std::uint64_t generation = ++FJobLoadGeneration;
  auto task = StartJobTask(std::make_shared<TParallelLoadCurrentJob>(), "RefreshJob",
                           [this, generation](TTaskControl&, const TTaskMessage& msg) {
                             CallbackRefreshJob(generation, msg);
                           });
  // Read from where the current job was loaded.
  task->SetParameter("JobName", FStorage.indexDoc._id);
  task->SetParameter("RemoteHost", FIsRunningRemote);
  task->SetParameter("IndexDB", FJobsIndex->DBName());
  task->Schedule();
}

// Unlike after a load, the scoring controller is not pointed anew and "current-report" is not
// written, because the job itself has not changed.
void TReportServer::CallbackRefreshJob(std::uint64_t generation, const TTaskMessage& msg) {
  if (!StoreLoadedJob(generation, msg, "refresh")) return;
  StartMeasurementsList(generation, FStorage.indexDoc._id, true);
}

// Switches the sheet in three steps: the job's target set gets the new sheet id, the sheet is
// copied into the job's "scoring" document, and the scores are calculated again. An exception on
// the way becomes an error message on the page.
void TReportServer::SetScoring(const std::string& scoringId, const std::string& scoringName) {
  try {
    // Everything is checked before anything is written.
    const TJson& sheets = FDataStore.scoringDocs;
    // The order of the tests matters: `sheets` is const, and reading a missing key of a const
    // object with [] is undefined, so contains() has to come first.
    if (!sheets.is_object() || !sheets.contains(scoringName) || !sheets[scoringName].is_object())
      throw EGeneralError("No scoring sheet named " + scoringName);
    // The sheets to recalculate are taken from the controller's rows below, so its data must be
    // complete by then.
    if (FScoringController && FScoringController->IsLoadingData())
      throw EGeneralError("The scores of the job are still loading");
    const std::string db = CurrentJobDB();
    if (db.empty()) throw EGeneralError("No job is loaded");

    // Works on a copy, so FStorage changes after the save has succeeded. The returned revision is
    // kept because CouchDB rejects a later update that carries an outdated one.
    TTargetsetDoc targetset = FStorage.targetset;
    targetset.scoring_sheet = scoringId;
    TJson targetsetJson = ToJson(targetset);
    targetset._rev = FCouch->SaveDocumentRev(db, targetsetJson);
    FStorage.targetset = targetset;

    const std::string rev = FCouch->GetDocumentRevision(db, "scoring");
    // The copied sheet brings its own _id and _rev, which belong to another document. The id
    // becomes "scoring", and the revision is that of the job's existing document. With none there
    // it must be removed, since CouchDB takes a revision as an update of something stored.
    TJson doc = sheets[scoringName];
    doc["_id"] = "scoring";
    if (rev.empty())
      doc.erase("_rev");
    else
      doc["_rev"] = rev;
    doc["_rev"] = FCouch->SaveDocumentRev(db, doc);
    // Set before the recalculation, which is handed FStorage.scoring.
    FStorage.scoring = FromJson<TScoringDoc>(doc);

    // Collects the numeric keys of the rows: keys 1, 2 and "x" give [1,2]. Without a controller
    // the documents are still switched, but nothing is recalculated.
    TJson numbers = TJson::array();
    if (FScoringController)
      for (const TJson& row : FScoringController->GetMeasurementsData())
        if (row.is_object() && row.contains("key") && row["key"].is_number()) numbers.push_back(row["key"].get<int>());
    if (FScoringController)
      FScoringController->RecalculateMeasurements(numbers, ToJson(FStorage.pressDoc), ToJson(FStorage.scoring),
                                                  FStorage.inktargets.is_null() ? TJson::object() : FStorage.inktargets,
                                                  false);
  } catch (const std::exception& e) {
    RaiseError("Error switching score", e.what());
  }
}

// Finds the job's database name in the index, looks for that database on the configured remote
// workstations and has the local server replicate it. A missing name is thrown to the caller,
// while a job found nowhere is reported to the page.
void TReportServer::TriggerRemoteJobFetch(const std::string& jobName) {
  const TJson index = FCouch->GetDocument(kJobsReportDB, jobName);
  const std::string db = index.value("db_name", std::string());
  if (db.empty()) throw EGeneralError("The job " + jobName + " names no database");

  // Reset first, so a count from an earlier fetch cannot pass the check after the loop.
  FNumberOfDocsExpected = 0;
  const SystemSettings settings = *TSettings::Get();
  const auto& config = FDataStore.configDoc;
  std::string sourceRoot;
  // The loop does not stop at the first hit: with 40 documents on the first source and 42 on the
  // second, the second supplies both the address and the expected count. A source that cannot be
  // reached or lacks the database throws and is passed over.
  for (const auto& [source, enabled] : {std::pair{config.remote_source_1, config.remote_source_enabled_1},
                                        std::pair{config.remote_source_2, config.remote_source_enabled_2}}) {
    if (!enabled || source.empty()) continue;
    try {
      TCouchDBIndy remote(TTaskSettings::RemoteRootUrl(source));
      remote.SetNewCredentials("", settings.databaseUser, settings.databasePassword);
      const TJson info = remote.GetDatabaseInfo(db);
      FNumberOfDocsExpected = info.value("doc_count", 0);
      sourceRoot = TTaskSettings::RemoteRootUrl(source);
    } catch (const std::exception& e) {
      spdlog::info("Remote workstation {} has no copy of {}: {}", source, db, e.what());
    }
  }
  if (FNumberOfDocsExpected < 1) {
    RaiseError("LoadJob", "Job was not found on any available remote workstations");
    return;
  }

  // The copy goes to this workstation's own server, also in remote mode,
  // where the service's client speaks to the other workstation.
  const std::string localRoot = settings.databaseUrl;
  TCouchDBIndy local(localRoot);
  try {
    // CouchDB answers with an error when the database already exists. That is merely logged, and
    // the replication goes on into the existing one.
    local.CreateDatabase(db);
  } catch (const std::exception& e) {
    spdlog::info("Local database {} not created: {}", db, e.what());
  }
  TCouchDBIndy remote(sourceRoot);
  remote.SetNewCredentials("", settings.databaseUser, settings.databasePassword);
  // Done at the source and before the copy, because replication carries design documents over as
  // they are. The document is written back just when "shows" is there and null.
  TJson design = remote.GetDocument(db, "_design/reports");
  if (design.contains("shows") && design["shows"].is_null()) {
    design.erase("shows");
    remote.SaveDocument(db, design);
  }
  // The server opens both databases by itself, without this client's credentials, so both
  // addresses carry the account.
  local.Replicate(AccountUrl(sourceRoot, db), AccountUrl(localRoot, db), true, true, 2, "");
}

}  // namespace vel
