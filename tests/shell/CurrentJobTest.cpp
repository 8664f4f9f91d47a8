// The current job: how a load result is stored, what each report getter
// hands out before and after a load, results that cannot be mapped, and the
// parts that carry over between loads of one job only.
#include "shell/service/CurrentJob.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace vel {
namespace {

// Units per side as the press's unit lists would give them: the count is
// the press's number of units, the list names the side.
TSideUnits FakeUnits(const TPressDoc& press, const std::string& side) {
  return {press.number_of_units, TJson::array({side + " unit 1"})};
}

// A load result of job database `db` whose report parts name `tag`.
TJson LoadResult(const std::string& db, const std::string& tag) {
  return {
      {"index", {{"_id", "Job " + tag}, {"db_name", db}}},
      {"press", {{"_id", "press"}, {"number_of_units", 4}}},
      {"jobstatus", {{"_id", "status"}, {"name", "Job " + tag}, {"sheet_counter_front", 12}, {"sheet_counter_back", 7}}},
      {"targetset", {{"_id", "targetset"}, {"name", "Targets " + tag}}},
      {"scoring_doc", {{"_id", "scoring"}, {"name", "Sheet " + tag}}},
      {"times", {"times " + tag}},
      {"deltae", {"deltae " + tag}},
      {"density_avg", {"density " + tag}},
      {"raw_array", {"raw " + tag}},
      {"print_lab", {{"lab", tag}}},
      {"overall", {{"overall", tag}}},
      {"scoring", {"scoring " + tag}},
      {"dotgain", {{"dotgain", tag}}},
      {"overprints", {"overprints " + tag}},
      {"midtone", {"midtone " + tag}},
      {"colorimetric", {"colorimetric " + tag}},
      {"inktargets", {{"inktargets", tag}}},
      {"paper_target", {{"paper", tag}}},
      {"ctp_results", {{"ctp", tag}}},
  };
}

using TGetter = std::string (TCurrentJob::*)() const;

// Each stored getter, its default and the result key it answers.
const struct {
  const char* name;
  TGetter getter;
  const char* unset;
  const char* key;
} kStoredGetters[] = {
    {"GetReportsMeasurementTimes", &TCurrentJob::GetReportsMeasurementTimes, "[]", "times"},
    {"GetReportsDeltaE", &TCurrentJob::GetReportsDeltaE, "[]", "deltae"},
    {"GetReportsDensityAvg", &TCurrentJob::GetReportsDensityAvg, "[]", "density_avg"},
    {"GetReportsRaw", &TCurrentJob::GetReportsRaw, "[]", "raw_array"},
    {"GetReportsScoring", &TCurrentJob::GetReportsScoring, "[]", "scoring"},
    {"GetReportsMidtone", &TCurrentJob::GetReportsMidtone, "[]", "midtone"},
    {"GetReportsOverprints", &TCurrentJob::GetReportsOverprints, "[]", "overprints"},
    {"GetReportsColorimetric", &TCurrentJob::GetReportsColorimetric, "[]", "colorimetric"},
    {"GetReportsOverall", &TCurrentJob::GetReportsOverall, "{}", "overall"},
    {"GetReportsDotgain", &TCurrentJob::GetReportsDotgain, "{}", "dotgain"},
    {"GetReportsPrintLAB", &TCurrentJob::GetReportsPrintLAB, "{}", "print_lab"},
    {"GetCurrentInktargets", &TCurrentJob::GetCurrentInktargets, "{}", "inktargets"},
};

class CurrentJobTest : public ::testing::Test {
 protected:
  TReportCurrentJobStorage storage;
  TCurrentJob job{storage, FakeUnits};
  TJobStateMachine machine{"%m/%d/%y", "%H:%M:%S"};
};

TEST_F(CurrentJobTest, GettersBeforeAndAfterALoad) {
  for (const auto& g : kStoredGetters) EXPECT_EQ((job.*g.getter)(), g.unset) << g.name;
  EXPECT_EQ(job.GetAverages(), "{}");
  EXPECT_EQ(job.GetOKSheetDensity(), "{}");
  EXPECT_EQ(job.GetCTPResults(), "{}");

  machine.AddMeasurement(3, "Front", "2024-05-21T14:07:32", false);
  const TJson result = LoadResult("job_a", "A");
  job.StoreJobData(result, machine);

  for (const auto& g : kStoredGetters) EXPECT_EQ((job.*g.getter)(), WriteJson(result[g.key])) << g.name;
  EXPECT_EQ(TJson::parse(job.GetJobScoringDoc())["name"], "Sheet A");
  EXPECT_EQ(TJson::parse(job.GetJobTargetset())["name"], "Targets A");
  EXPECT_EQ(job.GetCTPResults(), "{}");
  const TReportCurrentJobStorage& stored = job.Storage();
  EXPECT_EQ(stored.indexDoc.db_name, "job_a");
  EXPECT_EQ(stored.statusDoc.name, "Job A");
  EXPECT_EQ(stored.pressDoc.number_of_units, 4);
  EXPECT_EQ(stored.paperTarget, result["paper_target"]);
  EXPECT_EQ(stored.ctpResults, TJson::object());
  EXPECT_EQ(stored.unitsFrontCount, 4);
  EXPECT_EQ(stored.unitsBack, TJson::array({"Back unit 1"}));
  // The state machine forgot the previous sheets and took the status's counters.
  EXPECT_EQ(machine.MeasurementsCount(), 0);
  EXPECT_EQ(machine.LastFront(), 12);
  EXPECT_EQ(machine.LastBack(), 7);
}

// A result part that cannot be mapped fails the load with its text and
// leaves the stored job whole, whichever part it is.
TEST_F(CurrentJobTest, UnmappablePartKeepsTheStoredJob) {
  job.StoreJobData(LoadResult("job_a", "A"), machine);
  const std::string deltaE = job.GetReportsDeltaE();

  const struct {
    const char* key;
    TJson value;
    const char* message;
  } cases[] = {
      {"press", "a text", "Cannot parse press doc: "},
      {"press", nullptr, "Cannot parse press doc: "},
      {"index", TJson::array(), "Cannot parse index doc: "},
      {"jobstatus", 5, "Cannot parse status doc: "},
      {"targetset", "targets", "Cannot parse targetset doc: "},
      {"scoring_doc", false, "Cannot parse scoring doc: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + WriteJson(c.value));
    TJson result = LoadResult("job_b", "B");
    result[c.key] = c.value;
    try {
      job.StoreJobData(result, machine);
      ADD_FAILURE() << "stored";
    } catch (const EGeneralError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.message)) << e.what();
    }
    EXPECT_EQ(job.Storage().indexDoc.db_name, "job_a");
    EXPECT_EQ(job.Storage().pressDoc.number_of_units, 4);
    EXPECT_EQ(job.GetReportsDeltaE(), deltaE);
  }
  TJson missing = LoadResult("job_b", "B");
  missing.erase("scoring_doc");
  EXPECT_THROW(job.StoreJobData(missing, machine), EGeneralError);
  EXPECT_EQ(job.Storage().indexDoc.db_name, "job_a");
}

