// The schedule's selection of the due entry and its measurements against the
// development server, and the select-export loop that the command service
// runs over it.
#include <gtest/gtest.h>

#include <map>

#include "tests/tasks/CtpWorld.h"

namespace vel {
namespace {

using namespace test;

// Runs the schedule's selection task on real job databases and checks which entry it picks, which
// sheets it returns and what its last message carries. Jobs reach the selection through the jobs
// index, and earlier exports reach it through log documents, so each case is a mix of job ages,
// log ages and entry settings against the fixture's fixed clock. The last test feeds each
// selection into the export task, whose log then keeps that entry from being selected again.
class CtpScheduleTest : public CtpWorldFixture {
 protected:
  // The limits are wide enough for every sheet made by Sheet() to count: its DeltaE of 2.0 is
  // under 5 and its density of 1.8 equals black's target. With min_measurements at 0, an export of
  // such an entry cannot end as insufficient data.
  static TJson Entry(const std::string& press, const std::string& targetset, const std::string& unit, int every,
                     bool enabled = true) {
    return {{"enabled", enabled}, {"every_what", unit}, {"every", every},  {"press", press},
            {"targetset", targetset}, {"skip_make_ready", false}, {"deltaE", 5}, {"density", 0.5},
            {"min_measurements", 0}};
  }

