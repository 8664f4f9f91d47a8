// Job archive and deletion commands against the dev server: a sample job
// exported and imported into a new database, refused Windows archives, the
// deletion of the current job, the trend data and the import queue.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/common/TempFolder.h"
#include "tests/couch/CouchFixture.h"
#include "tests/shell/ReportSettingsFixture.h"

namespace vel::test {
namespace {

// Drives the job archive, deletion, trend and import queue commands through the service as the
// page would, and checks both the broadcasts it sends and what is then stored in CouchDB. Jobs are
// seeded and inspected with a separate client on the same server, so the checks do not rely on the
// service's own view. File dialogs get their answer pushed before the command that opens them, and
// work that ends in the background is awaited with RunUntil. Broadcast counts add up within a
// test, so later expectations include the earlier commands.
constexpr const char* kIndex = TReportServer::kJobsReportDB;

class ReportJobArchiveTest : public ReportSettingsFixture {
 protected:
  void SetUp() override {
    ReportSettingsFixture::SetUp();
    client = std::make_unique<TCouchDBIndy>(TestDbServer::Shared().Url());
  }

  // A job database with a revised document and attachments, and its entry
  // in the jobs index.
  void MakeJob(const std::string& name, const std::string& db) {
    Couch().CreateDatabase(db);
    Couch().SaveBulk(db, TJson::array({{{"_id", "status"}, {"name", name}, {"customer", "Atlas"}},
                                     {{"_id", "measurement_1"},
                                      {"_attachments", {{"scan.txt", {{"content_type", "text/plain"},
                                                                      {"data", "c2Nhbg=="}}}}}}}));
    // Saving the read document again gives "status" a second revision, so a later comparison also
    // covers a document that is past its first one.
    TJson status = Couch().GetDocument(db, "status");
    status["operator"] = "Kim";
    Couch().SaveDocument(db, status);
    TJson index = {{"_id", name}, {"db_name", db}, {"timestamp", "2026-12-01T08:00:00"}, {"customer", "Atlas"}};
    Couch().SaveDocument(kIndex, index);
  }

  // Every document but the design documents, with revisions and
  // attachment contents.
  TJson Contents(const std::string& db) {
    // Without include_docs the rows would carry no documents, and without attachments CouchDB
    // would return only stubs, hiding a lost or changed attachment.
    Couch().StartQuery();
    Couch().AddQueryParam("include_docs", "true");
    Couch().AddQueryParam("attachments", "true");
    TJson docs = TJson::object();
    for (const TJson& row : Couch().GetAllDocs(db)) {
      const std::string id = row["id"];
      if (id.rfind("_design/", 0) != 0) docs[id] = Unordered(row["doc"]);
    }
    return docs;
  }

  // The quotes make the name match as a whole JSON string: "Sample" is not found in "Sample 2".
  bool ListHas(const std::string& name) {
    return SettingsJobsList().find("\"" + name + "\"") != std::string::npos;
  }
  std::string SettingsJobsList() { return service->JobsIndex().GetJobsList(); }

