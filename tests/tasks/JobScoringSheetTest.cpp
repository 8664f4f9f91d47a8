// Every job carries a scoring sheet: a job whose auto-match names none gets
// the default sheet "Standard" (the user's copy in the central database,
// else the built-in one), and a job made without one takes its next scan.
#include <gtest/gtest.h>

#include "tasks/JobScoringSheet.h"
#include "tasks/ParallelCreateJob.h"
#include "tasks/ParallelCreateMeasurement.h"
#include "tests/tasks/JobWorld.h"

namespace vel {
namespace {

using namespace test;

class JobScoringSheetTest : public JobWorldFixture {
 protected:
  void SetUp() override {
    JobWorldFixture::SetUp();
    Put("velmora-central", {{"_id", "am_plain"}, {"type", "automatch"}, {"name", "Plain"}, {"press", "press_4"},
                            {"targetset", "targetset_ISO"}});
    RemoveDefaultSheet();
  }

  void RemoveDefaultSheet() {
    const std::string rev = client->GetDocumentRevision("velmora-central", kDefaultScoringId);
    if (!rev.empty()) client->DeleteDocument("velmora-central", kDefaultScoringId, rev);
  }

  // Files the sample sheet under a new job of that name; the job's database.
  std::string NewJob(const std::string& autoMatch, const std::string& jobName) {
    const std::string svf = Replace(ReadSample("sheet_600.svf"), "JobName:\tCatalogue 2024-311", "JobName:\t" + jobName);
    const TJson done = LastMessage(
        RunTask(std::make_shared<TParallelCreateJob>(), {{"AutoMatch", autoMatch}, {"SVFScan", svf}}));
    EXPECT_EQ(done["status"], "done") << done.dump().substr(0, 400);
    return done.value("db_name", "");
  }

  TJson Measure(const std::string& db) {
    return LastMessage(RunTask(std::make_shared<TParallelCreateMeasurement>(),
                               {{"DB", db}, {"Scan", ReadSample("sheet_600.svf")}, {"ScanType", "svf"},
                                {"FilePath", "/in/sheet.svf"}, {"JobName", "job"}}));
  }
};

TEST_F(JobScoringSheetTest, AJobWhoseAutoMatchNamesNoSheetGetsTheDefaultOne) {
  struct Case {
    const char* what;
    TJson centralSheet;  // "scoring_Standard" of the central database; null: none
    TJson colorCodes;    // of the job's sheet
  };
  const Case cases[] = {
      {"the built-in sheet", TJson(), {68, 58, 0}},
      {"the user's copy of Standard",
       {{"_id", "scoring_Standard"}, {"type", "scoring-sheet"}, {"name", "Standard"}, {"color_codes", {90, 80, 0}},
        {"cmyk_deltae", {{"enabled", true}, {"visible", true}, {"values", {5, 3, 0}}}}},
       {90, 80, 0}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RemoveDefaultSheet();
    if (!c.centralSheet.is_null()) Put("velmora-central", c.centralSheet);
    const std::string db = NewJob("am_plain", "Plain job " + std::to_string(++n));
    ASSERT_FALSE(db.empty());
    const TJson sheet = client->GetDocument(db, "scoring");
    EXPECT_EQ(sheet.value("name", ""), "Standard");
    EXPECT_EQ(sheet.value("color_codes", TJson()), c.colorCodes);
    EXPECT_EQ(sheet["cmyk_deltae"]["values"], TJson::parse("[5,3,0]"));
    const TJson done = Measure(db);
    ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 400);
    EXPECT_TRUE(client->IsDocumentAvailable(db, "scoring_7"));
  }
  // The auto-match's own sheet still wins.
  const std::string named = NewJob("am1", "Named sheet job");
  EXPECT_EQ(client->GetDocument(named, "scoring")["name"], "Standard");
  EXPECT_FALSE(client->GetDocument(named, "scoring").contains("color_codes"));
}

TEST_F(JobScoringSheetTest, AJobMadeWithoutAScoringSheetTakesItsNextScan) {
  const std::string db = NewJob("am1", "Old job");
  ASSERT_FALSE(db.empty());
  // As a job made before every job had a sheet: the scan failed with
  // "Error loading scoring" and went to the problems folder.
  client->DeleteDocument(db, "scoring", client->GetDocumentRevision(db, "scoring"));

  const TJson done = Measure(db);
  ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 400);
  EXPECT_EQ(done["job_name"], "job");
  const TJson sheet = client->GetDocument(db, "scoring");
  EXPECT_EQ(sheet.value("name", ""), "Standard");
  EXPECT_EQ(sheet.value("color_codes", TJson()), TJson::parse("[68,58,0]"));
  const TJson scored = client->GetDocument(db, "scoring_7");
  ASSERT_TRUE(scored.contains("total")) << scored.dump().substr(0, 300);
  EXPECT_GT(scored["total"].get<double>(), 0);
  // The next scan finds it and leaves it as it is.
  const std::string rev = client->GetDocumentRevision(db, "scoring");
  ASSERT_EQ(Measure(db)["status"], "done");
  EXPECT_EQ(client->GetDocumentRevision(db, "scoring"), rev);
}

}  // namespace
}  // namespace vel
