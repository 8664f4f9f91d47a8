/*
 * Looks up a job's database name in the jobs index and hands it to WriteJobArchive; a bad
 * parameter, a missing entry or an exception sets an error and returns before "done" is reached.
 */
#include "tasks/ParallelExportJob.h"

#include <exception>
#include <string>

#include "couch/CouchErrors.h"
#include "tasks/JobArchive.h"
#include "tasks/JobDatabases.h"

namespace vel {

void TParallelExportJob::Start() {
  TParallelBase::Start();
  const TTaskParameters& params = Parameters();
  if (!params.Exists("JobName") || !params.Exists("FileName") || params["JobName"].AsString().empty() ||
      params["FileName"].AsString().empty()) {
    SetError("parameters-invalid");
    return;
  }
  const std::string jobName = params["JobName"].AsString();
  const std::string file = params["FileName"].AsString();
  try {
    TJson index;
    try {
      index = FCouch->GetDocument(kJobsIndexDB, jobName);
    } catch (const ECouchError_NotFound&) {
      // A missing index entry gets its own message here; other failures of the look-up reach the
      // outer handler, which reports their own text.
      SetError("Job not found: " + jobName);
      return;
    }
    const auto db = index.find("db_name");
    if (db == index.end() || !db->is_string() || db->get<std::string>().empty()) {
      SetError("Job has no database: " + jobName);
      return;
    }
    WriteJobArchive(*FCouch, db->get<std::string>(), jobName, file);
  } catch (const std::exception& e) {
    SetError(e.what());
    return;
  }
  SetStatus("done");
}

}  // namespace vel
