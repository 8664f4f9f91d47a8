/*
 * Deletes the jobs named in a JSON list, one after another, and gathers the names of those that
 * failed into a single error at the end. Each job's index document is read first, because it alone
 * tells which database belongs to the job.
 */
#include "tasks/ParallelDeleteJobs.h"

#include <spdlog/spdlog.h>

#include <cctype>

#include "common/Str.h"
#include "tasks/JobDatabases.h"

namespace vel {

namespace {

// Every job database is named so; the index document's "db_name" is not
// trusted to name one (an empty name or a shared database must never go).
constexpr std::string_view kJobDatabasePrefix = "job_";

// True for empty text too, since the loop then finds nothing to object to.
bool IsBlank(const std::string& text) {
  for (const char c : text)
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

void TParallelDeleteJobs::DeleteJob(const std::string& indexDB, const std::string& name) {
  const TJson indexDoc = FCouch->GetDocument(indexDB, name);
  const TJson dbName = indexDoc.value("db_name", TJson());
  if (!dbName.is_string() || !dbName.get<std::string>().starts_with(kJobDatabasePrefix) ||
      dbName.get<std::string>().size() == kJobDatabasePrefix.size())
    throw EGeneralError("The index document of job " + name + " names no job database: " + WriteJson(dbName));
  // The database goes first: if that fails, the exception leaves the index document in place, so
  // the job can still be found.
  FCouch->DeleteDatabase(dbName.get<std::string>());
  FCouch->DeleteDocument(indexDB, name, indexDoc.value("_rev", std::string()));
}

void TParallelDeleteJobs::Start() {
  const TTaskParameters& params = Parameters();
  // Must come before the first read, as every later call goes through FCouch.
  ReRootAtRemote(FCouch, params["RemoteHost"].AsString());
  const std::string specificDB = params["SpecificDB"].AsString();
  const std::string indexDB = specificDB.empty() ? kJobsIndexDB : specificDB;
  if (!params.Exists("Jobs")) {
    SetError("parameters-invalid");
    return;
  }
  TJson jobs;
  try {
    jobs = TJson::parse(params["Jobs"].AsString());
  } catch (const TJson::parse_error&) {
    // Null is no array, so unreadable text ends in the check below.
    jobs = nullptr;
  }
  if (!jobs.is_array()) {
    SetError("parameters-invalid");
    return;
  }

  std::string left;
  for (const TJson& job : jobs) {
    // An entry that is no string is tried under its JSON text, 12 as "12", so that a failure can
    // be named.
    const std::string name = job.is_string() ? job.get<std::string>() : WriteJson(job);
    if (IsBlank(name)) continue;
    try {
      DeleteJob(indexDB, name);
    } catch (const std::exception& e) {
      // The other jobs are still deleted; the answer names this one.
      spdlog::error("Job {} not deleted: {}", name, e.what());
      left += (left.empty() ? "" : ", ") + name;
    }
  }
  if (!left.empty()) {
    SetError("Jobs not deleted: " + left);
    return;
  }
  SetStatus("done");
}

}  // namespace vel
