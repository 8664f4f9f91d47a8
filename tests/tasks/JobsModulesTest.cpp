// The jobs statistics and trend modules against the development server: the
// grouped counts and the trend rows of a small jobs index, a jobs index
// without its design document, reloads in quick succession, and the trend
// read from another workstation's server.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "documents/DesignDoc.h"
#include "documents/DesignInstall.h"
#include "tasks/CDMJobsStats.h"
#include "tasks/CDMJobsTrend.h"
#include "tests/couch/ScriptedHttpServer.h"
#include "tests/tasks/TaskRun.h"

namespace vel {
namespace {

using namespace std::chrono_literals;
using namespace test;

// One record per callback invocation, kept in arrival order, so a test can compare the flag passed
// to the callback with the "error" and "status" inside the data.
struct TCall {
  bool isError;
  TJson data;
};

// The database name is derived from the id, so "Flyer" gets "job_Flyer"; the tests here create no
// such database. All timestamps share one fixed-width form, so sorting them as text also sorts
// them by time.
TJson IndexDoc(const std::string& id, const std::string& press, const std::string& customer,
               const std::string& targetset, const std::string& timestamp, double score) {
  return {{"_id", id},
          {"db_name", "job_" + id},
          {"press", press},
          {"customer", customer},
          {"targetset", targetset},
          {"timestamp", timestamp},
          {"current_scoring", score}};
}

class JobsModulesTest : public TaskServerFixture {
 protected:
  // The pauses go off for every test; the one test that depends on a pause switches them on again
  // itself.
  void SetUp() override {
    TaskServerFixture::SetUp();
    TTaskSettings::SetBodyPauses(false);
  }
  // These settings are static and outlive the fixture. Without the reset, the port set by the
  // remote trend test would still apply to tests that run later in the same process.
  void TearDown() override {
    TTaskSettings::SetBodyPauses(true);
    TTaskSettings::SetRemotePort(5984);
    TTaskSettings::SetStartDelay(300ms);
    TTaskSettings::SetEndPauses(true);
  }

  // A jobs index of five jobs on two presses for three customers with two
  // target sets; with its design document unless told otherwise.
  std::string MakeJobsIndex(ICouchDB& server, bool withDesign = true) {
    const std::string db = NewDatabase(server);
    if (withDesign) InstallDesignDocument(server, db, TDesignDoc::CreateJobsIndexDesign());
    // The expected values elsewhere depend on these rows: changing a press, customer or target set
    // changes kGroupedCounts, and changing a timestamp or score changes the trend expectations.
    for (TJson doc : {IndexDoc("Brochure", "XL 105", "Atlas", "ISO Coated", "2026-03-02T08:00:00", 91),
                      IndexDoc("Catalogue", "XL 105", "Borealis", "ISO Coated", "2026-03-05T09:30:00", 84.5),
                      IndexDoc("Flyer", "SM 52", "Atlas", "GRACoL", "2026-03-01T14:15:00", 77),
                      IndexDoc("Poster", "SM 52", "Cirrus", "ISO Coated", "2026-03-04T11:00:00", 95),
                      IndexDoc("Leaflet", "XL 105", "Borealis", "GRACoL", "2026-03-03T16:45:00", 88)})
      server.SaveDocument(db, doc);
    return db;
  }

  std::string NewDatabase(ICouchDB& server) {
    // Being static, the counter runs on across tests, so no two calls in one process return the
    // same name: "jobs-index-1", then "jobs-index-2".
    static int counter = 0;
    const std::string name = "jobs-index-" + std::to_string(++counter);
    server.CreateDatabase(name);
    return name;
  }

  // The lambda captures the fixture, which must outlive the module. The data is copied into
  // `calls`, so it stays valid after the callback returns.
  TCouchCallback Callback() {
    return [this](bool isError, const TJson& data) { calls.push_back({isError, data}); };
  }

  // Handles the module's messages until `count` calls have arrived.
  void WaitForCalls(std::size_t count) {
    // `count` is the total since `calls` was last empty, not the number of further calls. More
    // calls than asked for also end the wait, so tests that need an exact number assert the size
    // afterwards. A timeout leaves only this helper, not the calling test.
    ASSERT_TRUE(loop->RunUntil([&] { return calls.size() >= count; }, 60s)) << "calls: " << calls.size();
  }

