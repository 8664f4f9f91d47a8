// The job export task: the archive of a job found through the jobs index,
// read from the server that holds the job (the other workstation's in remote
// mode), and the errors that leave no file behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "tasks/JobArchive.h"
#include "tasks/JobDatabases.h"
#include "tasks/ParallelExportJob.h"
#include "tests/common/TempFolder.h"
#include "tests/tasks/TaskRun.h"

namespace vel {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Builds small jobs on a database server, exports them with the task and checks its last message
// and the archive it leaves. MakeJob writes the job's database and then the jobs index entry that
// leads to it; the task gets only a job name and a file name and must find the rest itself.
// ReadJobArchive reads the file back for comparison with the server. The remote test changes
// process-wide settings, which must be in place before the task starts.
class ExportJobTest : public TaskServerFixture {
 protected:
  // A job database with a revised document and an attachment, and its
  // entry in the jobs index.
  static void MakeJob(ICouchDB& couch, const std::string& db, const std::string& name) {
    couch.CreateDatabase(db);
    couch.SaveBulk(db, TJson::array({{{"_id", "status"}, {"name", name}},
                                     {{"_id", "measurement_1"},
                                      {"_attachments", {{"scan.txt", {{"content_type", "text/plain"},
                                                                      {"data", "c2Nhbg=="}}}}}}}));
    // Read back first, because CouchDB accepts a change only with the current _rev. The second
    // save makes "customer" a field of the newer revision alone, so an archive of the first one
    // would be noticed.
    TJson status = couch.GetDocument(db, "status");
    status["customer"] = "Atlas";
    couch.SaveDocument(db, status);
    if (!couch.IsDatabaseAvailable(kJobsIndexDB)) couch.CreateDatabase(kJobsIndexDB);
    TJson index = {{"_id", name}, {"db_name", db}};
    // An entry with this name may remain from an earlier call, and saving over it needs its
    // revision. For a new name the revision is empty and _rev stays out.
    const std::string rev = couch.GetDocumentRevision(kJobsIndexDB, name);
    if (!rev.empty()) index["_rev"] = rev;
    couch.SaveDocument(kJobsIndexDB, index);
  }

  TempFolder temp;
};

TEST_F(ExportJobTest, ArchiveCarriesTheJobsDocumentsRevisionsAttachmentsAndIndexEntry) {
  const std::string db = "job_export_" + NewDatabase();
  MakeJob(*client, db, "Export me");
  const std::string file = temp / "Export me.qdmarchive";

  const TJson done = LastMessage(RunTask(std::make_shared<TParallelExportJob>(),
                                         {{"JobName", "Export me"}, {"FileName", file}}));
  ASSERT_EQ(done["status"], "done") << done.dump();

  const TJobArchive archive = ReadJobArchive(file);
  EXPECT_EQ(archive.dbName, db);
  EXPECT_EQ(archive.jobName, "Export me");
  ASSERT_EQ(archive.docs.size(), 2u);
  const TJson* status = archive.Find("status");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ((*status)["_rev"], client->GetDocumentRevision(db, "status"));
  EXPECT_EQ((*status)["customer"], "Atlas");
  const TJson* measurement = archive.Find("measurement_1");
  ASSERT_NE(measurement, nullptr);
  EXPECT_EQ((*measurement)["_attachments"]["scan.txt"]["data"], "c2Nhbg==");
  EXPECT_EQ(archive.index["db_name"], db);
}

TEST_F(ExportJobTest, FailuresAreReportedAndLeaveNoFile) {
  const std::string db = NewDatabase();
  EnsureDatabase(kJobsIndexDB);
  Put(kJobsIndexDB, {{"_id", "No database"}, {"customer", "x"}});
  // The entry is complete but the database it names is not created here, so the lookup succeeds
  // and the failure comes later.
  Put(kJobsIndexDB, {{"_id", "Database gone"}, {"db_name", "job_never_made_" + db}});
  const std::string file = temp / "out.qdmarchive";
  struct Case {
    TTaskParams params;
    std::string error;  // the status text, or its beginning
  };
  const Case cases[] = {
      {{{"FileName", file}}, "parameters-invalid"},
      {{{"JobName", "Missing"}}, "parameters-invalid"},
      {{{"JobName", "Missing"}, {"FileName", file}}, "Job not found: Missing"},
      {{{"JobName", "No database"}, {"FileName", file}}, "Job has no database: No database"},
      {{{"JobName", "Database gone"}, {"FileName", file}}, ""},
  };
  for (const Case& c : cases) {
    const TJson last = LastMessage(RunTask(std::make_shared<TParallelExportJob>(), c.params));
    EXPECT_EQ(last["error"], true) << last.dump();
    // An empty text, as in the "Database gone" case, leaves the wording open; the error flag and
    // the absent file are still checked.
    if (!c.error.empty()) {
      EXPECT_EQ(last["status"], c.error);
    }
    EXPECT_FALSE(fs::exists(file)) << last.dump();
  }
  // Counts what is left under any name, so a partly written file beside the target would also fail
  // the test.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.Path()), {}), 0);
}

TEST_F(ExportJobTest, RemoteModeReadsTheJobFromTheOtherWorkstation) {
  TestDbServer remote;
  // The configured local server does not answer; the other workstation's
  // knows the configured account.
  SystemSettings settings = *TSettings::Get();
  // No server listens on this port, so the export can succeed only by reading from the remote one.
  settings.databaseUrl = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
  settings.databasePassword = remote.Password();
  TSettings::Set(settings);
  TTaskSettings::SetRemotePort(remote.Port());
  TTaskSettings::SetRemoteHost(remote.Host());
  TCouchDBIndy remoteClient(remote.Url());
  MakeJob(remoteClient, "job_remote", "Remote job");

  const std::string file = temp / "remote.qdmarchive";
  const TJson done = LastMessage(RunTask(std::make_shared<TParallelExportJob>(),
                                         {{"JobName", "Remote job"}, {"FileName", file}}));
  // Reset before the assertions: a failed ASSERT leaves the test at once, and remote mode would
  // stay on for the tests after it.
  TTaskSettings::SetRemoteHost("");
  TTaskSettings::SetRemotePort(5984);
  ASSERT_EQ(done["status"], "done") << done.dump();
  EXPECT_EQ(ReadJobArchive(file).dbName, "job_remote");
}

}  // namespace
}  // namespace vel
