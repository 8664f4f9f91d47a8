// Job archives: writing a database page by page (design documents left out,
// revisions and attachments kept, the index document beside them, the target
// replaced only by a complete archive) and the checks of reading one that
// comes from outside.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/Str.h"
#include "tasks/JobArchive.h"
#include "tasks/JobDatabases.h"
#include "tests/common/TempFolder.h"
#include "tests/tasks/TaskRun.h"
#include "tests/updater/ZipBuilder.h"

namespace vel {
namespace {

using namespace test;
namespace fs = std::filesystem;

// The reader insists on this kind and version: below, the kind "update" and the version 2 are both
// refused. The two names come back as dbName and jobName of the archive.
const std::string kHeader = R"({"kind": "job-archive", "version": 1, "db_name": "job_a", "job_name": "A"})";

// Writing needs a database server to read from; the reading tests further down work on files alone
// and use plain TEST.
class JobArchiveWriteTest : public TaskServerFixture {};

TEST_F(JobArchiveWriteTest, PagesOfDocumentsWithRevisionsAttachmentsAndTheIndexDocument) {
  const std::string db = NewDatabase();
  TJson docs = TJson::array();
  // 1203 numbered documents and the photo fill two pages of 500 and leave 204 for a third, so both
  // full pages and a partly filled last one are written.
  for (int i = 0; i < 1203; ++i) docs.push_back({{"_id", fmt::format("doc_{:04}", i)}, {"n", i}});
  docs.push_back({{"_id", "_design/job"}, {"views", TJson::object()}});
  docs.push_back({{"_id", "photo"},
                  {"_attachments", {{"a.png", {{"content_type", "image/png"}, {"data", "iVBORw0KGgo="}}}}}});
  client->SaveBulk(db, docs);
  // A second save gives this document a later revision and the value 70 instead of 7, so the
  // archive must hold the current state. The save has to name the current _rev, or the server
  // would report a conflict.
  client->SaveBulk(db, TJson::array({{{"_id", "doc_0007"}, {"_rev", client->GetDocumentRevision(db, "doc_0007")}, {"n", 70}}}));
  EnsureDatabase(kJobsIndexDB);
  Put(kJobsIndexDB, {{"_id", "Archived job"}, {"db_name", db}});

  TempFolder temp;
  // The target already exists with other content, so the write has to replace it.
  const std::string path = temp.Write("job.qdmarchive", "an older archive");
  WriteJobArchive(*client, db, "Archived job", path);
  // The target must be the only file in the folder: nothing used while writing may stay behind.
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(temp.Path()), {}), std::vector<fs::path>{path});

  // Three pages: 500, 500 and the rest (1204 documents without the design).
  TZipReader zip(path, {}, "archive");
  for (const char* name : {"archive.json", "docs/00001.json", "docs/00002.json", "docs/00003.json", "index.json"})
    EXPECT_NE(zip.Find(name), nullptr) << name;
  EXPECT_EQ(zip.Find("docs/00004.json"), nullptr);
  // A full page counts the documents written to it, although the design document is left out.
  EXPECT_EQ(TJson::parse(zip.ReadAll(*zip.Find("docs/00001.json"))).size(), 500u);

  const TJobArchive archive = ReadJobArchive(path);
  EXPECT_EQ(archive.dbName, db);
  EXPECT_EQ(archive.jobName, "Archived job");
  ASSERT_EQ(archive.docs.size(), 1204u);
  EXPECT_EQ(archive.Find("_design/job"), nullptr);
  const TJson* changed = archive.Find("doc_0007");
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ((*changed)["n"], 70);
  EXPECT_EQ((*changed)["_rev"], client->GetDocumentRevision(db, "doc_0007"));
  const TJson* photo = archive.Find("photo");
  ASSERT_NE(photo, nullptr);
  // The content itself comes back, not a stub, so the archive can restore the attachment without
  // the old database.
  EXPECT_EQ((*photo)["_attachments"]["a.png"]["data"], "iVBORw0KGgo=");
  EXPECT_EQ(archive.index["db_name"], db);
  EXPECT_EQ(archive.index["_id"], "Archived job");
}

// Reading the missing database fails, and the older archive must then be intact byte for byte,
// with no half-written file beside it.
TEST_F(JobArchiveWriteTest, AFailureLeavesTheTargetAsItWas) {
  TempFolder temp;
  const std::string path = temp.Write("job.qdmarchive", "an older archive");
  EXPECT_ANY_THROW(WriteJobArchive(*client, "no-such-database", "A", path));
  EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(temp.Path()), {}), std::vector<fs::path>{path});
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "an older archive");
}

