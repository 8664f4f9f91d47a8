// The jobs list and the job deletion against the development server: a jobs
// index with design documents and a damaged time stamp, cancellation, blank
// names, index documents that name no job database and a failing job among
// good ones.
#include <gtest/gtest.h>

#include <clocale>
#include <memory>

#include "tasks/ManualMainLoop.h"
#include "tasks/ParallelDeleteJobs.h"
#include "tasks/ParallelLoadJobs.h"
#include "tests/support/LocaleGuard.h"
#include "tests/tasks/TaskRun.h"

namespace vel {
namespace {

using namespace test;

// The texts a task sent, unparsed (the jobs list is an array, not a status).
std::vector<std::string> RunForTexts(std::shared_ptr<TParallelBase> worker, const TTaskParams& params,
                                     bool cancelled) {
  // With a manual loop the test decides when messages are delivered, and the handler runs on the
  // test's own thread. The list of texts therefore needs no lock.
  auto loop = std::make_shared<TManualMainLoop>();
  std::vector<std::string> texts;
  auto task = TTaskControl::Create(std::move(worker), "", loop);
  for (const auto& [name, value] : params) task->SetParameter(name, value);
  task->OnMessage([&texts](TTaskControl&, const TTaskMessage& msg) { texts.push_back(msg.Data); });
  // Signalled before Schedule, so the task finds the cancellation from its first step and the
  // result does not depend on timing.
  if (cancelled) task->CancellationToken().Signal();
  task->Schedule();
  // The wait has a limit, so a task that hangs fails the test instead of blocking the run.
  EXPECT_TRUE(task->WaitFor(std::chrono::seconds(60)));
  // Must come after the wait and before the return: the texts are collected only while the loop
  // runs its pending messages.
  loop->RunPending();
  return texts;
}

class JobsListTest : public TaskServerFixture {
 protected:
  // A jobs index: three jobs (one with a time stamp that does not parse) and
  // two design documents.
  std::string MakeIndex() {
    const std::string index = NewDatabase();
    Put(index, {{"_id", "Alpha"}, {"db_name", "job_a"}, {"timestamp", "2024-05-21T14:07:32"}});
    Put(index, {{"_id", "Beta"}, {"db_name", "job_b"}, {"timestamp", "2024-12-03T08:05:09"}});
    Put(index, {{"_id", "Damaged"}, {"db_name", "job_c"}, {"timestamp", "05/21/2024 2 PM"}});
    // Design documents lie among the jobs in the same database and turn up in a listing of all
    // documents, so the task has to leave them out.
    Put(index, {{"_id", "_design/jobs"}, {"views", {{"all", {{"map", "function (doc) { emit(doc._id, null); }"}}}}}});
    Put(index, {{"_id", "_design/trend"}, {"views", {{"all", {{"map", "function (doc) { emit(null, null); }"}}}}}});
    return index;
  }
};

TEST_F(JobsListTest, EveryJobWithDisplayDateAndTimeWithoutDesignDocuments) {
  // Fixes the display formats, day first with a two-digit year; otherwise the expected texts would
  // depend on the machine's settings.
  LocaleGuard locale(LC_TIME, "de_DE.UTF-8");
  ASSERT_TRUE(locale.Available());
  const std::string index = MakeIndex();
  const auto texts = RunForTexts(std::make_shared<TParallelLoadJobs>(), {{"DatabaseName", index}}, false);
  ASSERT_EQ(texts.size(), 1u);
  const TJson list = TJson::parse(texts[0]);
  ASSERT_TRUE(list.is_array()) << texts[0];

  // The jobs come in the order of their ids. A stamp without a zone is shown as it stands,
  // 14:07:32 staying 14:07:32. The damaged stamp gives empty texts, but its job remains in the
  // list.
  const struct {
    const char* id;
    const char* d;
    const char* t;
  } expected[] = {
      {"Alpha", "21.05.24", "14:07:32"},
      {"Beta", "03.12.24", "08:05:09"},
      {"Damaged", "", ""},
  };
  // Must stop the test when the sizes differ, because the loop uses the same index for both lists.
  ASSERT_EQ(list.size(), std::size(expected)) << texts[0].substr(0, 400);
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(expected[i].id);
    EXPECT_EQ(list[i]["id"], expected[i].id);
    EXPECT_EQ(list[i]["doc"]["_id"], expected[i].id);
    EXPECT_EQ(list[i]["d"], expected[i].d);
    EXPECT_EQ(list[i]["t"], expected[i].t);
  }
}

TEST_F(JobsListTest, CancelledOrWithoutDatabaseName) {
  const std::string index = MakeIndex();
  // A cancelled task sends nothing at all, neither a partial list nor an error, so a caller cannot
  // wait for a closing message.
  EXPECT_TRUE(RunForTexts(std::make_shared<TParallelLoadJobs>(), {{"DatabaseName", index}}, true).empty());

  const auto invalid = RunForTexts(std::make_shared<TParallelLoadJobs>(), {}, false);
  ASSERT_EQ(invalid.size(), 1u);
  EXPECT_EQ(TJson::parse(invalid[0])["status"], "parameters-invalid");
  EXPECT_EQ(TJson::parse(invalid[0])["error"], true);
}

class DeleteJobsTest : public TaskServerFixture {
 protected:
  // An indexed job whose database exists.
  void MakeJob(const std::string& index, const std::string& name, const std::string& db) {
    // The job databases have fixed names and may be left from an earlier run; CouchDB answers with
    // an error when a database is created twice.
    if (!client->IsDatabaseAvailable(db)) client->CreateDatabase(db);
    // The index document ties the job's name, its _id, to the database that holds the job.
    // Deleting a job has to remove both.
    Put(index, {{"_id", name}, {"db_name", db}});
  }

