// The job import task on the development server: a job made from the SVF
// sample, measured, with attachments, archived, deleted and imported again;
// a job name that exists; a status name tidied for the index; an archive
// without an index document; archives that are refused or fail half way,
// which leave no database behind.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/DateTime.h"
#include "common/Str.h"
#include "documents/DesignDoc.h"
#include "documents/JobIndexDoc.h"
#include "documents/ScoringDesign.h"
#include "tasks/JobArchive.h"
#include "tasks/JobDatabases.h"
#include "tasks/ParallelCreateJob.h"
#include "tasks/ParallelCreateMeasurement.h"
#include "tasks/ParallelImportJob.h"
#include "tasks/ParallelRecalculateJobIndexScore.h"
#include "tests/common/TempFolder.h"
#include "tests/tasks/JobWorld.h"
#include "tests/updater/ZipBuilder.h"

namespace vel {
namespace {

using namespace test;

// A smallest valid header. The names in it matter little to the import: these tests expect the job
// under the name in its status document, for example "Fresh" below, not "A".
const std::string kHeader = R"({"kind": "job-archive", "version": 1, "db_name": "job_a", "job_name": "A"})";

// 2026-03-04 05:<minute>:07 local time on the process clock.
std::chrono::system_clock::time_point ImportTime(int minute) {
  // EncodeDateTime and Now count in days, while the fixed clock wants a time point of
  // system_clock, so the local time is first shifted to UTC and then counted in seconds.
  const TDateTime local = EncodeDateTime({2026, 3, 4, 5, minute, 7, 0});
  const TDateTime offset = Now() - NowUTC();  // this machine's distance from UTC
  // Subtracting 25569 moves day zero to 1970-01-01, and 86400 turns days into seconds. The added
  // 0.5 rounds to the nearest second: fractions of a day are inexact, and a value just under the
  // second would be cut to 05:06:06 and change the expected database name.
  const double seconds = (local - offset - 25569.0) * 86400.0;
  return std::chrono::system_clock::time_point(std::chrono::seconds(static_cast<long long>(seconds + 0.5)));
}

// Each test runs a task to its end and judges it by its last message, which carries status, error,
// name and indexDoc, then compares that with what the server holds. Checks for leftover databases
// compare the list before and after, so they do not need an empty server.
class ImportJobTest : public JobWorldFixture {
 protected:
  void SetUp() override {
    JobWorldFixture::SetUp();
    // Set on the class, because the task objects are created later, one for each run.
    TTaskSettings::SetBodyPauses(false);
  }

  // Returns all messages of the run; callers take the last one. LoggedUser is left out entirely
  // when no user is given, rather than passed as an empty text.
  std::vector<TJson> Import(const std::string& file, const std::string& user = "") {
    TTaskParams params = {{"FileName", file}, {"CouchVersion", 3}};
    if (!user.empty()) params.push_back({"LoggedUser", user});
    return RunTask(std::make_shared<TParallelImportJob>(), params);
  }

  // A job from the SVF sample with one measured sheet; its database.
  std::string MakeJob(const std::string& name) {
    // Label and tab are part of the searched text, so only the job name field is changed. The
    // measurement below gets the same text, so the scan names the job it is filed under.
    const std::string svf = Replace(ReadSample("sheet_600.svf"), "JobName:\tCatalogue 2024-311", "JobName:\t" + name);
    const TJson done = LastMessage(RunTask(std::make_shared<TParallelCreateJob>(), {{"AutoMatch", "am1"}, {"SVFScan", svf}}));
    // EXPECT and not ASSERT, since the fatal form only works in functions returning void. After a
    // failure the helper goes on and returns an empty name if the message had no db_name.
    EXPECT_EQ(done["status"], "done") << done.dump().substr(0, 400);
    const std::string db = done.value("db_name", "");
    const TJson measured = LastMessage(RunTask(std::make_shared<TParallelCreateMeasurement>(),
                                               {{"DB", db}, {"Scan", svf}, {"ScanType", "svf"}, {"FilePath", "/in/scan"}}));
    EXPECT_EQ(measured["status"], "done") << measured.dump().substr(0, 400);
    return db;
  }

