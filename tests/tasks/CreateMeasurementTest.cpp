// The measurement creation task against the development server: a sheet's
// processed measurement and score sheet stored in a job database made by
// hand, repeated sheets, the ink-target object and the error texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tasks/JobInktargets.h"
#include "tasks/ParallelCreateMeasurement.h"
#include "tests/tasks/JobWorld.h"

namespace vel {
namespace {

using namespace test;

class CreateMeasurementTest : public JobWorldFixture {
 protected:
  // A job of the four-colour press as the job creation task leaves it.
  std::string MakeJob(const std::string& name) {
    if (client->IsDatabaseAvailable(name)) client->DeleteDatabase(name);
    client->CreateDatabase(name);
    TJson press = client->GetDocument("velmora-central", "press_4");
    press["_id"] = "press";
    press.erase("_rev");
    press["unit_nonperfecting"] = TJson::array();
    for (const char* ink : {"black", "cyan", "magenta", "yellow"}) press["unit_nonperfecting"].push_back({{"color_name", ink}});
    Put(name, press);
    TJson targetset = client->GetDocument("velmora-central", "targetset_ISO");
    targetset["_id"] = "targetset";
    targetset.erase("_rev");
    Put(name, targetset);
    Put(name, {{"_id", "automatch"}, {"type", "automatch"}, {"press", "press_4"}, {"targetset", "targetset_ISO"}});
    Put(name, {{"_id", "scoring"}, {"type", "scoring"}, {"name", "Standard"}});
    Put(name, {{"_id", "status"}, {"name", name}, {"most_recent_sheet", 0}});
    int unit = 0;
    for (const char* ink : {"black", "cyan", "magenta", "yellow", "paper"}) {
      TJson target = client->GetDocument("velmora-central", std::string("inktarget_targetset_ISO_") + ink);
      target.erase("_rev");
      Put(name, target);
      if (std::string(ink) == "paper") break;
      target["_id"] = "inktarget_" + std::to_string(++unit);
      target["unit_number"] = unit;
      Put(name, target);
    }
    return name;
  }

  std::vector<TJson> Measure(const TTaskParams& params) {
    return RunTask(std::make_shared<TParallelCreateMeasurement>(), params);
  }
};

TEST_F(CreateMeasurementTest, StoresMeasurementAndScoreSheetAndReplacesThemForTheSameSheet) {
  const std::string db = MakeJob("job_measurement_svf");
  const TTaskParams params{{"DB", db},
                           {"Scan", ReadSample("sheet_600.svf")},
                           {"ScanType", "svf"},
                           {"FilePath", "/scans/in/sheet_600.svf"},
                           {"JobName", "Catalogue 2024-311"}};
  const auto messages = Measure(params);
  ASSERT_EQ(messages.size(), 1u);
  const TJson& done = messages[0];
  ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 500);
  EXPECT_EQ(done["number"], 7);
  EXPECT_EQ(done["side"], "Front");
  EXPECT_EQ(done["folder"], "/scans/in/");
  EXPECT_EQ(done["scan_type"], "svf");
  EXPECT_EQ(done["job_name"], "Catalogue 2024-311");
  EXPECT_EQ(done["db_name"], db);
  EXPECT_EQ(done["scoring"]["_id"], "scoring_7");
  EXPECT_EQ(done["status_doc"]["most_recent_sheet"], 7);
  // Ink targets on a unit are listed by unit and by colour id; "deltah"
  // falls back to "deltae"; the paper's whole document rides along.
  EXPECT_EQ(done["inktargets"]["2"], done["inktargets"]["cyan"]);
  EXPECT_EQ(done["inktargets"]["2"]["deltah"], TJson::parse("[5,6]"));
  EXPECT_EQ(done["inktargets"]["paper"]["doc"]["_id"], "inktarget_targetset_ISO_paper");

  const TJson status = client->GetDocument(db, "status");
  EXPECT_EQ(status["most_recent_sheet"], 7);
  const std::string measurementRev = client->GetDocumentRevision(db, "measurement_7");
  const std::string scoringRev = client->GetDocumentRevision(db, "scoring_7");
  EXPECT_EQ(measurementRev.substr(0, 2), "1-");
  EXPECT_EQ(scoringRev.substr(0, 2), "1-");

  // The same scan again stores nothing new.
  const TJson again = LastMessage(Measure(params));
  ASSERT_EQ(again["status"], "done") << again.dump().substr(0, 500);
  EXPECT_EQ(again["scoring"]["_rev"], scoringRev);
  EXPECT_EQ(client->GetDocumentRevision(db, "measurement_7"), measurementRev);
  EXPECT_EQ(client->GetDocumentRevision(db, "scoring_7"), scoringRev);