TEST(CurrentJobUnits, FailingUnitListsFailAsThePress) {
  TReportCurrentJobStorage storage;
  TCurrentJob job(storage, [](const TPressDoc&, const std::string& side) -> TSideUnits {
    if (side == "Back") throw std::runtime_error("no units on the back");
    return {};
  });
  TJobStateMachine machine("%m/%d/%y", "%H:%M:%S");
  try {
    job.StoreJobData(LoadResult("job_a", "A"), machine);
    ADD_FAILURE() << "stored";
  } catch (const EGeneralError& e) {
    EXPECT_STREQ(e.what(), "Cannot parse press doc: no units on the back");
  }
  EXPECT_EQ(job.GetReportsDeltaE(), "[]");
}

// Appended scoring rows and an empty paper target keep the previous ones
// within one job; after a switch they never mix in the previous job's.
TEST_F(CurrentJobTest, AppendedRowsAndPaperTargetCarryOverWithinOneJob) {
  const struct {
    const char* name;
    const char* secondDb;
    const char* scoringAfter;
    TJson paperAfter;
  } cases[] = {
      {"same job", "job_a", R"(["scoring A"])", {{"paper", "A"}}},
      {"another job", "job_b", R"(["scoring B"])", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TReportCurrentJobStorage fresh;
    TCurrentJob current(fresh, FakeUnits);
    current.StoreJobData(LoadResult("job_a", "A"), machine);
    TJson second = LoadResult(c.secondDb, "B");
    second["append_to_list"] = true;
    second["paper_target"] = TJson::object();
    current.StoreJobData(second, machine);
    EXPECT_EQ(current.GetReportsScoring(), TJson::parse(c.scoringAfter).dump());
    EXPECT_EQ(current.Storage().paperTarget, c.paperAfter);
    EXPECT_EQ(current.GetReportsDeltaE(), R"(["deltae B"])");
  }
  // Without "append_to_list" the rows are replaced within one job too.
  job.StoreJobData(LoadResult("job_a", "A"), machine);
  job.StoreJobData(LoadResult("job_a", "C"), machine);
  EXPECT_EQ(job.GetReportsScoring(), R"(["scoring C"])");
  EXPECT_EQ(job.Storage().paperTarget, TJson({{"paper", "C"}}));
}

}  // namespace
}  // namespace vel