  // Every document of the database but the design documents, with
  // revisions and attachment contents.
  TJson Contents(const std::string& db) {
    // Both parameters must be set before the request. include_docs puts the document itself into
    // each row, and attachments makes the server send the contents as Base64 instead of stubs, so
    // two snapshots differ when an attachment's content does.
    client->AddQueryParam("include_docs", "true");
    client->AddQueryParam("attachments", "true");
    TJson docs = TJson::object();
    for (const TJson& row : client->GetAllDocs(db)) {
      const std::string id = row["id"];
      // Keyed by _id, so the order of the rows does not matter. _rev stays in the document on
      // purpose: two snapshots are equal only if the revisions are too. Design documents are left
      // to ExpectOurDesigns, as an import installs its own.
      if (id.rfind("_design/", 0) != 0) docs[id] = Unordered(row["doc"]);
    }
    return docs;
  }

  // Sorted, so that lists taken before and after an import can be compared directly.
  std::vector<std::string> JobDatabases() {
    std::vector<std::string> names;
    for (const TJson& name : client->GetAllDBs())
      if (name.get<std::string>().rfind("job_", 0) == 0) names.push_back(name);
    std::sort(names.begin(), names.end());
    return names;
  }

  void ExpectOurDesigns(const std::string& db) {
    for (const TDesignDoc& built :
         {TDesignDoc::CreateJobDesign(), TDesignDoc::CreateReportDesign(), TDesignDoc::CreateG7Design()}) {
      // The server adds _rev on saving, which a freshly built design lacks, so it is erased first.
      // The built one is written out and parsed again to compare both sides as plain JSON.
      TJson stored = client->GetDocument(db, built._id);
      stored.erase("_rev");
      EXPECT_EQ(Unordered(stored), Unordered(TJson::parse(WriteJson(built)))) << built._id;
    }
  }

  TempFolder temp;
};

// Takes a job through the whole circle: made, given attachments, recorded, archived, deleted,
// imported and compared with the record. The old index entry has to go before the import, because
// a name that is still filed is refused, as the next test shows.
TEST_F(ImportJobTest, ArchivedJobComesBackWithEveryDocumentAndItsIndexEntry) {
  const std::string name = "Round trip";
  const std::string db = MakeJob(name);
  // An attachment in the job and a preview image on its index entry.
  TJson status = client->GetDocument(db, "status");
  // The document was just read and so carries its current _rev; without it the server would treat
  // the save as a conflict. The same holds for the index entry below.
  status["_attachments"] = {{"note.txt", {{"content_type", "text/plain"}, {"data", "aGVsbG8="}}}};
  client->SaveBulk(db, TJson::array({status}));
  TJson index = client->GetDocument(kJobsIndexDB, name);
  index["operator_comments"] = "kept";
  index["_attachments"] = {{"front.png", {{"content_type", "image/png"}, {"data", "iVBORw0KGgo="}}}};
  client->SaveBulk(kJobsIndexDB, TJson::array({index}));
  // Taken after the attachment was saved, so the comparison covers it and the new revision of the
  // status document.
  const TJson before = Contents(db);
  ASSERT_TRUE(before.contains("measurement_7"));
  // Read again after saving, because the digest compared at the end is assigned by the server.
  const TJson indexBefore = client->GetDocument(kJobsIndexDB, name);

  const std::string file = temp / "job.qdmarchive";
  WriteJobArchive(*client, db, name, file);
  client->DeleteDatabase(db);
  client->DeleteDocument(kJobsIndexDB, name, "");
  // Listed once the old database is gone, so the expected list is this one plus the new database.
  auto databases = JobDatabases();

  // The new database is named after the time of the import, so the clock is held still while the
  // task runs: minute 6 gives job_2026-03-04-05-06-07.
  TFixedClockGuard clock(ImportTime(6));
  const TJson done = LastMessage(Import(file));
  ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 500);
  EXPECT_EQ(done["error"], false);
  EXPECT_EQ(done["name"], name);
  const std::string newDb = "job_2026-03-04-05-06-07";
  databases.push_back(newDb);
  std::sort(databases.begin(), databases.end());
  EXPECT_EQ(JobDatabases(), databases);
  EXPECT_EQ(Contents(newDb), before);
  ExpectOurDesigns(newDb);

