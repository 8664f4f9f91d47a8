// The command service's CTP export against the development server: the
// export on demand, the scheduled cycle with its "ctpauto" broadcasts, and
// the export log grouped for the page.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "couch/CouchDBIndy.h"
#include "shell/service/BroadcastIds.h"
#include "tests/shell/ReportServerFixture.h"
#include "tests/tasks/CtpWorld.h"

namespace vel {
namespace {

using namespace test;

// The plate-export world of the task tests (jobs with measured sheets, an
// empty jobs index and export log, a fixed clock), used beside the service.
struct CtpJobs : CtpWorldFixture {
  void TestBody() override {}
  using CtpWorldFixture::DaysAgo;
  using CtpWorldFixture::Logs;
  using CtpWorldFixture::MakeJob;
  using CtpWorldFixture::PutLog;
  using CtpWorldFixture::SetUp;
  using CtpWorldFixture::client;
};

class ReportCtpTest : public ReportServerFixture {
 protected:
  void SetUp() override {
    ReportServerFixture::SetUp();
    FreshDatabases(TestDbServer::Shared());
    jobs.SetUp();
    // The world's settings carry no start command; the service's must fail.
    UseServer(TestDbServer::Shared());
  }

  static TJson Entry(const std::string& press, const std::string& targetset) {
    return {{"enabled", true},       {"every_what", "days"}, {"every", 7},     {"press", press},
            {"targetset", targetset}, {"skip_make_ready", false}, {"deltaE", 5}, {"density", 0.5},
            {"min_measurements", 0}};
  }

  static TCtpSheet Sheet(int number) { return {number, {{1, 2.0, 1.8, 16, 0, 0}}, {{1, 50, 14}}}; }

  // A job of that press and target set made yesterday, with two sheets.
  std::string Job(const std::string& press, const std::string& targetset,
                  std::vector<std::string> units = {"black", "cyan"}) {
    TCtpJob job;
    job.press = press;
    job.targetset = targetset;
    job.units = std::move(units);
    job.sheets = {Sheet(1), Sheet(2)};
    return jobs.MakeJob(job, jobs.DaysAgo(1));
  }

  // A started service whose configuration holds that export schedule.
  TReportServer& ServiceWithSchedule(const TJson& schedule) {
    TJson config = {{"_id", TReportServer::kConfigId}, {"folder_scan_path", home.Path()},
                    {"schedule_vozev", schedule}};
    const std::string rev = jobs.client->GetDocumentRevision(TReportServer::kCentralDB, TReportServer::kConfigId);
    if (!rev.empty()) config["_rev"] = rev;
    jobs.client->SaveDocument(TReportServer::kCentralDB, config);
    TReportServer& server = MakeService();
    server.Bootstrap();
    broadcasts.clear();
    return server;
  }

  // Runs the service's background results until the cycle has ended.
  void RunCycle() {
    ASSERT_TRUE(loop->RunUntil([this] { return Count("ctpauto:2") + Count("ctpauto:3") > 0; },
                               std::chrono::seconds(60)));
  }

  TJson LastError() const { return TJson::parse(service->GetLastError()); }

  // The broadcasts of the CTP commands and page errors, in order (the jobs
  // statistics announce themselves on their own time).
  std::vector<std::string> PageSignals() const {
    std::vector<std::string> signals;
    for (const std::string& id : broadcasts)
      if (id.rfind("ctp", 0) == 0 || id == "error") signals.push_back(id);
    return signals;
  }

