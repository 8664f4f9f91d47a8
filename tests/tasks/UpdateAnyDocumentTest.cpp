// The field update task against the development server: typed fields set,
// removed and parsed from JSON texts, missing documents created, failures,
// cancellation, another server's root and concurrent updates of one document.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tasks/ParallelUpdateAnyDocument.h"
#include "tests/tasks/TaskRun.h"

namespace vel {
namespace {

using namespace test;

class UpdateAnyDocumentTest : public TaskServerFixture {
 protected:
  std::vector<TJson> Update(const TTaskParams& params) {
    return RunTask(std::make_shared<TParallelUpdateAnyDocument>(), params);
  }
  // The stored document without its revision.
  TJson Stored(const std::string& db, const std::string& id) {
    // The revision changes with every save and cannot be predicted, so it is removed before
    // comparing. Unordered makes the order of the keys irrelevant.
    TJson doc = client->GetDocument(db, id);
    doc.erase("_rev");
    return Unordered(doc);
  }
};

TEST_F(UpdateAnyDocumentTest, SetsTypedFieldsAndAnswersTheSavedDocument) {
  const std::string db = NewDatabase();
  Put(db, {{"_id", "current-report"}, {"a", 1}, {"b", "old"}, {"keep", "me"}, {"o", "text"}});

  // The cases share one database and build on each other, so their order counts. The fourth still
  // finds "a" as 5 and "b" gone from the first, and the last finds "c" and "n" from the one before
  // it.
  struct Case {
    const char* name;
    TTaskParams params;  // besides "DatabaseName"
    const char* stored;  // the document afterwards, without "_rev"
  } cases[] = {
      {"an integer is set, an empty text removes, a name without a parameter changes nothing",
       {{"DocumentName", "current-report"}, {"Fields", "a|b|keep"}, {"a", 5}, {"b", ""}},
       R"({"_id": "current-report", "a": 5, "keep": "me", "o": "text"})"},
      {"a missing document is created; blanks separate names too",
       {{"DocumentName", "config-new"}, {"Fields", "x y\ttext"}, {"x", true}, {"y", 2.5}, {"text", "plain"}},
       R"({"_id": "config-new", "x": true, "y": 2.5, "text": "plain"})"},
      {"Booleans and reals keep their kinds; a number in a text stays text",
       {{"DocumentName", "kinds"}, {"Fields", "flag|ratio|count"}, {"flag", false}, {"ratio", 0.125},
        {"count", "12"}},
       R"({"_id": "kinds", "flag": false, "ratio": 0.125, "count": "12"})"},
      {"JSON texts are stored as objects",
       {{"DocumentName", "current-report"}, {"Fields", "o"}, {"IsJSONString", true}, {"o", R"({"x": 1})"}},
       R"({"_id": "current-report", "a": 5, "keep": "me", "o": {"x": 1}})"},
      {"an array_ parameter is stored as the field's array and overrides the field's own value",
       {{"DocumentName", "arrays"}, {"Fields", "c|n"}, {"array_c", "[1, 2]"}, {"n", 3}, {"array_n", "[3]"}},
       R"({"_id": "arrays", "c": [1, 2], "n": [3]})"},
      {"JSONField array: every listed value is an array text",
       {{"DocumentName", "arrays"}, {"Fields", "p|q"}, {"JSONField", "array"}, {"p", "[1]"}, {"q", R"(["a", {"b": 2}])"}},
       R"({"_id": "arrays", "c": [1, 2], "n": [3], "p": [1], "q": ["a", {"b": 2}]})"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Added here because the name of the new database is known only at run time; this is why the
    // loop takes each case by non-const reference.
    c.params.emplace_back("DatabaseName", db);
    const auto messages = Update(c.params);
    ASSERT_EQ(messages.size(), 1u) << (messages.empty() ? "" : messages[0].dump());
    // The id is taken from the answer. An error message carries none, and the empty id that
    // results then makes the following comparisons fail.
    const std::string id = messages[0].value("_id", "");
    EXPECT_EQ(Stored(db, id), Unordered(c.stored));
    // The answer is the saved document with its new revision.
    EXPECT_EQ(Unordered(messages[0]), Unordered(client->GetDocument(db, id)));
  }
}

TEST_F(UpdateAnyDocumentTest, FailuresLeaveTheDocumentAsItWas) {
  const std::string db = NewDatabase();
  Put(db, {{"_id", "doc"}, {"a", 1}});
  // Comparing revisions is stricter than comparing contents, since even a save that changes
  // nothing gives a new one.
  const std::string rev = client->GetDocumentRevision(db, "doc");

  // The cases fall into three groups: parameters that are absent or empty, values whose JSON is
  // broken or of the wrong kind, and a database that does not exist. With an array given for an
  // object, or the reverse, the text names the parameter at fault, "array_a" included.
  struct Case {
    const char* name;
    TTaskParams params;
    const char* status;  // nullptr: any message of the failure
  } cases[] = {
      {"no Fields", {{"DatabaseName", db}, {"DocumentName", "doc"}, {"a", 2}}, "parameters-invalid"},
      {"no DocumentName", {{"DatabaseName", db}, {"Fields", "a"}, {"a", 2}}, "parameters-invalid"},
      {"no DatabaseName", {{"DocumentName", "doc"}, {"Fields", "a"}, {"a", 2}}, "parameters-invalid"},
      {"an empty document name", {{"DatabaseName", db}, {"DocumentName", ""}, {"Fields", "a"}, {"a", 2}},
       "parameters-invalid"},
      {"a text that is no JSON with IsJSONString",
       {{"DatabaseName", db}, {"DocumentName", "doc"}, {"Fields", "a"}, {"IsJSONString", true}, {"a", "x=1"}},
       nullptr},
      {"a JSON array where an object is expected",
       {{"DatabaseName", db}, {"DocumentName", "doc"}, {"Fields", "a"}, {"IsJSONString", true}, {"a", "[1]"}},
       "The value of \"a\" is not a JSON object"},
      {"an object where an array is expected",
       {{"DatabaseName", db}, {"DocumentName", "doc"}, {"Fields", "a"}, {"array_a", R"({"x": 1})"}},
       "The value of \"array_a\" is not a JSON array"},
      {"a missing database",
       {{"DatabaseName", "no-such-database"}, {"DocumentName", "doc"}, {"Fields", "a"}, {"a", 2}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto messages = Update(c.params);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["error"], true);
    // Without an expected text only the error flag counts, as the wording then comes from the JSON
    // parser or the server.
    if (c.status) {
      EXPECT_EQ(messages[0]["status"], c.status);
    }
    EXPECT_EQ(client->GetDocumentRevision(db, "doc"), rev);
  }
  // A mistyped database name must not bring a new database into being.
  EXPECT_FALSE(client->IsDatabaseAvailable("no-such-database"));
}

TEST_F(UpdateAnyDocumentTest, CancelledTaskSavesWithoutAnswer) {
  const std::string db = NewDatabase();
  // The task is put together by hand because RunTask gives no access to the cancellation token.
  auto loop = std::make_shared<TManualMainLoop>();
  std::vector<std::string> messages;
  auto task = TTaskControl::Create(std::make_shared<TParallelUpdateAnyDocument>(), "", loop);
  task->SetParameter("DatabaseName", db).SetParameter("DocumentName", "doc").SetParameter("Fields", "a");
  task->SetParameter("a", 7);
  task->OnMessage([&messages](TTaskControl&, const TTaskMessage& msg) { messages.push_back(msg.Data); });
  // Signalled before the start, so the task is cancelled from its first step on and the outcome
  // does not depend on timing.
  task->CancellationToken().Signal();
  task->Schedule();
  ASSERT_TRUE(task->WaitFor(std::chrono::seconds(60)));
  loop->RunPending();
  EXPECT_TRUE(messages.empty());
  // Cancelling silences the answer but does not hold back the update: the document is created with
  // its field all the same.
  EXPECT_EQ(client->GetDocument(db, "doc")["a"], 7);
}

// The owner names the server to use; the configured one is not asked.
TEST_F(UpdateAnyDocumentTest, CouchAddressReRoots) {
  const std::string db = NewDatabase();
  SystemSettings settings = *TSettings::Get();
  // Points the configured address at a free local port, where no server is expected to listen, so
  // a task that ignored "CouchAddress" could not succeed. The fixture's SetUp sets the address
  // again for the next test.
  settings.databaseUrl = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
  TSettings::Set(settings);

  // The text "name" and the integer 1 also show that both field kinds survive on this route.
  const auto messages = Update({{"CouchAddress", TestDbServer::Shared().Url()},
                                {"DatabaseName", db},
                                {"DocumentName", "current-report"},
                                {"Fields", "jobs_list_sort_field|jobs_list_sort_direction"},
                                {"jobs_list_sort_field", "name"},
                                {"jobs_list_sort_direction", 1}});
  ASSERT_EQ(messages.size(), 1u) << (messages.empty() ? "" : messages[0].dump());
  // Read through the fixture's own client, which shows that the update reached the shared test
  // server.
  EXPECT_EQ(Stored(db, "current-report"),
            Unordered(R"({"_id": "current-report", "jobs_list_sort_field": "name", "jobs_list_sort_direction": 1})"));
}

// Updates of different fields of one document started together all arrive:
// one that loses the race reads the document again.
TEST_F(UpdateAnyDocumentTest, ConcurrentUpdatesOfOneDocumentKeepEveryField) {
  const std::string db = NewDatabase();
  auto loop = std::make_shared<TManualMainLoop>();
  std::vector<std::shared_ptr<TTaskControl>> tasks;
  std::vector<std::string> answers;
  // Every task writes one field named after itself, and all three share one loop and one list of
  // answers. The handlers run when this thread drains the loop, so the list needs no lock.
  for (const char* field : {"a", "b", "c"}) {
    auto task = TTaskControl::Create(std::make_shared<TParallelUpdateAnyDocument>(), field, loop);
    task->SetParameter("DatabaseName", db).SetParameter("DocumentName", "current-report");
    task->SetParameter("Fields", field).SetParameter(field, std::string(field) + "-value");
    task->OnMessage([&answers](TTaskControl&, const TTaskMessage& msg) { answers.push_back(msg.Data); });
    tasks.push_back(task);
  }
  // Started in a loop of their own after all are prepared, so that the runs overlap as much as
  // possible. The document does not exist yet, so the tasks may also compete to create it.
  for (auto& task : tasks) task->Schedule();
  // All tasks must have ended before the loop is drained once, or an answer could be missed.
  for (auto& task : tasks) ASSERT_TRUE(task->WaitFor(std::chrono::seconds(60)));
  loop->RunPending();

  // A task that saved over a newer revision without reading again would drop another's field, and
  // one of the three values would be absent here.
  EXPECT_EQ(Stored(db, "current-report"),
            Unordered(R"({"_id": "current-report", "a": "a-value", "b": "b-value", "c": "c-value"})"));
  ASSERT_EQ(answers.size(), 3u);
  // A lost race is settled inside the task; the owner sees no conflict, just the saved document.
  for (const std::string& answer : answers) EXPECT_FALSE(TJson::parse(answer).contains("error")) << answer;
}

}  // namespace
}  // namespace vel