  const TJson stored = client->GetDocument(kJobsIndexDB, name);
  EXPECT_EQ(Unordered(done["indexDoc"]), Unordered(stored));
  EXPECT_EQ(stored["db_name"], newDb);
  // These fields come over from the archived entry unchanged, unlike db_name, which has to point
  // to the new database.
  for (const char* key : {"customer", "targetset", "press", "timestamp", "operator_comments"})
    EXPECT_EQ(stored[key], indexBefore[key]) << key;
  // A plain read returns a stub without the image, but its digest is computed from the content, so
  // equal digests show that the image came back.
  EXPECT_EQ(stored["_attachments"]["front.png"]["digest"], indexBefore["_attachments"]["front.png"]["digest"]);
}

TEST_F(ImportJobTest, AJobNameThatExistsIsRefusedBeforeADatabaseIsMade) {
  // The leading underscore is moved to the end for the index, so this job is filed as "Twice_". It
  // is not deleted here, so its archive meets a name still in use.
  const std::string db = MakeJob("_Twice");
  const std::string file = temp / "job.qdmarchive";
  WriteJobArchive(*client, db, "Twice_", file);
  const auto databases = JobDatabases();
  const TJson refused = LastMessage(Import(file));
  EXPECT_EQ(refused["error"], true);
  EXPECT_EQ(refused["status"], "Job name already exists: Twice_");
  EXPECT_EQ(JobDatabases(), databases);
}

// The index entry has to be built from the archive's documents: name and customer from the status,
// with the blanks around " Fresh " cut off, the target set from the name of the targetset
// document, and the user from the task's parameters.
TEST_F(ImportJobTest, WithoutIndexDocumentANewRecordIsMadeInTheNextFreeSecond) {
  const std::string file = temp / "job.qdmarchive";
  ZipBuilder()
      .File("archive.json", kHeader)
      .File("docs/00001.json",
            R"([{"_id": "status", "_rev": "3-a", "name": " Fresh ", "customer": "Printer Ltd"},
                {"_id": "targetset", "_rev": "1-b", "name": "ISO Coated v2"}])")
      .Write(file);
  // A job made in the same second already has the first name.
  TFixedClockGuard clock(ImportTime(7));
  // Takes the name for 05:07:07, so the import has to move on to 05-07-08. Only the database name
  // shifts; the timestamp of the entry stays at 05:07:07.
  client->CreateDatabase("job_2026-03-04-05-07-07");

  const TJson done = LastMessage(Import(file, "anna"));
  ASSERT_EQ(done["status"], "done") << done.dump();
  const TJson stored = client->GetDocument(kJobsIndexDB, "Fresh");
  EXPECT_EQ(Unordered(done["indexDoc"]), Unordered(stored));
  EXPECT_EQ(stored["db_name"], "job_2026-03-04-05-07-08");
  EXPECT_EQ(stored["timestamp"], TStr::GetISODate(Now(), false));
  EXPECT_EQ(stored["timestamp"], "2026-03-04T05:07:07");
  EXPECT_EQ(stored["customer"], "Printer Ltd");
  EXPECT_EQ(stored["logged_username"], "anna");
  EXPECT_EQ(stored["targetset"], "ISO Coated v2");
  EXPECT_FALSE(stored.contains("_attachments"));
  // An ordinary first save would give a revision starting with 1, so "3-a" shows that the
  // archive's revision was kept.
  EXPECT_EQ(client->GetDocument("job_2026-03-04-05-07-08", "status")["_rev"], "3-a");
  ExpectOurDesigns("job_2026-03-04-05-07-08");
}