TEST(JobArchiveRead, ArchivesFromOutsideAreChecked) {
  // The header and the entries a, b and c make four, one more than this limit allows.
  TZipLimits fewEntries;
  fewEntries.maxEntries = 3;
  const std::string bomb(64u << 20, '\0');
  struct Case {
    const char* what;
    std::string bytes;  // the file as it is; empty: the zip
    ZipBuilder zip;
    TZipLimits limits;
    std::string message;  // the beginning of the error; "{}" stands for the path
  };
  // Empty limits stand for the reader's defaults. Page errors name the entry itself: the case with
  // only docs/00002.json expects that name, not a number counted from the pages present.
  const std::vector<Case> cases = {
      {"not a zip", "SQLite format 3", {}, {}, "Not a job archive: {}"},
      {"no header", "", ZipBuilder().File("docs/00001.json", "[]"), {}, "Not a job archive: {}"},
      {"another kind", "", ZipBuilder().File("archive.json", R"({"kind": "update", "version": 1})"), {},
       "Not a job archive: {}"},
      {"a later version", "", ZipBuilder().File("archive.json", R"({"kind": "job-archive", "version": 2})"), {},
       "Not a job archive: {}"},
      {"too many entries", "",
       ZipBuilder().File("archive.json", kHeader).File("a", "").File("b", "").File("c", ""), fewEntries,
       "The archive holds too many entries"},
      {"ratio bomb", "", ZipBuilder().File("archive.json", kHeader).File("docs/00001.json", bomb), {},
       "Archive entry docs/00001.json refused: compression ratio too high"},
      {"page not JSON", "", ZipBuilder().File("archive.json", kHeader).File("docs/00001.json", "[{"), {},
       "Archive entry docs/00001.json refused: not JSON"},
      {"page not an array", "", ZipBuilder().File("archive.json", kHeader).File("docs/00001.json", "{}"), {},
       "Archive entry docs/00001.json refused: not an array of documents"},
      {"document without _id", "",
       ZipBuilder().File("archive.json", kHeader).File("docs/00002.json", R"([{"name": "x"}])"), {},
       "Archive entry docs/00002.json refused: a document without a text \"_id\""},
      {"_id not text", "", ZipBuilder().File("archive.json", kHeader).File("docs/00001.json", R"([{"_id": 7}])"),
       {}, "Archive entry docs/00001.json refused: a document without a text \"_id\""},
      {"index not a document", "", ZipBuilder().File("archive.json", kHeader).File("index.json", "[]"), {},
       "Archive entry index.json refused: not a document"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder temp;
    const std::string path = temp / "job.qdmarchive";
    if (c.bytes.empty())
      c.zip.Write(path);
    else
      temp.Write("job.qdmarchive", c.bytes);
    std::string expected = c.message;
    if (const auto at = expected.find("{}"); at != std::string::npos) expected.replace(at, 2, path);
    // Only EGeneralError counts as a refusal; another kind of exception leaves the loop and fails
    // the test.
    try {
      ReadJobArchive(path, c.limits);
      ADD_FAILURE() << "not refused";
    } catch (const EGeneralError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
    }
  }
}

TEST(JobArchiveRead, OnePageAtATimeWithinThePageSize) {
  TempFolder temp;
  const std::string path = temp / "job.qdmarchive";
  // The 3000 letters alone exceed the page size of 2000 bytes given to the first reader below.
  const std::string big = R"([{"_id": "b", "text": ")" + std::string(3000, 'x') + R"("}])";
  ZipBuilder()
      .File("archive.json", kHeader)
      .File("docs/00001.json", R"([{"_id": "a"}, {"_id": "status", "name": "A"}])")
      .File("docs/00002.json", big)
      .Write(path);
  // The size is checked when a page is read, not on opening: the reader still counts both pages
  // and returns the first. Pages are numbered from 0, so ReadPage(1) reads docs/00002.json.
  TJobArchiveReader reader(path, {}, 2000);
  ASSERT_EQ(reader.PageCount(), 2u);
  EXPECT_EQ(reader.ReadPage(0).size(), 2u);
  try {
    reader.ReadPage(1);
    ADD_FAILURE() << "a page over the size was read";
  } catch (const EGeneralError& e) {
    EXPECT_EQ(std::string(e.what()), "Archive entry docs/00002.json refused: a page larger than 2000 bytes");
  }
  // Without the small page size the same file can be scanned to its end. Scan returns just the
  // wanted documents it finds, keyed by _id; "missing" gets no entry and raises no error.
  TJobArchiveReader roomy(path);
  const auto kept = roomy.Scan({"status", "missing"});
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept.at("status")["name"], "A");
}

// The second page is put into the zip before the first, yet the documents must come out as a, b,
// c, so pages are ordered by entry name. An entry such as notes.txt, which belongs to no part of
// the format, is no reason to refuse the archive.
TEST(JobArchiveRead, DesignAndLocalDocumentsAreDroppedPagesReadInOrder) {
  TempFolder temp;
  const std::string path = temp / "job.qdmarchive";
  ZipBuilder()
      .File("archive.json", kHeader)
      .File("docs/00002.json", R"([{"_id": "c"}, {"_id": "_local/x"}])")
      .File("docs/00001.json", R"([{"_id": "a", "_rev": "1-x"}, {"_id": "_design/job", "views": {}}, {"_id": "b"}])")
      .File("notes.txt", "ignored")
      .Write(path);
  const TJobArchive archive = ReadJobArchive(path);
  std::vector<std::string> ids;
  for (const TJson& doc : archive.docs) ids.push_back(doc["_id"]);
  EXPECT_EQ(ids, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(archive.dbName, "job_a");
  EXPECT_EQ(archive.jobName, "A");
  // Without index.json the index stays null, which tells a reader of the archive that there was
  // none.
  EXPECT_TRUE(archive.index.is_null());
}

}  // namespace
}  // namespace vel
