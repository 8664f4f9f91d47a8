// The scoring controller on a scripted scoring module: what it asks of the
// module, and how each kind of module result changes its state and what the
// page is told.
#include "shell/service/ScoringController.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tasks/ManualMainLoop.h"
#include "tests/shell/PageRecorder.h"
#include "tests/tasks/TaskRun.h"

namespace vel {
namespace {

using test::PageRecorder;
using Strings = std::vector<std::string>;

// A scoring module that records what it is asked and keeps the result
// handler, so that a test can hand it any result.
class ScriptedModule : public ICouchDataModule {
 public:
  TJson GetData() override { return TJson::object(); }
  void ReloadData() override { calls.push_back("reload"); }
  void SetNewParams(const std::string& key, const std::string& value) override {
    calls.push_back(key + "=" + value);
  }

  TCouchCallback handler;
  Strings calls;
};

// A controller on a scripted module, with what it tells the page and the
// command service.
struct ControllerWorld {
  ControllerWorld()
      : controller(
            page, [this](bool isError, const TJson& data) { updated.emplace_back(isError, data); },
            [this](TCouchCallback handler) {
              module->handler = std::move(handler);
              return module;
            }) {}

  std::shared_ptr<ScriptedModule> module = std::make_shared<ScriptedModule>();
  PageRecorder page;
  std::vector<std::pair<bool, TJson>> updated;
  TScoringController controller;
};

class ScoringControllerTest : public ::testing::Test, protected ControllerWorld {};

TEST_F(ScoringControllerTest, InitializeJobClearsRowsOnlyForAnotherJob) {
  EXPECT_EQ(controller.GetMeasurementsData(), TJson::array());
  EXPECT_EQ(controller.GetColorimetricData(), TJson::array());
  EXPECT_EQ(controller.GetCurrentScoringDocs(), TJson::array());
  EXPECT_TRUE(module->calls.empty());

  controller.InitializeJob("job_a");
  EXPECT_EQ(module->calls, (Strings{"DB=job_a", "reload"}));
  module->handler(false, {{"status", "done"}, {"db_name", "job_a"}, {"measurements", {1}}, {"colorimetric", {2}}});
  EXPECT_EQ(controller.GetMeasurementsData(), TJson({1}));

  // The same job again: rows are kept but hidden until the next "done".
  controller.InitializeJob("job_a");
  EXPECT_TRUE(controller.IsLoadingData());
  EXPECT_EQ(controller.GetMeasurementsData(), TJson::array());
  EXPECT_EQ(controller.GetColorimetricData(), TJson::array());
  // A progress report without rows leaves the kept rows in place.
  module->handler(false, {{"status", "progress"}, {"db_name", "job_a"}, {"new_scoring_docs", TJson::array()}});
  module->handler(false, {{"status", "done"}, {"db_name", "job_a"}, {"measurements", {1}}, {"colorimetric", {2}}});
  EXPECT_EQ(controller.GetColorimetricData(), TJson({2}));

  // Another job: the previous job's rows are gone even before its "done".
  controller.InitializeJob("job_b");
  module->handler(false, {{"status", "progress"}, {"db_name", "job_b"}, {"new_scoring_docs", TJson::array()}});
  EXPECT_TRUE(controller.IsLoadingData());
  EXPECT_EQ(controller.CurrentJob(), "job_b");
  module->handler(false, {{"status", "done"}, {"db_name", "job_b"}});
  EXPECT_EQ(controller.GetMeasurementsData(), TJson::array());
  EXPECT_EQ(controller.GetColorimetricData(), TJson::array());
}

// Pointing at a job hides the rows at once; its run starts only with
// ReloadJob, again on the job's database whatever was pointed at the module
// meanwhile, and not at all once another job is current.
TEST_F(ScoringControllerTest, PointAtJobHidesRowsAndReloadJobStartsTheRun) {
  controller.InitializeJob("job_a");
  module->handler(false, {{"status", "done"}, {"db_name", "job_a"}, {"measurements", {1}}, {"colorimetric", {2}}});
  module->calls.clear();

  controller.PointAtJob("job_b");
  EXPECT_EQ(module->calls, (Strings{"DB=job_b"}));
  EXPECT_TRUE(controller.IsLoadingData());
  EXPECT_EQ(controller.CurrentJob(), "job_b");
  EXPECT_EQ(controller.GetMeasurementsData(), TJson::array());
  EXPECT_EQ(controller.GetColorimetricData(), TJson::array());
  // A scanned sheet of another job is filed before the run starts.
  controller.InitializeForReports("job_hot", "/scans");
  controller.ReloadJob("job_b");
  EXPECT_EQ(module->calls, (Strings{"DB=job_b", "DB=job_hot", "Folder=/scans", "DB=job_b", "reload"}));

  // A load overtaken by a later one: only the current job's run starts.
  module->calls.clear();
  controller.PointAtJob("job_c");
  controller.PointAtJob("job_d");
  controller.ReloadJob("job_c");
  controller.ReloadJob("job_d");
  EXPECT_EQ(module->calls, (Strings{"DB=job_c", "DB=job_d", "DB=job_d", "reload"}));
  module->handler(false, {{"status", "done"}, {"db_name", "job_d"}, {"measurements", {4}}});
  EXPECT_FALSE(controller.IsLoadingData());
  EXPECT_EQ(controller.GetMeasurementsData(), TJson({4}));
  EXPECT_EQ(page.broadcasts, (Strings{"report:updated", "report:updated"}));
}

TEST_F(ScoringControllerTest, ModuleParametersInTheirOrder) {
  controller.RecalculateMeasurements({3, 4}, {{"name", "Press 1"}}, {{"mode", "G7"}}, {{"K", 1}}, true);
  controller.RecalculateMeasurements({5}, TJson::object(), TJson::object(), TJson::object(), false);
  controller.RegenerateProduction({{"mode", "ISO"}});
  controller.InitializeForReports("job_c", "/work/folder");
  EXPECT_EQ(module->calls, (Strings{
                               R"(Press={"name":"Press 1"})",
                               R"(Scoring={"mode":"G7"})",
                               R"(Inktargets={"K":1})",
                               "SCCA=-1",
                               "Numbers=[3,4]",
                               "Press={}",
                               "Scoring={}",
                               "Inktargets={}",
                               "SCCA=0",
                               "Numbers=[5]",
                               R"(Production={"mode":"ISO"})",
                               "DB=job_c",
                               "Folder=/work/folder",
                           }));
  EXPECT_TRUE(page.broadcasts.empty());
}

// Each result handed to a controller whose job "job_a" has loaded once
// (rows [1] and [2], no score sheets) and, when `loading`, is loading again.
struct ResultCase {
  const char* name;
  bool loading;
  bool isError;
  const char* data;
  // What follows: the getters, the loading flag, the page and the service.
  const char* measurements;
  const char* colorimetric;
  const char* scoringDocs;
  bool loadingAfter;
  Strings broadcasts;
  Strings errors;  // "title|content"
  Strings updatedCalls;  // "error|status"
};

const ResultCase kResults[] = {
    {"done sets rows and ends loading", true, false,
     R"({"status": "done", "db_name": "job_a", "error": false, "measurements": [7], "colorimetric": [8]})", "[7]", "[8]",
     "[]", false, {"report:updated"}, {}, {}},
    {"done without rows gives empty rows", true, false, R"({"status": "done", "db_name": "job_a", "error": false})", "[]",
     "[]", "[]", false, {"report:updated"}, {}, {}},
    {"done of another job is ignored", true, false,
     R"({"status": "done", "db_name": "job_old", "measurements": [7], "colorimetric": [8]})", "[]", "[]", "[]", true, {},
     {}, {}},
    {"progress only replaces score sheets", true, false,
     R"({"status": "progress", "db_name": "job_a", "new_scoring_docs": [{"_id": "s1"}], "scores_done": false})", "[]",
     "[]", R"([{"_id":"s1"}])", true, {"refetch:scores"}, {}, {}},
    {"progress with scores done tells the new score", false, false,
     R"({"status": "progress", "db_name": "job_a", "new_scoring_docs": [], "scores_done": true,
         "measurements": [7], "colorimetric": [8], "total": 87, "total_color": "success"})",
     "[7]", "[8]", "[]", false,
     {"refetch:scores", "report:updated", "recalculating:score:0", "newjobscore:87:success"}, {}, {}},
    {"progress with scores done keeps the loading flag", true, false,
     R"({"status": "progress", "db_name": "job_a", "new_scoring_docs": [], "scores_done": true,
         "measurements": [7], "colorimetric": [8], "total": 87, "total_color": "success"})",
     "[]", "[]", "[]", true,
     {"refetch:scores", "report:updated", "recalculating:score:0", "newjobscore:87:success"}, {}, {}},
    {"updated sets rows and hands the result on", false, false,
     R"({"status": "updated", "db_name": "job_a", "error": false, "measurements": [7], "colorimetric": [8]})", "[7]",
     "[8]", "[]", false, {"refetch:scores", "report:updated"}, {}, {"false|updated"}},
    {"updated of another job keeps the rows and still reaches the service", false, false,
     R"({"status": "updated", "db_name": "job_new", "measurements": [7], "colorimetric": [8]})", "[1]", "[2]", "[]",
     false, {}, {}, {"false|updated"}},
    {"failed run raises and changes nothing", true, true,
     R"({"status": "Database job_a not found", "db_name": "job_a", "error": true, "measurements": [7]})", "[]", "[]",
     "[]", true, {}, {"Error loading job score|Database job_a not found"}, {}},
    {"failed run after loading leaves the rows", false, true, R"({"status": "failed", "error": true})", "[1]", "[2]",
     "[]", false, {}, {"Error loading job score|failed"}, {}},
    {"unknown status does nothing", false, false, R"({"status": "created", "db_name": "job_a", "measurements": [7]})",
     "[1]", "[2]", "[]", false, {}, {}, {}},
};