  CtpJobs jobs;
};

TEST_F(ReportCtpTest, NothingDueEndsTheCycleQuietlyUnlessTheEntryWasRunNow) {
  TReportServer& server = ServiceWithSchedule(TJson::array({Entry("Press without jobs", "Set")}));

  server.StartAutoCTP(false, -1);
  ASSERT_TRUE(server.AutoCTPCycleRunning());
  ASSERT_TRUE(loop->RunUntil([&] { return !server.AutoCTPCycleRunning(); }, std::chrono::seconds(60)));
  EXPECT_EQ(PageSignals(), std::vector<std::string>{});

  server.StartAutoCTP(false, 0);
  RunCycle();
  EXPECT_EQ(PageSignals(), (std::vector<std::string>{"ctpauto:1", "ctpauto:3"}));
  EXPECT_TRUE(jobs.Logs().empty());
}

TEST_F(ReportCtpTest, CycleExportsEveryDueEntryOnceAndEndsWithTheExportedSignal) {
  Job("Cycle A", "Set A");
  Job("Cycle B", "Set B");
  TReportServer& server = ServiceWithSchedule(TJson::array({Entry("Cycle A", "Set A"), Entry("Cycle B", "Set B")}));

  server.StartAutoCTP(false, -1);
  // The page asks for entry 0 now while the cycle runs: no second cycle (it
  // would export the first entry a second time); the running cycle's end answers.
  server.StartAutoCTP(false, 0);
  RunCycle();
  loop->RunPending();

  EXPECT_EQ(PageSignals(), (std::vector<std::string>{"ctpauto:1", "ctpauto:1", "ctpauto:2"}));
  TJson logs = jobs.Logs();
  ASSERT_EQ(logs.size(), 2u) << logs;
  EXPECT_EQ(logs[0]["press"], "Cycle A");
  EXPECT_EQ(logs[1]["press"], "Cycle B");
}

TEST_F(ReportCtpTest, ScheduledExportsThatFailOrFindTooLittleEndTheCycleWithoutExports) {
  struct Case {
    const char* name;
    const char* press;
    std::vector<std::string> units;
    bool withoutPress;  // the job's press document is missing: the export fails
    const char* errorContent;  // nullptr: any text
    size_t logs;
  };
  const Case cases[] = {
      // The export stops the cycle.
      {"export error", "Broken", {"black"}, true, nullptr, 0},
      // No process ink by its unit names: logged but nothing exported; the
      // next selection finds nothing due and the cycle ends after one export.
      {"no process ink", "Plain", {"Black"}, false, "insufficient_data", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string job = Job(c.press, "Set", c.units);
    if (c.withoutPress)
      jobs.client->DeleteDocument(job, "press", jobs.client->GetDocumentRevision(job, "press"));
    TReportServer& server = ServiceWithSchedule(TJson::array({Entry(c.press, "Set")}));

    server.StartAutoCTP(false, -1);
    RunCycle();
    loop->RunPending();

    EXPECT_EQ(PageSignals(), (std::vector<std::string>{"ctpauto:1", "error", "ctpauto:3"}));
    TJson error = LastError();
    EXPECT_EQ(error["title"], "Error exporting data to VelmoraTVI");
    if (c.errorContent) {
      EXPECT_EQ(error["content"], c.errorContent);
    }
    size_t logs = 0;
    for (const TJson& log : jobs.Logs()) logs += log["press"] == c.press ? 1 : 0;
    EXPECT_EQ(logs, c.logs);
  }
}

TEST_F(ReportCtpTest, ExportOnDemandKeepsTheInksOnlyWhenDataWasExported) {
  const std::string job = Job("Demand", "Set");
  TReportServer& server = ServiceWithSchedule(TJson::array());
  EXPECT_EQ(server.GetCTPSaveStats(), "{}");
  EXPECT_EQ(server.GetCTPResults(), "{}");

  // An empty selection: too little data, an error and no stored inks.
  server.ExportCTP("{}");
  ASSERT_TRUE(loop->RunUntil([this] { return Count("error") > 0; }, std::chrono::seconds(60)));
  EXPECT_EQ(LastError(), TJson({{"title", "Error exporting data to VelmoraTVI"}, {"content", "insufficient_data"}}));
  EXPECT_EQ(server.GetCTPSaveStats(), "{}");
  EXPECT_EQ(Count("ctp:exported"), 0);

  server.ExportCTP(TJson({{job, {1, 2}}}).dump());
  ASSERT_TRUE(loop->RunUntil([this] { return Count("ctp:exported") > 0; }, std::chrono::seconds(60)));
  EXPECT_EQ(Unordered(TJson::parse(server.GetCTPSaveStats())), Unordered(R"({"black": true, "cyan": true})"));
  EXPECT_EQ(Count("error"), 1);

  // A selection that is no object: the task's failure reaches the page.
  server.ExportCTP("[1]");
  ASSERT_TRUE(loop->RunUntil([this] { return Count("error") > 1; }, std::chrono::seconds(60)));
  EXPECT_EQ(LastError(), TJson({{"title", "Error exporting data to VelmoraTVI"},
                                {"content", "Cannot process input params"}}));
}

TEST_F(ReportCtpTest, ExportLogIsGroupedByPressAndTargetSetNewestFirst) {
  TReportServer& server = ServiceWithSchedule(TJson::array());
  jobs.PutLog("P1", "TS", jobs.DaysAgo(3));
  jobs.PutLog("P1", "TS", jobs.DaysAgo(1));
  jobs.PutLog("P2", "Other", jobs.DaysAgo(2));

  TJson logs = TJson::parse(server.GetCTPLogs());
  ASSERT_EQ(logs.size(), 2u) << logs;
  ASSERT_EQ(logs["P1TS"].size(), 2u) << logs;
  EXPECT_EQ(logs["P1TS"][0]["timestamp"], jobs.DaysAgo(1));
  EXPECT_EQ(logs["P1TS"][1]["timestamp"], jobs.DaysAgo(3));
  EXPECT_EQ(logs["P2Other"][0]["press"], "P2");

  // Without the log database: the page error, and an empty answer.
  jobs.client->DeleteDatabase(kCtpExportDB);
  EXPECT_EQ(server.GetCTPLogs(), "{}");
  EXPECT_EQ(TJson::parse(server.GetLastError())["title"], "Error loading VOZEV export logs");
}

}  // namespace
}  // namespace vel