  static TCtpSheet Sheet(int number, const std::string& side = "Front", bool deleted = false) {
    return {number, {{1, 2.0, 1.8, 16, 0, 0}}, {{1, 50, 14}}, side, deleted};
  }
};

TEST_F(CtpScheduleTest, SelectsTheDueEntryAndItsMeasurements) {
  // P1/T1: one job three days old, one ten days old.
  TCtpJob recent;
  recent.press = "P1";
  recent.targetset = "T1";
  recent.sheets = {Sheet(1), Sheet(2), Sheet(3)};
  // Passing a time is what lists the job in the jobs index; a job made without one would not be
  // there for the selection to find.
  const std::string jobRecent = MakeJob(recent, DaysAgo(3));
  TCtpJob older = recent;
  older.sheets = {Sheet(4), Sheet(5)};
  const std::string jobOlder = MakeJob(older, DaysAgo(10));
  // P2/T2: OK sheet 12 and production sheet 15 on the front, no OK or
  // production sheet on the back; sheet 17 deleted.
  TCtpJob sides;
  sides.press = "P2";
  sides.targetset = "T2";
  sides.sheets = {Sheet(10), Sheet(12), Sheet(15), Sheet(16), Sheet(17, "Front", true), Sheet(20, "Back"),
                  Sheet(21, "Back")};
  sides.status = {{"ok_sheet_number_front", 12}, {"production_number_front", 15},
                  {"ok_sheet_number_back", 0},   {"production_number_back", 0}};
  const std::string jobSides = MakeJob(sides, DaysAgo(1));

  // On the front, selection starts at production sheet 15, so 10 and OK sheet 12 drop out, 17 is
  // deleted, and 15 and 16 remain. A number of 0 on the back excludes sheets 20 and 21 rather than
  // admitting them all.
  TJson skipMakeReady = Entry("P2", "T2", "days", 5);
  skipMakeReady["skip_make_ready"] = true;

  struct Case {
    const char* name;
    TJson config;
    // -1 leaves the choice to the schedule; 0 or more is the index in config of the entry to run,
    // even if it is disabled or already exported.
    int runImmediately;
    std::vector<std::pair<const char*, double>> logs;  // press P1/T1 logged that many days ago
    TJson result;
    int chosen;  // index of the chosen entry, -1 for none
  };
  // The P1/T1 jobs are 3 and 10 days old: 5 days reach only the first, 2 weeks reach both. A log
  // 13.5 days old still lies within those 14 days and blocks the entry, while one of 6 days lies
  // outside a 5-day window.
  const std::vector<Case> cases = {
      {"days", {Entry("P1", "T1", "days", 5)}, -1, {}, {{jobRecent, {1, 2, 3}}}, 0},
      {"weeks", {Entry("P1", "T1", "weeks", 2)}, -1, {}, {{jobRecent, {1, 2, 3}}, {jobOlder, {4, 5}}}, 0},
      {"other unit: window starts now", {Entry("P1", "T1", "months", 5)}, -1, {}, TJson::object(), -1},
      {"disabled", {Entry("P1", "T1", "days", 5, false)}, -1, {}, TJson::object(), -1},
      {"exported inside the window", {Entry("P1", "T1", "weeks", 2)}, -1, {{"P1", 13.5}}, TJson::object(), -1},
      {"exported before the window", {Entry("P1", "T1", "days", 5)}, -1, {{"P1", 6}}, {{jobRecent, {1, 2, 3}}}, 0},
      {"exported elsewhere inside the window", {Entry("P1", "T1", "days", 5)}, -1, {{"P2", 1}},
       {{jobRecent, {1, 2, 3}}}, 0},
      {"immediate: disabled and exported", {Entry("P1", "T1", "days", 5, false)}, 0, {{"P1", 1}},
       {{jobRecent, {1, 2, 3}}}, 0},
      {"immediate picks its entry only", {Entry("P2", "T2", "days", 5), Entry("P1", "T1", "days", 5, false)}, 1,
       {}, {{jobRecent, {1, 2, 3}}}, 1},
      {"skip make-ready", {skipMakeReady}, -1, {}, {{jobSides, {15, 16}}}, 0},
      {"deleted sheets left out", {Entry("P2", "T2", "days", 5)}, -1, {}, {{jobSides, {10, 12, 15, 16, 20, 21}}}, 0},
      {"due entry without jobs passed over", {Entry("P3", "T3", "days", 5), Entry("P1", "T1", "days", 5)}, -1, {},
       {{jobRecent, {1, 2, 3}}}, 1},
      {"nothing scheduled", TJson::array(), -1, {}, TJson::object(), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp clears the log only once per test, so each case must do it again. Otherwise the
    // one-day-old P1 log of an immediate case would block P1/T1 in the later case that passes over
    // P3.
    client->DeleteDatabase(kCtpExportDB);
    InstallObjectDatabaseDesigns(*client);
    for (const auto& [press, days] : c.logs)
      PutLog(press, press == std::string("P1") ? "T1" : "T2", DaysAgo(days));

    const TJson status = LastMessage(Select(c.config, c.runImmediately));
    EXPECT_EQ(status["status"], "done") << status;
    EXPECT_EQ(status["run_immediately"], c.runImmediately);
    EXPECT_EQ(Unordered(status["result"]), Unordered(c.result));
    // Both members are present only when an entry was chosen, so a caller must check for an empty
    // result before reading them.
    if (c.chosen >= 0) {
      EXPECT_EQ(status["auto_config"], c.config[c.chosen]);
      EXPECT_EQ(status["targetset"], c.config[c.chosen]["targetset"]);
    } else {
      EXPECT_FALSE(status.contains("auto_config"));
      EXPECT_FALSE(status.contains("targetset"));
    }
  }
}

TEST_F(CtpScheduleTest, UnreadableParametersEndTheSelectionWithAnError) {
  struct Case {
    const char* name;
    TTaskParams params;
    const char* status;
  };
  // Each case spoils one parameter and keeps the others readable, so the error can come only from
  // that one. A null status means that the message text is not compared.
  const Case cases[] = {
      {"index no number", {{"Config", "[]"}, {"JobsDB", kJobsIndexDB}, {"RunIndexImmediately", "first"}},
       "TOmniValue cannot be converted to int64"},
      {"config not JSON", {{"Config", "[{"}, {"JobsDB", kJobsIndexDB}, {"RunIndexImmediately", -1}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TJson status = LastMessage(RunTask(std::make_shared<TParallelAutoCTP>(), c.params));
    EXPECT_EQ(status["error"], true);
    if (c.status) {
      EXPECT_EQ(status["status"], c.status);
    }
  }
}

// Select, export, select again until nothing is due: three entries, each
// exported once, and the loop ends.
TEST_F(CtpScheduleTest, SelectExportLoopExportsEveryDueEntryOnce) {
  TJson config = TJson::array();
  std::map<std::string, std::string> jobOf;
  for (const char* name : {"A", "B", "C"}) {
    TCtpJob job;
    job.press = std::string("Press ") + name;
    job.targetset = std::string("Set ") + name;
    job.sheets = {Sheet(1), Sheet(2)};
    jobOf[job.press] = MakeJob(job, DaysAgo(1));
    config.push_back(Entry(job.press, job.targetset, "days", 7));
  }
  // An entry whose press has no job in its window does not stop the loop.
  config.insert(config.begin() + 1, Entry("Press D", "Set D", "days", 7));

  std::map<std::string, int> exports;
  int rounds = 0;
  // The bound of 5 ends the test if an exported entry stays due; a correct run leaves earlier,
  // through the break.
  for (; rounds < 5; ++rounds) {
    const TJson selection = LastMessage(Select(config));
    ASSERT_EQ(selection["status"], "done") << selection;
    if (selection["result"].empty()) break;
    const std::string press = selection["auto_config"]["press"].get<std::string>();
    EXPECT_EQ(selection["result"], TJson({{jobOf[press], {1, 2}}}));
    ++exports[press];
    // This must finish before the next Select: the log it writes carries the current time, inside
    // the 7-day window, and takes the entry out of the running.
    const TJson exported = LastMessage(Export(selection["result"], selection["auto_config"]));
    ASSERT_EQ(exported["status"], "done") << exported;
    EXPECT_EQ(exported["export_status"], "data_exported");
  }
  // The fourth selection comes back empty and breaks before the increment, so rounds counts just
  // the three exports.
  EXPECT_EQ(rounds, 3);
  EXPECT_EQ(exports, (std::map<std::string, int>{{"Press A", 1}, {"Press B", 1}, {"Press C", 1}}));
  EXPECT_EQ(Logs().size(), 3u);
}

}  // namespace
}  // namespace vel