  std::shared_ptr<TManualMainLoop> loop = std::make_shared<TManualMainLoop>();
  std::vector<TCall> calls;
};

// Tallied by hand from the five jobs of MakeJobsIndex; each group adds up to 5. "status" and
// "error" are left out so that a single group can be compared as well.
const char* const kGroupedCounts = R"({
  "targetset": [{"key": "GRACoL", "value": 2}, {"key": "ISO Coated", "value": 3}],
  "customer": [{"key": "Atlas", "value": 2}, {"key": "Borealis", "value": 2}, {"key": "Cirrus", "value": 1}],
  "press": [{"key": "SM 52", "value": 2}, {"key": "XL 105", "value": 3}]
})";

TEST_F(JobsModulesTest, StatisticsCountJobsByTargetSetCustomerAndPress) {
  const std::string db = MakeJobsIndex(*client);
  auto module = TCDMJobsStats::Create(db, Callback(), loop);
  // The loop has not been run yet, so no result has been handled and the data is still an empty
  // object.
  EXPECT_EQ(module->GetData(), TJson::object());
  WaitForCalls(1);

  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].isError);
  TJson expected = TJson::parse(kGroupedCounts);
  expected["status"] = "done";
  expected["error"] = false;
  EXPECT_EQ(Unordered(calls[0].data), Unordered(expected));
  EXPECT_EQ(module->GetData(), calls[0].data);
}

TEST_F(JobsModulesTest, StatisticsWithoutTheDesignFailAndWorkOnReloadOnceItIsThere) {
  const std::string db = MakeJobsIndex(*client, false);
  auto module = TCDMJobsStats::Create(db, Callback(), loop);
  WaitForCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].isError);
  EXPECT_EQ(calls[0].data["error"], true);
  EXPECT_NE(calls[0].data["status"].get<std::string>().find("_design/jobs"), std::string::npos) << calls[0].data.dump();

  InstallDesignDocument(*client, db, TDesignDoc::CreateJobsIndexDesign());
  // The same module object is reloaded, which shows that a failed run does not block a later one.
  // The failed call stays in calls[0], hence the wait for two.
  module->ReloadData();
  WaitForCalls(2);
  EXPECT_FALSE(calls[1].isError);
  EXPECT_EQ(Unordered(calls[1].data["press"]), Unordered(TJson::parse(kGroupedCounts)["press"]));
}

TEST_F(JobsModulesTest, ReloadsWithinTheStatisticsPauseStartOneRun) {
  // A server that counts the queries: every run reads three views first and
  // then waits, so a run started by a reload would have queried before the
  // first run's answer arrives.
  const std::string rows = R"({"rows":[{"key":"XL 105","value":3}]})";
  // Nine replies cover three runs of three queries. The test expects two runs, so a surplus run
  // would still be answered and show up in the request count.
  ScriptedHttpServer server(std::vector<ScriptedReply>(9, ScriptedReply::Http(200, rows)));
  SystemSettings settings = *TSettings::Get();
  settings.databaseUrl = server.Url();
  TSettings::Set(settings);
  // The reloads below must arrive while the first run is still busy; the fixture had turned off
  // the pause that keeps it so.
  TTaskSettings::SetBodyPauses(true);

  auto module = TCDMJobsStats::Create("velmora-jobs-report", Callback(), loop);
  module->ReloadData();
  module->ReloadData();
  WaitForCalls(1);
  const auto requests = server.Requests();
  // Three requests are one run; a second run started by either reload would have raised the count
  // to six.
  ASSERT_EQ(requests.size(), 3u);
  for (std::size_t i = 0; i < requests.size(); ++i) {
    const char* view[] = {"targetset", "customer", "press"};
    EXPECT_EQ(requests[i].method, "GET");
    EXPECT_EQ(requests[i].target, std::string("/velmora-jobs-report/_design/jobs/_view/") + view[i] + "?group=true");
  }
  EXPECT_EQ(calls[0].data["press"], TJson::parse(R"([{"key":"XL 105","value":3}])"));

  // Once the run has answered, a reload runs again.
  module->ReloadData();
  WaitForCalls(2);
  // The server's list is cumulative: three requests from the first run plus three from this
  // reload.
  EXPECT_EQ(server.Requests().size(), 6u);
}

