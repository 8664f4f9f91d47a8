#pragma once
// Brings an archived job back (tasks/JobArchive.h) on the local server: a
// new database "job_" + the current time holding the archive's documents as
// they are (revisions and attachments included), this system's own job,
// reports and g7 designs, and the job's entry in the jobs index
// "velmora-jobs-report": the archive's own index document with the new
// "db_name", or else a new record. Parameters "FileName" (the archive),
// "CouchVersion" (read, of no use any more: every server takes the archive
// through its HTTP interface) and "LoggedUser" (for the new record). Ends
// with "done", "indexDoc" and "name", or an error; nothing of a failed
// import stays behind.
#include <chrono>
#include <string>

#include "common/Json.h"
#include "tasks/ParallelBase.h"

namespace vel {

class TJobArchiveReader;

class TParallelImportJob : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(1500); }

 private:
  // A database name for the job that the server does not have yet.
  std::string NewDatabaseName();
  // Fills the created database and registers the job; the index record.
  TJson Restore(TJobArchiveReader& archive, const TJson& status, const std::string& dbName,
                const std::string& jobName);
  // Saves the archive's index document of the job under the new database.
  TJson RegisterArchivedIndex(TJson doc, const std::string& dbName, const std::string& jobName);
  TJson RegisterNewIndex(const TJson& status, const std::string& dbName, const std::string& jobName,
                         const std::string& targetsetName);

  // Deletes the database of a failed import and an index entry naming it.
  void RemoveFailedImport(const std::string& dbName, const std::string& jobName);
  // Ends the body after an error was reported.
  [[noreturn]] void Fail(const std::string& errorId);
};

}  // namespace vel