  // The same sheet measured again: new revisions of both, the status stays.
  TTaskParams rescan = params;
  rescan[1].second = Replace(ReadSample("sheet_600.svf"), "\t15.66\t0.49\t2.13\t", "\t45.66\t0.49\t2.13\t");
  const TJson rescanned = LastMessage(Measure(rescan));
  ASSERT_EQ(rescanned["status"], "done") << rescanned.dump().substr(0, 500);
  EXPECT_EQ(client->GetDocumentRevision(db, "measurement_7").substr(0, 2), "2-");
  EXPECT_EQ(client->GetDocumentRevision(db, "scoring_7").substr(0, 2), "2-");
  EXPECT_EQ(client->GetDocumentRevision(db, "status"), status["_rev"]);
}

// Revisions are made up by the server anew for every save.
TJson WithoutRevisions(TJson value) {
  if (value.is_object()) {
    value.erase("_rev");
    for (auto& member : value) member = WithoutRevisions(std::move(member));
  } else if (value.is_array()) {
    for (auto& item : value) item = WithoutRevisions(std::move(item));
  }
  return value;
}

// Compares `text` with tests/tasks/golden/<name> (or writes the file when
// VEL_WRITE_GOLDEN is set, after an intended change of the output).
void ExpectGolden(const std::string& name, const std::string& text) {
  const std::string path = std::string(VEL_SOURCE_DIR) + "/tests/tasks/golden/" + name;
  if (std::getenv("VEL_WRITE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  std::stringstream golden;
  golden << in.rdbuf();
  ASSERT_FALSE(golden.str().empty()) << "no golden file " << path;
  EXPECT_TRUE(golden.str() == text) << name << " differs from its golden file";
}

// Every sample scan through the task: the message its owner receives and the
// stored measurement, score sheet and status, as the server hands them back,
// stay the same as in the golden files.
TEST_F(CreateMeasurementTest, SampleSheetsMatchTheirGoldenFiles) {
  const struct {
    const char* file;
    const char* type;
  } samples[] = {{"sheet_600.svf", "svf"},
                 {"sheet_600.jmf.xml", "xml"},
                 {"sheet_back_small.svf", "svf"},
                 {"sheet_back_small.jmf.xml", "xml"}};
  for (const auto& sample : samples) {
    SCOPED_TRACE(sample.file);
    const std::string db = MakeJob("job_measurement_golden");
    const auto messages = Measure({{"DB", db},
                                   {"Scan", ReadSample(sample.file)},
                                   {"ScanType", sample.type},
                                   {"FilePath", std::string("/scans/in/") + sample.file},
                                   {"JobName", "Catalogue 2024-311"}});
    ASSERT_EQ(messages.size(), 1u);
    const std::string name = sample.file;
    ExpectGolden(name + ".message.json", WithoutRevisions(messages[0]).dump(1));
    ASSERT_EQ(messages[0]["status"], "done");
    const std::string number = messages[0]["number"].dump();
    ExpectGolden(name + ".measurement.json", WithoutRevisions(client->GetDocument(db, "measurement_" + number)).dump());
    ExpectGolden(name + ".scoring.json", WithoutRevisions(client->GetDocument(db, "scoring_" + number)).dump(1));
    ExpectGolden(name + ".status.json", WithoutRevisions(client->GetDocument(db, "status")).dump(1));
  }
}

TEST_F(CreateMeasurementTest, JmfScan) {
  const std::string db = MakeJob("job_measurement_jmf");
  const TJson done = LastMessage(Measure({{"DB", db}, {"Scan", ReadSample("sheet_600.jmf.xml")}, {"ScanType", "xml"}}));
  ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 500);
  EXPECT_TRUE(client->IsDocumentAvailable(db, "measurement_" + done["number"].dump()));
  EXPECT_TRUE(client->IsDocumentAvailable(db, "scoring_" + done["number"].dump()));
}

// A damaged scan of a sheet that is already stored: the task fails and the
// stored measurement, score sheet and status stay as they were.
TEST_F(CreateMeasurementTest, DamagedScanReplacesNoStoredSheet) {
  const std::string db = MakeJob("job_measurement_damaged");
  const std::string svf = ReadSample("sheet_600.svf");
  ASSERT_EQ(LastMessage(Measure({{"DB", db}, {"Scan", svf}, {"ScanType", "svf"}}))["status"], "done");
  const std::string revisions[] = {client->GetDocumentRevision(db, "measurement_7"),
                                   client->GetDocumentRevision(db, "scoring_7"),
                                   client->GetDocumentRevision(db, "status")};
  const std::size_t firstRow = svf.find("\n", svf.find("Patch#")) + 1;
  std::string huge = svf;
  // The row's lightness cell (the 30th) becomes a huge but finite number.
  std::size_t cell = firstRow;
  for (int i = 0; i < 29; ++i) cell = huge.find('\t', cell) + 1;
  huge.replace(cell, huge.find('\t', cell) - cell, "1e308");

  const struct {
    const char* what;
    std::string scan;
    std::string status;
  } cases[] = {
      {"cut off before the patch table", svf.substr(0, svf.find("[Patch Information]")),
       "Error creating processed measurement: SVF file has no patches"},
      {"cut off after the patch table's head", svf.substr(0, firstRow),
       "Error creating processed measurement: SVF file has no patches"},
      {"a huge lightness", huge, "Error creating processed measurement: SVF patch " +
                                     svf.substr(firstRow, svf.find('\t', firstRow) - firstRow) + ": "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto messages = Measure({{"DB", db}, {"Scan", c.scan}, {"ScanType", "svf"}});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["error"], true);
    const std::string status = messages[0]["status"];
    EXPECT_EQ(status.rfind(c.status, 0), 0u) << status;
    EXPECT_EQ(client->GetDocumentRevision(db, "measurement_7"), revisions[0]);
    EXPECT_EQ(client->GetDocumentRevision(db, "scoring_7"), revisions[1]);
    EXPECT_EQ(client->GetDocumentRevision(db, "status"), revisions[2]);
  }
  EXPECT_FALSE(client->GetDocument(db, "measurement_7")["Patches"].empty());
}

// A job document that is missing or deleted is named in the error, in the
// order the documents are needed.
TEST_F(CreateMeasurementTest, MissingJobDocumentIsNamed) {
  const std::string db = MakeJob("job_measurement_missing");
  const std::string svf = ReadSample("sheet_600.svf");
  ASSERT_TRUE(client->DeleteDocument(db, "status", ""));
  TJson done = LastMessage(Measure({{"DB", db}, {"Scan", svf}, {"ScanType", "svf"}}));
  EXPECT_EQ(done["status"], "Error loading status: Resource not found: " + db + "/status");
  // A missing scoring sheet is replaced by the default one (see
  // JobScoringSheetTest); a missing target set is named.
  ASSERT_TRUE(client->DeleteDocument(db, "targetset", ""));
  done = LastMessage(Measure({{"DB", db}, {"Scan", svf}, {"ScanType", "svf"}}));
  EXPECT_EQ(done["status"], "Error loading targetset: Resource not found: " + db + "/targetset");
  EXPECT_FALSE(client->IsDocumentAvailable(db, "measurement_7"));
}

TEST_F(CreateMeasurementTest, ErrorTexts) {
  const std::string db = MakeJob("job_measurement_errors");
  const std::string svf = ReadSample("sheet_600.svf");
  struct Case {
    const char* name;
    TTaskParams params;
    std::string prefix;
  } cases[] = {
      {"no database", {{"Scan", svf}}, "parameters-invalid"},
      {"no scan", {{"DB", db}}, "parameters-invalid"},
      {"unknown database", {{"DB", "job_none"}, {"Scan", svf}, {"ScanType", "svf"}, {"FilePath", "/in/x.svf"}},
       "Error loading press details: "},
      {"unknown scan type", {{"DB", db}, {"Scan", svf}, {"ScanType", "txt"}, {"FilePath", "/in/x.svf"}},
       "Error creating processed measurement: "},
      {"unreadable scan", {{"DB", db}, {"Scan", "no sheet"}, {"ScanType", "xml"}, {"FilePath", "/in/x.svf"}},
       "Error creating processed measurement: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto messages = Measure(c.params);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["error"], true);
    const std::string status = messages[0]["status"];
    EXPECT_EQ(status.rfind(c.prefix, 0), 0u) << status;
    EXPECT_FALSE(messages[0].contains("unreachable")) << "the database answered";
    if (c.prefix != "parameters-invalid") {
      EXPECT_EQ(messages[0]["folder"], "/in/");
    }
  }
  EXPECT_FALSE(client->IsDocumentAvailable(db, "measurement_0"));
}

}  // namespace
}  // namespace vel