TEST_F(ScoringControllerTest, EachResultKind) {
  for (const ResultCase& c : kResults) {
    SCOPED_TRACE(c.name);
    ControllerWorld fresh;  // a controller of its own per case
    fresh.controller.InitializeJob("job_a");
    fresh.module->handler(false,
                          {{"status", "done"}, {"db_name", "job_a"}, {"measurements", {1}}, {"colorimetric", {2}}});
    if (c.loading) fresh.controller.InitializeJob("job_a");
    fresh.page.broadcasts.clear();

    const TJson data = TJson::parse(c.data);
    fresh.module->handler(c.isError, data);

    EXPECT_EQ(fresh.controller.GetMeasurementsData(), TJson::parse(c.measurements));
    EXPECT_EQ(fresh.controller.GetColorimetricData(), TJson::parse(c.colorimetric));
    EXPECT_EQ(fresh.controller.GetCurrentScoringDocs(), TJson::parse(c.scoringDocs));
    EXPECT_EQ(fresh.controller.IsLoadingData(), c.loadingAfter);
    EXPECT_EQ(fresh.page.broadcasts, c.broadcasts);
    Strings errors;
    for (const auto& [title, content] : fresh.page.errors) errors.push_back(title + "|" + content);
    EXPECT_EQ(errors, c.errors);
    Strings updatedCalls;
    for (const auto& [isError, result] : fresh.updated) {
      updatedCalls.push_back(std::string(isError ? "true" : "false") + "|" + result.value("status", ""));
      EXPECT_EQ(result, data);
    }
    EXPECT_EQ(updatedCalls, c.updatedCalls);
  }
}