std::vector<std::string> RowKeys(const TJson& rows) {
  std::vector<std::string> keys;
  for (const auto& row : rows) keys.push_back(row["key"].get<std::string>());
  return keys;
}

TEST_F(JobsModulesTest, TrendOfTheLocalServerIsNewestFirstWithTheDocuments) {
  const std::string db = MakeJobsIndex(*client);
  auto module = TCDMJobsTrend::Create(db, Callback(), "", loop);
  WaitForCalls(1);

  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].isError);
  const TJson& result = calls[0].data;
  EXPECT_EQ(result["status"], "done");
  const TJson& jobs = result["jobs"];
  // The jobs were saved in the order 2, 5, 1, 4, 3 March, and sorting by id gives 2, 5, 1, 3, 4.
  // Neither matches the expected 5, 4, 3, 2, 1, so only sorting by timestamp passes.
  EXPECT_EQ(RowKeys(jobs),
            (std::vector<std::string>{"2026-03-05T09:30:00", "2026-03-04T11:00:00", "2026-03-03T16:45:00",
                                      "2026-03-02T08:00:00", "2026-03-01T14:15:00"}));
  EXPECT_EQ(jobs[0]["id"], "Catalogue");
  // The row's value is the job's "current_scoring", here Catalogue's 84.5.
  EXPECT_EQ(jobs[0]["value"], 84.5);
  EXPECT_EQ(jobs[0]["doc"]["customer"], "Borealis");
  EXPECT_EQ(jobs[4]["doc"]["_id"], "Flyer");
  EXPECT_EQ(module->GetData(), result);
}

TEST_F(JobsModulesTest, TrendOfAJobsIndexThatCannotBeReadIsAMissingJobsDatabase) {
  const struct {
    const char* name;
    bool makeDatabase;
  } cases[] = {{"no database", false}, {"no design document", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the first case's call would satisfy the second case's wait at once, and the
    // size check would then count both.
    calls.clear();
    const std::string db = c.makeDatabase ? MakeJobsIndex(*client, false) : "velmora-no-such-index";
    auto module = TCDMJobsTrend::Create(db, Callback(), "", loop);
    WaitForCalls(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].isError);
    EXPECT_EQ(calls[0].data, TJson::parse(R"({"status": "Missing jobs database", "error": true, "jobs": []})"));
  }
}

TEST_F(JobsModulesTest, TrendWithARemoteConnectionReadsThatWorkstationsServerWithTheSameAccount) {
  // The local server's index has one job of its own.
  const std::string db = NewDatabase(*client);
  // Both servers get a database of the same name with one different job each, so the id that comes
  // back tells which server was read.
  InstallDesignDocument(*client, db, TDesignDoc::CreateJobsIndexDesign());
  TJson local = IndexDoc("Local only", "SM 52", "Atlas", "GRACoL", "2026-03-09T10:00:00", 60);
  client->SaveDocument(db, local);

  // The other workstation's server knows the configured account.
  TestDbServer remote;
  SystemSettings settings = *TSettings::Get();
  // Only the password is replaced; the user name stays as configured. This has to happen before
  // the remote client and the module connect.
  settings.databasePassword = remote.Password();
  TSettings::Set(settings);
  TCouchDBIndy remoteClient(remote.Url());
  remoteClient.CreateDatabase(db);
  InstallDesignDocument(remoteClient, db, TDesignDoc::CreateJobsIndexDesign());
  TJson job = IndexDoc("Remote job", "XL 105", "Cirrus", "ISO Coated", "2026-03-08T10:00:00", 90);
  remoteClient.SaveDocument(db, job);

  // The module is given only a host name, so the port has to come from this setting, made before
  // the module is created. The other trend tests pass an empty host and read the local server.
  TTaskSettings::SetRemotePort(remote.Port());
  auto module = TCDMJobsTrend::Create(db, Callback(), remote.Host(), loop);
  WaitForCalls(1);
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_FALSE(calls[0].isError) << calls[0].data.dump();
  ASSERT_EQ(calls[0].data["jobs"].size(), 1u);
  EXPECT_EQ(calls[0].data["jobs"][0]["doc"]["_id"], "Remote job");
}

}  // namespace
}  // namespace vel