// A status name with blanks or leading underscores is tidied for the index
// entry; the restored status carries the same name, so the job's score
// update finds its entry.
TEST_F(ImportJobTest, TheRestoredStatusNamesTheJobAsItsIndexEntryDoes) {
  // raw is the name as the status holds it, filed the one expected in the index. " Padded " loses
  // its blanks; "__Lead" has both underscores moved to the end. One case makes a new entry, the
  // other starts from index.json.
  struct Case {
    const char* raw;
    const char* filed;
    bool withIndex;
  } cases[] = {{" Padded ", "Padded", false}, {"__Lead", "Lead__", true}};
  EnsureScoringViews(*client);  // the recalculation sums the sheets' scores there
  for (const Case& c : cases) {
    SCOPED_TRACE(c.raw);
    const TJson status = {{"_id", "status"}, {"_rev", "2-a"}, {"name", c.raw}, {"ok_sheet_number_front", 1}};
    const TJson scoring = {{"_id", "scoring"}, {"_rev", "1-s"}, {"type", "scoring-sheet"}, {"color_codes", {68, 58, 0}}};
    ZipBuilder zip;
    zip.File("archive.json", kHeader).File("docs/00001.json", WriteJson(TJson::array({status, scoring})));
    // The index document carries the untidied name as well, and a score of 12 that the
    // recalculation has to replace.
    if (c.withIndex) zip.File("index.json", WriteJson(TJson{{"_id", c.raw}, {"current_scoring", 12}}));
    const std::string file = temp / "job.qdmarchive";
    zip.Write(file);

    const TJson done = LastMessage(Import(file));
    ASSERT_EQ(done["status"], "done") << done.dump();
    EXPECT_EQ(done["name"], c.filed);
    const std::string db = done["indexDoc"]["db_name"];
    const TJson restored = client->GetDocument(db, "status");
    EXPECT_EQ(restored["name"], c.filed);

    // The task gets the status as it was restored in the database, so a name left untidied there
    // would point to no index entry.
    const TJson scored = LastMessage(RunTask(std::make_shared<TParallelRecalculateJobIndexScore>(),
                                             {{"DatabaseName", db},
                                              {"StatusDoc", WriteJson(restored)},
                                              {"TargetsetDoc", R"({"scoring_sheet": "scoring_iso"})"}}));
    ASSERT_EQ(scored["status"], "done") << scored.dump();
    const TJson stored = client->GetDocument(kJobsIndexDB, c.filed);
    // The archive holds no scored sheets, so the sum is 0. In the second case a 12 still standing
    // here would mean that the entry was not updated.
    EXPECT_EQ(stored["current_scoring"], 0);
    EXPECT_EQ(stored["current_scoring_color"], "error");
  }
}

// The archive's index document comes without its revision, deletion mark and
// attachment stubs.
TEST_F(ImportJobTest, AnIndexEntryDeletedEarlierIsCreatedAgain) {
  // Deleting a document leaves a deletion record under its id, so the import meets an id that was
  // used before.
  Put(kJobsIndexDB, {{"_id", "Returning"}, {"db_name", "job_old"}});
  client->DeleteDocument(kJobsIndexDB, "Returning", "");
  const std::string file = temp / "job.qdmarchive";
  // Passed on as they are, the foreign revision would conflict, the deletion mark would delete the
  // entry again, and the stub would refer to content the archive does not hold. The press must
  // survive, while db_name must be replaced.
  ZipBuilder()
      .File("archive.json", kHeader)
      .File("docs/00001.json", R"([{"_id": "status", "_rev": "1-a", "name": "Returning"}])")
      .File("index.json", R"({"_id": "Returning", "_rev": "5-z", "_deleted": true, "db_name": "job_old", "press": "XL 4",
                             "_attachments": {"front.png": {"stub": true, "digest": "md5-x"}}})")
      .Write(file);
  const TJson done = LastMessage(Import(file));
  ASSERT_EQ(done["status"], "done") << done.dump();
  const TJson stored = client->GetDocument(kJobsIndexDB, "Returning");
  EXPECT_EQ(stored["press"], "XL 4");
  EXPECT_NE(stored["db_name"], "job_old");
  EXPECT_EQ(stored["db_name"], done["indexDoc"]["db_name"]);
  EXPECT_FALSE(stored.contains("_attachments"));
}