  TCouchDBIndy& Couch() { return *client; }
  std::unique_ptr<TCouchDBIndy> client;  // made once the account is configured
  TempFolder files;
};

TEST_F(ReportJobArchiveTest, ExportedJobComesBackInANewDatabaseAndJoinsTheJobsList) {
  Start();
  MakeJob("Sample", "job_sample_archive");
  const TJson before = Contents("job_sample_archive");
  const std::string file = files / "Sample.qdmarchive";

  dialogs->Push({file});
  EXPECT_EQ(Call("ExportJob", {"Sample"}), TJson::object());
  EXPECT_EQ(dialogs->Requests().back().options.fileName, "Sample.qdmarchive");
  // Waiting for either outcome ends a failed export at once with its error text instead of running
  // into the time limit.
  ASSERT_TRUE(RunUntil([&] { return !revealed.empty() || Count("error") > 0; })) << service->GetLastError();
  EXPECT_EQ(revealed, std::vector<std::string>{file});
  EXPECT_EQ(Count("spin:show"), 1);
  EXPECT_EQ(Count("spin:hide"), 1);

  // With the database and the index entry gone, the job can only come back from the archive file.
  Couch().DeleteDatabase("job_sample_archive");
  Couch().DeleteDocument(kIndex, "Sample", "");
  dialogs->Push({file});
  Call("ImportJob");
  ASSERT_TRUE(RunUntil([&] { return Count("created:job") > 0 || Count("error") > 0; })) << service->GetLastError();
  EXPECT_EQ(Count("created:job"), 1) << service->GetLastError();
  EXPECT_EQ(Count("spin:hide"), 2);

  const TJson index = Couch().GetDocument(kIndex, "Sample");
  const std::string newDb = index.value("db_name", "");
  EXPECT_NE(newDb, "job_sample_archive");
  EXPECT_EQ(newDb.rfind("job_", 0), 0u) << newDb;
  EXPECT_EQ(index["customer"], "Atlas");
  // The documents are compared with their _rev, so the import has to keep revisions and not save
  // the documents as new ones.
  EXPECT_EQ(Contents(newDb), before);
  ASSERT_TRUE(RunUntil([&] { return ListHas("Sample"); })) << SettingsJobsList();
  // The import chose this name, so it is known only here.
  Couch().DeleteDatabase(newDb);
}

TEST_F(ReportJobArchiveTest, FailedExportsAndWindowsArchivesAreReported) {
  Start();
  dialogs->Push({files / "Missing.qdmarchive"});
  Call("ExportJob", {"Missing"});
  ASSERT_TRUE(RunUntil([&] { return Count("error") > 0; }));
  EXPECT_EQ(LastError(), (TJson{{"title", "Error exporting job"}, {"content", "Job not found: Missing"}}));
  EXPECT_EQ(Count("spin:hide"), 1);
  EXPECT_FALSE(std::filesystem::exists(files / "Missing.qdmarchive"));

  // Both spellings must be refused, so the extension check ignores case. The error is expected as
  // soon as the call returns, without running the loop.
  for (const char* name : {"old.couch", "OLD.COUCH"}) {
    dialogs->Push({files.Write(name, "a database file")});
    Call("ImportJob");
    EXPECT_EQ(LastError(), (TJson{{"title", "Error importing job"},
                                  {"content", "Archives of the Windows version cannot be imported"}}))
        << name;
  }
  dialogs->Push({files.Write("broken.qdmarchive", "no zip")});
  Call("ImportJob");
  // One hide comes from the failed export and one from this import; the two refused archives add
  // none.
  ASSERT_TRUE(RunUntil([&] { return Count("spin:hide") == 2; }));
  EXPECT_EQ(LastError()["title"], "Error importing job");
  EXPECT_EQ(Count("created:job"), 0);
}

TEST_F(ReportJobArchiveTest, DeletingTheCurrentJobClearsCurrentReportOthersLeaveItAlone) {
  Start();
  MakeJob("Doomed", "job_doomed_delete");
  MakeJob("Other", "job_other_delete");
  TJson current = Couch().GetDocument(TReportServer::kCentralDB, "current-report");
  current["currentjob_name"] = "Doomed";
  current["currentjob_db"] = "job_doomed_delete";
  Couch().SaveDocument(TReportServer::kCentralDB, current);
  // The document was changed behind the service's back, so it is asked for here, and the assertion
  // makes sure the store names the job before anything is deleted.
  Value("GetCurrentDoc");
  const auto& store = service->DataStore();
  ASSERT_EQ(store.currentDoc.currentjob_name, "Doomed");

  Value("DeleteJobs", {R"(["Other"])"});
  ASSERT_TRUE(RunUntilBroadcast("loaded:jobs"));
  EXPECT_FALSE(Couch().IsDatabaseAvailable("job_other_delete"));
  EXPECT_EQ(Count("cleared:currentjob"), 0);
  EXPECT_EQ(Central("current-report")["currentjob_name"], "Doomed");

  Value("DeleteJobs", {R"(["Doomed"])"});
  // The page is told before the call returns, while the emptied store is only awaited on the loop.
  EXPECT_EQ(Count("cleared:currentjob"), 1);
  ASSERT_TRUE(RunUntil([&] { return store.currentDoc.currentjob_name.empty(); }));
  const TJson cleared = Central("current-report");
  EXPECT_FALSE(cleared.contains("currentjob_name")) << cleared.dump();
  EXPECT_FALSE(cleared.contains("currentjob_db")) << cleared.dump();
  // The first "loaded:jobs" answered the deletion of "Other", so the second one is awaited.
  ASSERT_TRUE(RunUntilBroadcast("loaded:jobs", 2));
  EXPECT_FALSE(Couch().IsDatabaseAvailable("job_doomed_delete"));
  EXPECT_FALSE(ListHas("Doomed"));
}

TEST_F(ReportJobArchiveTest, TrendDataAndImportQueue) {
  Start();
  // A jobs index without its trend view: the module's failure reaches the
  // page.
  TCouchDBIndy(TestDbServer::Shared().Url()).DeleteDocument("velmora-jobs-report", "_design/jobs", "");
  // The call itself answers with an empty list; the failure arrives later through the loop.
  EXPECT_EQ(Value("GetJobsTrendData", {true}), "[]");
  ASSERT_TRUE(RunUntil([&] { return Count("error") > 0 || Count("trenddata:refresh") > 0; }));
  EXPECT_EQ(LastError(), (TJson{{"title", "Error on initialization"}, {"content", "Missing jobs database"}}));

  EXPECT_EQ(Value("GetReportsQueue"), "{}");
  service->EnsureRecentImport("/scans/a");
  // Repeating a folder must neither add a second entry nor change its empty queue.
  service->EnsureRecentImport("/scans/a");
  EXPECT_EQ(TJson::parse(Value("GetReportsQueue").get<std::string>()),
            (TJson{{"/scans/a", {{"queue", TJson::array()}}}}));
}

}  // namespace
}  // namespace vel::test
