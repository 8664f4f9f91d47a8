// The command service: the replication state of the jobs index, document
// counts, the printer, folder and window commands and the score saving chain.
#include <spdlog/spdlog.h>

#include <exception>
#include <utility>

#include "common/JsonMembers.h"
#include "common/Str.h"
#include "shell/FileDialogs.h"
#include "shell/Printers.h"
#include "shell/service/ReportServer.h"
#include "shell/service/TaskStatus.h"
#include "tasks/ParallelRecalculateJobIndexScore.h"
#include "tasks/ParallelSaveScoring.h"

namespace vel {

namespace {

// A number member written as decimal text ("0" when there is none).
std::string NumberText(const TJson& object, const char* member) {
  // For a value that is no object the lookup is skipped and end() stands for "not found", which
  // gives "0".
  const auto found = object.is_object() ? object.find(member) : object.end();
  if (found == object.end()) return "0";
  if (found->is_number_integer()) return std::to_string(found->get<std::int64_t>());
  // The cast cuts towards zero, so 87.9 becomes "87". A number stored as a string is not converted
  // and ends as "0".
  if (found->is_number()) return std::to_string(static_cast<std::int64_t>(found->get<double>()));
  return "0";
}

}  // namespace

// Answers with a JSON array of two booleans, such as [true,false], where position i stands for the
// replication document whose id ends in "-i-pull".
std::string TReportServer::RecheckJobSyncStatus() {
  TJson running = {false, false};
  for (int i = 0; i < 2; ++i) {
    const std::string id = std::string(kJobsReportDB) + "-" + std::to_string(i) + "-pull";
    // A replication that was not set up keeps its false instead of raising a not-found error.
    if (!FCouch->IsDocumentAvailable("_replicator", id)) continue;
    running[i] = jsonmember::Text(FCouch->GetDocument("_replicator", id), "_replication_state") == "triggered";
  }
  return WriteJson(running);
}

// dbName is a document id in FRemoteJobsStore, not a database name: the document's db_name member
// gives the database to ask. An unknown id makes GetDocument throw, and the exception goes to the
// caller.
int TReportServer::GetNumberOfDocsInDB(const std::string& dbName) {
  const std::string jobDatabase = jsonmember::Text(FCouch->GetDocument(FRemoteJobsStore, dbName), "db_name");
  // Only a job's database may be asked about, never the server's own ones.
  if (jobDatabase.rfind("job_", 0) != 0) throw EGeneralError("No job database for " + dbName);
  const TJson info = FCouch->GetDatabaseInfo(jobDatabase);
  const auto count = info.find("doc_count");
  if (count == info.end() || !count->is_number_integer())
    throw EGeneralError("No document count of " + jobDatabase);
  return static_cast<int>(count->get<std::int64_t>());
}

std::string TReportServer::GetActivePrinter() { return TPrinters::DefaultName(); }

// Calls answer with the first chosen folder, or with an empty string when nothing was chosen.
// Without a picker, or when showing it throws, the user also gets an error and answer still
// receives the empty string, so the caller is not left waiting.
void TReportServer::BrowseForConfigFolder(const std::string& initialPath,
                                          std::function<void(const std::string&)> answer) {
  if (FFolderPicker) {
    try {
      TFileDialogOptions options;
      options.startFolder = initialPath;
      // The callback holds its own copy of answer, because it may run after this call has
      // returned.
      FFolderPicker->PickFolder(options, [answer](const std::vector<std::string>& paths) {
        answer(paths.empty() ? std::string() : paths.front());
      });
      // Keeps the fallback below from giving a second answer.
      return;
    } catch (const std::exception& e) {
      spdlog::error("The folder picker cannot be shown: {}", e.what());
    }
  }
  RaiseError("Error on initialization", "No folder picker");
  answer("");
}

// Does nothing when no sizer was set.
void TReportServer::SetWidth(int w, int h) {
  if (FWindowSizer) FWindowSizer(w, h);
}

// First step of a chain: a task saves the scoring, and only its final message starts the
// recalculation of the job's index score. The documents for that second step are copied into the
// callback, since the caller's references may be gone by then.
void TReportServer::SaveScoring(const std::string& dbName, int number, const std::string& timestamp,
                                const std::string& side, double midtoneSpread, const TJson& inktargets,
                                const TJson& scoringDoc, const std::string& scoringSheet, const TJson& statusDoc,
                                const TJson& targetsetDoc, const std::string& workingFolder) {
  StartObjectTask(std::make_shared<TParallelSaveScoring>(),
                  {{"DBName", TTaskValue(dbName)},
                   {"Number", TTaskValue(number)},
                   {"Side", TTaskValue(side)},
                   {"Timestamp", TTaskValue(timestamp)},
                   {"MidtoneSpread", TTaskValue(midtoneSpread)},
                   {"Inktargets", TTaskValue(WriteJson(inktargets))},
                   {"Scoring", TTaskValue(WriteJson(scoringDoc))}},
                  [=, this](const TJson& status) {
                    if (IsTaskError(status)) {
                      RaiseError("Error processing scoring", jsonmember::Text(status, "status"));
                      return;
                    }
                    // Progress messages come through the same callback; without this test they
                    // would start the recalculation too early.
                    if (!IsTaskDone(status)) return;
                    if (!FRecentImports.is_object()) FRecentImports = TJson::object();
                    TJson& folder = FRecentImports[workingFolder];
                    // Indexing a folder not seen before creates a null entry, which becomes an
                    // object here; an existing object keeps its other members.
                    if (!folder.is_object()) folder = TJson::object();
                    folder["sheet_score"] = status.contains("sheet_scoring") ? status["sheet_scoring"] : TJson();
                    // False means that the page's job is reloaded only if it is the one being
                    // scored or shown, as tested when the task ends.
                    RecalculateJobIndexScore(dbName, scoringSheet, statusDoc, targetsetDoc, false);
                  });
}

// Second step of the chain. An error is raised and ends it without a broadcast.
void TReportServer::RecalculateJobIndexScore(const std::string& dbName, const std::string& scoringSheet,
                                             const TJson& statusDoc, const TJson& targetsetDoc, bool forceReload) {
  StartObjectTask(std::make_shared<TParallelRecalculateJobIndexScore>(),
                  {{"DatabaseName", TTaskValue(dbName)},
                   {"ScoringSheetId", TTaskValue(scoringSheet)},
                   {"StatusDoc", TTaskValue(WriteJson(statusDoc))},
                   {"TargetsetDoc", TTaskValue(WriteJson(targetsetDoc))}},
                  [this, forceReload](const TJson& status) {
                    if (IsTaskError(status)) {
                      RaiseError("Error processing scoring", jsonmember::Text(status, "status"));
                      return;
                    }
                    if (!IsTaskDone(status)) return;
                    // Compared when the task finishes, not when it starts, so a job change in
                    // between is taken into account.
                    if (FStorage.indexDoc._id == FCurrentJobName || forceReload) RefreshJob();
                    // The message has three parts: a score of 87.9 with the colour "green" is sent
                    // as "newreportscore:87:green". A missing score is sent as 0.
                    Broadcast("newreportscore:" + NumberText(status, "score_overall") + ":" +
                              jsonmember::Text(status, "color_overall"));
                  });
}

}  // namespace vel
