// The command service: what the intake records when scores arrive — the
// per-folder status in "current-report", the page's messages and the list
// entry of a job the intake created.
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cmath>

#include "common/Str.h"
#include "documents/ConfigDesign.h"
#include "documents/JsonMapping.h"
#include "shell/service/ReportServer.h"
#include "shell/service/ScoringController.h"
#include "tasks/ParallelLoadJobs.h"

namespace vel {

namespace {

// A missing key and a null both give an empty string, and a value that is not a string comes back
// as its JSON text, so a number 5 reads as "5".
std::string Text(const TJson& data, const char* key) {
  const auto it = data.find(key);
  if (it == data.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : WriteJson(*it);
}

// A score as the whole number the page's messages carry.
long long WholeScore(const TJson& value) {
  // Integers skip the conversion to double. Other numbers are rounded to the nearest whole, halves
  // away from zero: 87.5 gives 88. A value that is no number counts as 0.
  if (value.is_number_integer()) return value.get<long long>();
  if (value.is_number()) return std::llround(value.get<double>());
  return 0;
}

// "/jobs/a//" becomes "/jobs/a". The size check keeps the root "/" whole and lets an empty folder
// through. The result is the key into FRecentImports, so both spellings of a folder meet in one
// entry.
std::string WithoutTrailingSlash(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

}  // namespace

// A score of -1 stands for the kind that did not arrive: a sheet's call passes -1 as job_score,
// and the job's call passes -1 as sheet_score with number 0.
void TReportServer::PersistSourcesStatus(const std::string& sourceFolder, const std::string& jobName,
                                         const TJson& jobScore, const TJson& sheetScore, const std::string& color,
                                         const TJson& number) {
  const TJson payload = {{"job_name", jobName},     {"source_folder", WithoutTrailingSlash(sourceFolder)},
                         {"job_score", jobScore},   {"sheet_score", sheetScore},
                         {"color", color},          {"number", number}};
  // Off the main loop; the service's copy follows once it is stored.
  if (FSourcesStatus) FSourcesStatus->Write(payload);
}

void TReportServer::CallbackCDMScoring(bool isError, const TJson& data) {
  if (isError) {
    RaiseError("Error calculating job score", Text(data, "status"));
    ProductionEnded(Text(data, "db_name"));
    return;
  }
  // Data takes one of three ways here: an error, a sheet's score (number is not 0) or the job's
  // score (number is 0 or missing). The error and job ways both end in ProductionEnded; a sheet's
  // score does not.
  const std::string folder = WithoutTrailingSlash(Text(data, "folder"));
  const std::string jobName = Text(data, "job_name");
  const TJson number = data.value("number", TJson(0));
  if (number != TJson(0)) {
    // A sheet's score.
    if (RemoteMode()) {
      Broadcast("job:refreshed");
      return;
    }
    const TJson scoring = data.value("scoring", TJson::object());
    EnsureRecentImport(folder);
    // Just this field is replaced, so whatever else the folder's entry holds stays.
    FRecentImports[folder]["sheet_score"] = scoring;
    PersistSourcesStatus(folder, jobName, -1, scoring.value("total", TJson(-1)), Text(scoring, "total_color"),
                         number);
    return;
  }

  // The job's score.
  const std::string dbName = Text(data, "db_name");
  const TJson total = data.value("total", TJson(0));
  const std::string totalColor = Text(data, "total_color");
  // The check for an empty name keeps a score without a database from matching when no job is
  // loaded. A failed read is logged and the steps below still run.
  if (!dbName.empty() && dbName == FStorage.indexDoc.db_name) {
    try {
      FromJson(FCouch->GetDocument(kJobsReportDB, FStorage.indexDoc._id), FStorage.indexDoc);
    } catch (const std::exception& e) {
      spdlog::error("The index entry of the current job {} was not read again: {}", FStorage.indexDoc._id, e.what());
    }
    if (FIntakeScoring) FIntakeScoring->InitializeJob(dbName);
    Broadcast("report:updated");
  }
  // For database "job_a", total 87.6 and color "green" the page gets
  // "newreportscore:job_a:88:green".
  Broadcast(fmt::format("newreportscore:{}:{}:{}", dbName, WholeScore(total), totalColor));
  // While this mark is set, StartMeasurementsList holds back its message that the current job is
  // loaded.
  FCalculatingReports = false;
  PersistSourcesStatus(folder, jobName, total, -1, totalColor, 0);
  AnnounceNewJob(jobName, total, totalColor);
  ProductionEnded(dbName);
}

// Announces a job once: its entry leaves FNewSignaledJobs with the first job score, so a later
// score of the same job returns early.
void TReportServer::AnnounceNewJob(const std::string& jobName, const TJson& total, const std::string& totalColor) {
  const auto pending = FNewSignaledJobs.is_object() ? FNewSignaledJobs.find(jobName) : FNewSignaledJobs.end();
  if (pending == FNewSignaledJobs.end()) return;
  // Copied before the erase, which invalidates the iterator.
  TJson indexDoc = *pending;
  FNewSignaledJobs.erase(pending);
  if (indexDoc.is_object()) {
    indexDoc["current_scoring"] = total;
    indexDoc["current_scoring_color"] = totalColor;
  }
  // The entry is stored before the message goes out, so a page that answers it through
  // GetNewIndexDoc gets this job.
  ProcessFreshlyCreateJobIndexDoc(indexDoc);
  const bool recreated = FRecreatedJobs.erase(jobName) > 0;
  Broadcast(recreated ? "recreated:job" : "created:job");
  // Every page that lists jobs (the plate-maker export's too) reads the
  // program's list: it takes the new job in, and "loaded:jobs" follows.
  try {
    ReloadJobs();
  } catch (const std::exception& e) {
    spdlog::error("The jobs list was not reloaded after the new job {}: {}", jobName, e.what());
  }
}

void TReportServer::ProcessFreshlyCreateJobIndexDoc(const TJson& jsonIndex) {
  const std::string id = jsonIndex.is_object() ? jsonIndex.value("_id", "") : "";
  std::string date, time;
  try {
    const std::string stamp = jsonIndex.is_object() ? jsonIndex.value("timestamp", "") : "";
    // When the stamp cannot be read, both strings stay empty and the entry is still made, without
    // date and time.
    std::tie(date, time) =
        TParallelLoadJobs::DisplayDateTime(stamp, TStr::GetDateFormat(false), TStr::GetTimeFormat());
  } catch (const std::exception& e) {
    spdlog::warn("The new job {} has no readable time stamp: {}", id, e.what());
  }
  FIndexDocFreshlyCreated = {{"id", id}, {"key", id}, {"doc", jsonIndex}, {"d", date}, {"t", time}};
}

std::string TReportServer::GetNewIndexDoc() const {
  return FIndexDocFreshlyCreated.is_object() ? WriteJson(FIndexDocFreshlyCreated) : "{}";
}

}  // namespace vel
