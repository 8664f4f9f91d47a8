// The job creation task against the development server: its error texts,
// new jobs from the SVF and JMF samples, a second scan of a known job and the
// second side of a perfecting job.
#include <gtest/gtest.h>

#include "documents/DesignInstall.h"
#include "tasks/ParallelCreateJob.h"
#include "tests/tasks/JobWorld.h"

namespace vel {
namespace {

using namespace test;

class CreateJobTest : public JobWorldFixture {
 protected:
  std::vector<TJson> Create(const TTaskParams& params) {
    return RunTask(std::make_shared<TParallelCreateJob>(), params);
  }

  static std::string JmfWithIsoTime(const std::string& sample, const std::string& jobId) {
    std::string text = Replace(ReadSample(sample), "Time=\"05-21-2024-2:07:32 PM\"", "Time=\"2024-05-21T14:07:32\"");
    return Replace(text, "JobID=\"Catalogue 2024-311\"", "JobID=\"" + jobId + "\"");
  }
};

TEST(CreateJobNames, NormalizedAndDelimited) {
  struct Case {
    const char* raw;
    const char* stored;
  } names[] = {{"__A", "A__"}, {"_A", "A_"}, {" A ", "A"}, {"A", "A"}, {"___", "___"}};
  for (const auto& c : names) EXPECT_EQ(TParallelCreateJob::NormalizeJobName(c.raw), c.stored) << c.raw;
  EXPECT_EQ(TParallelCreateJob::GetDelimitedField("XL-ISO Coated", 1, "-"), "ISO Coated");
  EXPECT_EQ(TParallelCreateJob::GetDelimitedField("XL", 1, "-"), "");
  EXPECT_EQ(TParallelCreateJob::GetDelimitedField("XL-ISO", 0, ""), "XL-ISO");
}

TEST_F(CreateJobTest, ErrorTexts) {
  const std::string svf = ReadSample("sheet_600.svf");
  struct Case {
    const char* name;
    TTaskParams params;
    std::string status;  // a trailing "*" compares the beginning only
  } cases[] = {
      {"incomplete auto-match", {{"AutoMatch", "am_incomplete"}, {"SVFScan", svf}},
       "Incomplete automatch settings: press,targetset"},
      {"missing auto-match", {{"AutoMatch", "am_none"}, {"SVFScan", svf}}, "Error getting automatch settings: *"},
      {"JMF without JobID", {{"AutoMatch", "am1"}, {"XMLScan", "<JMF><Command Time=\"2024-05-21T14:07:32\"/></JMF>"}},
       "Invalid measurement xml format"},
      {"JMF time not ISO 8601", {{"AutoMatch", "am1"}, {"XMLScan", ReadSample("sheet_600.jmf.xml")}},
       "Inalid timestamp format, use ISO 8601 format"},
      {"unit without patches",
       {{"AutoMatch", "am1"}, {"SVFScan", Replace(svf, "PrintingUnit:\t1\t2\t3\t4", "PrintingUnit:\t1\t2\t3\t4\t5")}},
       "At least one unit from the job doesn't have any patch in the measurement"},
      {"no scan", {{"AutoMatch", "am1"}}, "parameters-invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto messages = Create(c.params);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["error"], true);
    const std::string status = messages[0]["status"];
    if (c.status.back() == '*')
      EXPECT_EQ(status.rfind(c.status.substr(0, c.status.size() - 1), 0), 0u) << status;
    else
      EXPECT_EQ(status, c.status);
  }
}

TEST_F(CreateJobTest, NewJobFromSvfSampleAndSecondScan) {
  const std::string svf = Replace(ReadSample("sheet_600.svf"), "JobName:\tCatalogue 2024-311", "JobName:\tSVF job");
  WaitForNextSecond();
  const TJson done = LastMessage(Create({{"AutoMatch", "am1"}, {"SVFScan", svf}, {"FilePath", "/in/a.svf"}}));
  ASSERT_EQ(done["status"], "done") << done.dump();
  EXPECT_EQ(done["new_job"], true);
  EXPECT_EQ(done["job_name"], "SVF job");
  EXPECT_EQ(done["scan_type"], "svf");
  const std::string db = done["db_name"];
  EXPECT_EQ(done["indexDoc"]["db_name"], db);
  EXPECT_EQ(done["indexDoc"]["targetset"], "ISO Coated v2");
  EXPECT_EQ(done["indexDoc"]["timestamp"], "2024-05-21T14:07:32");
  for (const char* id : {"_design/job", "_design/g7", "automatch", "press", "status", "targetset", "scoring",
                         "inktarget_1", "inktarget_2", "inktarget_3", "inktarget_4"})
    EXPECT_TRUE(client->IsDocumentAvailable(db, id)) << id;
  const TJson press = client->GetDocument(db, "press");
  std::vector<std::string> names;
  for (const auto& unit : press["unit_nonperfecting"]) names.push_back(unit["color_name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"black", "cyan", "magenta", "yellow"}));
  EXPECT_EQ(press["report_units_added"], 1);
  EXPECT_EQ(client->GetDocument(db, "inktarget_2")["color_id"], "cyan");

  // The same job again, its name written with blanks around it.
  const std::string again = Replace(svf, "JobName:\tSVF job", "JobName:\t SVF job ");
  const TJson second = LastMessage(Create({{"AutoMatch", "am1"}, {"SVFScan", again}}));
  ASSERT_EQ(second["status"], "done") << second.dump();
  EXPECT_FALSE(second.contains("new_job"));
  EXPECT_EQ(second["db_name"], db);
}

TEST_F(CreateJobTest, NewJobFromJmfSample) {
  WaitForNextSecond();
  const TJson done = LastMessage(Create({{"AutoMatch", "am1"}, {"XMLScan", JmfWithIsoTime("sheet_back_small.jmf.xml", "__JMF job")}}));
  ASSERT_EQ(done["status"], "done") << done.dump();
  EXPECT_EQ(done["job_name"], "__JMF job");
  EXPECT_EQ(done["indexDoc"]["_id"], "JMF job__");
  const std::string db = done["db_name"];
  for (const char* id : {"_design/job", "_design/g7", "automatch", "press", "status", "targetset", "scoring"})
    EXPECT_TRUE(client->IsDocumentAvailable(db, id)) << id;
  EXPECT_EQ(client->GetDocument(db, "status")["created"], "2024-05-21T14:07:32");
}

// A perfecting job whose front was scanned: four front units, ink targets of
// the target set, and the job view that finds an ink's target by name.
class PerfectingJobTest : public CreateJobTest {
 protected:
  void SetUp() override {
    CreateJobTest::SetUp();
    db = "job_perfecting_fixture";
    if (client->IsDatabaseAvailable(db)) client->DeleteDatabase(db);
    client->CreateDatabase(db);
    TDesignDoc design;
    design._id = "_design/job";
    design.AddView("inktargets", TStr::ReadTextResource("JOB_VIEW_INKTARGETS"));
    InstallDesignDocument(*client, db, design);
    TJson press = {{"_id", "press"}, {"type", "press"}, {"name", "XL 8"}, {"number_of_units", 8},
                   {"perfector_position", 4}, {"report_units_added", 1}, {"unit_perfecting", TJson::array()}};
    for (const char* ink : {"black", "cyan", "magenta", "yellow", "empty", "empty", "empty", "empty"})
      press["unit_perfecting"].push_back({{"color_name", ink}});
    Put(db, press);
    Put(db, {{"_id", "automatch"}, {"type", "automatch"}, {"press", "press_8"}, {"targetset", "targetset_ISO"}});
    int unit = 0;
    for (const char* ink : {"black", "cyan", "magenta", "yellow"}) {
      TJson target = InkTarget(ink, {50, 0, 0}, 1.5);
      Put(db, target);
      target["_id"] = "inktarget_" + std::to_string(++unit);
      target["unit_number"] = unit;
      Put(db, target);
    }
    Put("velmora-jobs-report", {{"_id", "Perfecting job"}, {"db_name", db}});
  }

  std::string db;
};

TEST_F(PerfectingJobTest, SecondSideAddsItsUnitsOnce) {
  const TJson done = LastMessage(Create({{"AutoMatch", "am1"}, {"XMLScan", JmfWithIsoTime("sheet_back_small.jmf.xml", "Perfecting job")}}));
  ASSERT_EQ(done["status"], "done") << done.dump();
  EXPECT_EQ(done["db_name"], db);
  EXPECT_FALSE(done.contains("new_job"));
  const TJson press = client->GetDocument(db, "press");
  EXPECT_EQ(press["report_units_added"], 3);
  std::vector<std::string> names;
  for (const auto& unit : press["unit_perfecting"]) names.push_back(unit["color_name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"black", "cyan", "magenta", "yellow", "black", "cyan", "magenta", "yellow"}));
  for (int unit = 5; unit <= 8; ++unit) {
    const TJson target = client->GetDocument(db, "inktarget_" + std::to_string(unit));
    EXPECT_EQ(target["unit_number"], unit);
  }
  EXPECT_EQ(client->GetDocument(db, "inktarget_6")["color_id"], "cyan");

  // Either side again: the press stays as it is.
  const std::string revision = client->GetDocumentRevision(db, "press");
  for (const char* sample : {"sheet_back_small.jmf.xml", "sheet_600.jmf.xml"}) {
    const TJson again = LastMessage(Create({{"AutoMatch", "am1"}, {"XMLScan", JmfWithIsoTime(sample, "Perfecting job")}}));
    EXPECT_EQ(again["status"], "done") << sample << again.dump();
  }
  EXPECT_EQ(client->GetDocumentRevision(db, "press"), revision);
}

TEST_F(PerfectingJobTest, SecondSideWithoutProcessInkTargetFails) {
  client->DeleteDocument(db, "inktarget_targetset_ISO_magenta", "");
  const auto messages = Create({{"AutoMatch", "am1"}, {"XMLScan", JmfWithIsoTime("sheet_back_small.jmf.xml", "Perfecting job")}});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["status"], "Inktarget for magenta not found");
  EXPECT_EQ(client->GetDocument(db, "press")["report_units_added"], 1);
}

}  // namespace
}  // namespace vel