TEST_F(ImportJobTest, RefusedArchivesLeaveNoDatabase) {
  ZipBuilder manyEntries;
  manyEntries.File("archive.json", kHeader);
  // With the header this makes 10001 entries. The task is given no limits, so the case relies on
  // its own limit being lower.
  for (int i = 0; i < 10000; ++i) manyEntries.File("x/" + std::to_string(i), "");
  // 64 MiB of one repeated byte, which shrinks to a tiny fraction when compressed.
  const std::string bomb(64u << 20, '\0');
  // A valid status document, so that cases using it fail for their one flaw and not for a missing
  // status. Its name is looked up in the index after each case.
  const std::string status = R"({"_id": "status", "_rev": "1-a", "name": "Hostile"})";
  struct Case {
    const char* what;
    std::string bytes;  // the file as it is; empty: the zip
    ZipBuilder zip;
    std::string message;  // the beginning of the error; "{}" stands for the path
  };
  // An empty message accepts any wording, which suits the revision case, where the refusal comes
  // from the server.
  const std::vector<Case> cases = {
      {"a database file", "SQLite format 3", {}, "Not a job archive: {}"},
      {"too many entries", "", manyEntries, "The archive holds too many entries"},
      {"ratio bomb", "", ZipBuilder().File("archive.json", kHeader).File("docs/00001.json", bomb),
       "Archive entry docs/00001.json refused: compression ratio too high"},
      {"no header", "", ZipBuilder().File("docs/00001.json", "[" + status + "]"), "Not a job archive: {}"},
      {"document without _id", "",
       ZipBuilder().File("archive.json", kHeader).File("docs/00001.json", "[" + status + R"(, {"a": 1}])"),
       "Archive entry docs/00001.json refused: a document without a text \"_id\""},
      // Stored as they are, the second would become a conflict of the first.
      {"documents twice", "",
       ZipBuilder().File("archive.json", kHeader)
           .File("docs/00001.json", "[" + status + R"(, {"_id": "press", "n": 1}])")
           .File("docs/00002.json", R"([{"_id": "press", "n": 2}, {"_id": "status", "name": "Other"}])"),
       "The archive holds documents more than once: press, status"},
      {"no status", "", ZipBuilder().File("archive.json", kHeader).File("docs/00001.json", R"([{"_id": "press"}])"),
       "Problem opening job database, status document is not found"},
      {"status without a name", "",
       ZipBuilder().File("archive.json", kHeader).File("docs/00001.json", R"([{"_id": "status", "name": 5}])"),
       "Problem opening job database, status document is not found"},
      // The database exists by then: the failed load removes it again.
      {"a revision the server refuses", "",
       ZipBuilder().File("archive.json", kHeader)
           .File("docs/00001.json", "[" + status + R"(, {"_id": "press", "_rev": "bogus"}])"),
       ""},
      {"no parameters", "", {}, "parameters-invalid"},
  };
  // Taken once before the loop, so a database left by one case also fails the cases after it.
  const auto databases = JobDatabases();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = temp / "hostile.qdmarchive";
    if (!c.bytes.empty())
      temp.Write("hostile.qdmarchive", c.bytes);
    else
      c.zip.Write(file);
    // This case is picked by its text, so changing "no parameters" in the table means changing it
    // here too.
    const auto messages = std::string(c.what) == "no parameters"
                              ? RunTask(std::make_shared<TParallelImportJob>(), {})
                              : Import(file);
    const TJson last = LastMessage(messages);
    EXPECT_EQ(last["error"], true);
    std::string expected = c.message;
    if (const auto at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, file);
    const std::string text = last.value("status", "");
    // Needed on its own, because the prefix check below holds for any text when the expected
    // message is empty.
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.rfind(expected, 0), 0u) << text;
    EXPECT_EQ(JobDatabases(), databases);
    EXPECT_FALSE(client->IsDocumentAvailable(kJobsIndexDB, "Hostile"));
  }
}

// The server runs validate_doc_update on writes, so the archive's _design/job would forbid saving
// documents once it was stored. Its version 999 must not make it win over the program's own
// design, and a design the program does not know is dropped.
TEST_F(ImportJobTest, DesignDocumentsOfTheArchiveGiveWayToOurs) {
  const std::string file = temp / "job.qdmarchive";
  ZipBuilder()
      .File("archive.json", kHeader)
      .File("docs/00001.json",
            R"([{"_id": "status", "_rev": "1-a", "name": "Designed"},
                {"_id": "_design/job", "_rev": "9-f", "version": 999,
                 "validate_doc_update": "function() { throw({forbidden: 'no'}); }"},
                {"_id": "_design/extra", "_rev": "1-e", "views": {}}])")
      .Write(file);
  const TJson done = LastMessage(Import(file));
  ASSERT_EQ(done["status"], "done") << done.dump();
  const std::string db = done["indexDoc"]["db_name"];
  ExpectOurDesigns(db);
  EXPECT_FALSE(client->IsDocumentAvailable(db, "_design/extra"));
}

}  // namespace
}  // namespace vel