  std::vector<TJson> Delete(const TTaskParams& params) {
    return RunTask(std::make_shared<TParallelDeleteJobs>(), params);
  }
};

TEST_F(DeleteJobsTest, DeletesEachNamedJobAndSkipsBlankNames) {
  const std::string index = NewDatabase();
  MakeJob(index, "A", "job_delete_a");
  MakeJob(index, "B", "job_delete_b");
  MakeJob(index, "Kept", "job_delete_kept");

  // Jobs is a JSON array written as text. Blank names are passed over and do not count as
  // failures, so the result is still "done" without an error.
  const auto messages = Delete({{"Jobs", R"(["A", " ", "B", ""])"}, {"SpecificDB", index}});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["status"], "done");
  EXPECT_EQ(messages[0]["error"], false);
  for (const char* db : {"job_delete_a", "job_delete_b"}) EXPECT_FALSE(client->IsDatabaseAvailable(db)) << db;
  for (const char* id : {"A", "B"}) EXPECT_FALSE(client->IsDocumentAvailable(index, id)) << id;
  EXPECT_TRUE(client->IsDatabaseAvailable("job_delete_kept"));
  EXPECT_TRUE(client->IsDocumentAvailable(index, "Kept"));
}

// Only job databases are deleted, whatever an index document names; a job
// that cannot be deleted is named in the error and does not stop the others.
TEST_F(DeleteJobsTest, RefusedAndFailingJobsAreLeftAndNamed) {
  const std::string index = NewDatabase();
  // The central database has to exist, or its survival at the end would prove nothing.
  if (!client->IsDatabaseAvailable("velmora-central")) client->CreateDatabase("velmora-central");
  MakeJob(index, "First", "job_delete_first");
  Put(index, {{"_id", "Central"}, {"db_name", "velmora-central"}});
  Put(index, {{"_id", "Unnamed"}, {"db_name", ""}});
  Put(index, {{"_id", "Prefix only"}, {"db_name", "job_"}});
  MakeJob(index, "Last", "job_delete_last");

  // The four jobs that fail stand between two good ones, so "Last" is deleted only if the task
  // carries on after each failure. Central lacks the job_ prefix, "Not indexed" has no index
  // document, "Unnamed" has no database name, and "Prefix only" has nothing after the prefix.
  const auto messages =
      Delete({{"Jobs", R"(["First", "Central", "Not indexed", "Unnamed", "Prefix only", "Last"])"},
              {"SpecificDB", index}});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["error"], true);
  // The names follow the order of the request and are the job names, not the database names.
  EXPECT_EQ(messages[0]["status"], "Jobs not deleted: Central, Not indexed, Unnamed, Prefix only");

  EXPECT_TRUE(client->IsDatabaseAvailable("velmora-central"));
  // A refused job keeps its index document and so stays visible in the list. "Not indexed" is left
  // out here, as it never had one.
  for (const char* id : {"Central", "Unnamed", "Prefix only"}) EXPECT_TRUE(client->IsDocumentAvailable(index, id)) << id;
  for (const char* db : {"job_delete_first", "job_delete_last"}) EXPECT_FALSE(client->IsDatabaseAvailable(db)) << db;
  for (const char* id : {"First", "Last"}) EXPECT_FALSE(client->IsDocumentAvailable(index, id)) << id;
}

TEST_F(DeleteJobsTest, DefaultIndexAndInvalidParameters) {
  EnsureDatabase("velmora-jobs-report");
  MakeJob("velmora-jobs-report", "Default index job", "job_delete_default");
  // SpecificDB names no index here, and the job is still found, so the task falls back to
  // velmora-jobs-report.
  ASSERT_EQ(LastMessage(Delete({{"Jobs", R"(["Default index job"])"}, {"SpecificDB", ""}}))["status"], "done");
  EXPECT_FALSE(client->IsDatabaseAvailable("job_delete_default"));
  EXPECT_FALSE(client->IsDocumentAvailable("velmora-jobs-report", "Default index job"));

  // No Jobs at all, a text that is not JSON, and valid JSON that is an object instead of an array:
  // each is refused as a whole, with one message.
  for (const TTaskParams& params : {TTaskParams{}, TTaskParams{{"Jobs", "A, B"}}, TTaskParams{{"Jobs", R"({"A": 1})"}}}) {
    const auto messages = Delete(params);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["status"], "parameters-invalid");
  }
}

}  // namespace
}  // namespace vel