// A result that arrives after the controller is gone goes nowhere.
TEST(ScoringControllerLifetime, ResultAfterTheControllerIsFreed) {
  PageRecorder page;
  auto module = std::make_shared<ScriptedModule>();
  {
    TScoringController controller(page, nullptr, [&module](TCouchCallback handler) {
      module->handler = std::move(handler);
      return module;
    });
    controller.InitializeJob("job_a");
  }
  module->handler(false, {{"status", "done"}, {"db_name", "job_a"}});
  EXPECT_TRUE(page.broadcasts.empty());
}

// The task kit's scoring module: a job database that does not exist reaches
// the page as the controller's load error, and the rows stay hidden.
class ScoringControllerOnServer : public test::TaskServerFixture {};

TEST_F(ScoringControllerOnServer, MissingJobDatabaseIsALoadError) {
  auto loop = std::make_shared<TManualMainLoop>();
  PageRecorder page;
  TScoringController controller(page, nullptr, TScoringController::ScoringModule(loop));
  controller.InitializeJob("job_scoring_controller_missing");
  ASSERT_TRUE(loop->RunUntil([&] { return !page.errors.empty(); }, std::chrono::seconds(60)));
  EXPECT_EQ(page.errors[0].first, "Error loading job score");
  EXPECT_FALSE(page.errors[0].second.empty());
  EXPECT_TRUE(controller.IsLoadingData());
  EXPECT_EQ(controller.GetMeasurementsData(), TJson::array());
  EXPECT_TRUE(page.broadcasts.empty());
}

}  // namespace
}  // namespace vel
