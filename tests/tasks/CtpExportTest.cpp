// The plate-export task against the development server: averages worked out
// by hand, the export and log documents, the acceptance limits of a
// scheduled run, tone positions of jobs that differ, the failures and a large
// selection.
#include <gtest/gtest.h>

#include "tests/support/TestDbServer.h"
#include "tests/tasks/CtpWorld.h"

namespace vel {
namespace {

using namespace test;

class CtpExportTest : public CtpWorldFixture {
 protected:
  // Two sheets selected, a third with far-off values that must not count.
  TCtpJob ManualJob() {
    TCtpJob job;
    job.sheets = {
        {1,
         {{1, 2.0, 1.80, 16, 0, 0}, {2, 3.0, 1.40, 55, -37, -50}},
         {{1, 40, 14}, {1, 80, 10}, {2, 40, 12}, {2, 80, 9}}},
        {2,
         {{1, 4.0, 1.90, 18, 1, -1}, {2, 1.0, 1.50, 53, -35, -48}},
         {{1, 40, 16}, {1, 80, 12}, {2, 40, 13}, {2, 80, 11}}},
        {3, {{1, 9.0, 2.50, 30, 5, 5}, {2, 9.0, 0.90, 60, 0, 0}}, {{1, 40, 30}, {2, 40, 30}}},
    };
    return job;
  }

  // Black's DeltaE of sheet 2 and cyan's density of sheet 3 are off.
  TCtpJob LimitsJob() {
    TCtpJob job;
    job.sheets = {
        {1, {{1, 2.0, 1.80, 16, 0, 0}, {2, 1.0, 1.45, 55, -37, -50}}, {{1, 50, 14}, {2, 50, 12}}},
        {2, {{1, 3.5, 1.82, 16, 0, 0}, {2, 2.0, 1.47, 55, -37, -50}}, {{1, 50, 20}, {2, 50, 13}}},
        {3, {{1, 2.6, 1.86, 16, 0, 0}, {2, 1.5, 1.60, 55, -37, -50}}, {{1, 50, 16}, {2, 50, 14}}},
    };
    return job;
  }

  static TJson Tvi(std::initializer_list<std::pair<int, double>> points) {
    TJson tvi = TJson::array();
    for (const auto& [position, printed] : points) tvi.push_back({{"position", position}, {"printed", printed}});
    return tvi;
  }
};

TEST_F(CtpExportTest, ManualExportAveragesSelectedSheetsAndWritesExportAndLog) {
  const std::string job = MakeJob(ManualJob());
  const std::string firstTime = DaysAgo(0);

  const TJson status = LastMessage(Export({{job, {1, 2}}}));
  EXPECT_EQ(status["error"], false) << status;
  EXPECT_EQ(status["status"], "done");
  EXPECT_EQ(status["export_status"], "data_exported");
  EXPECT_EQ(status["inks"], TJson({{"black", true}, {"cyan", true}}));

  const TJson black = {{"name", "black"},
                       {"job", job},
                       {"avg_deltae", 3.0},
                       {"avg_density", 1.85},
                       {"avg_lab", {17.0, 0.5, -0.5}},
                       {"avg_tvi", Tvi({{40, 15.0}, {80, 11.0}})}};
  const TJson cyan = {{"name", "cyan"},
                      {"job", job},
                      {"avg_deltae", 2.0},
                      {"avg_density", 1.45},
                      {"avg_lab", {54.0, -36.0, -49.0}},
                      {"avg_tvi", Tvi({{40, 12.5}, {80, 10.0}})}};
  auto summary = [&](const TJson& entry) {
    return TJson{{"name", entry["name"]},        {"avg_deltae", entry["avg_deltae"]},
                 {"avg_density", entry["avg_density"]}, {"avg_lab", entry["avg_lab"]},
                 {"avg_tvi", entry["avg_tvi"]}, {"jobs", {job}},
                 {"measurements", 1}};
  };

  const TJson exported = ExportDoc("XL 106-ISO Coated");
  ASSERT_TRUE(exported.is_object());
  EXPECT_EQ(Keys(exported), (std::vector<std::string>{"press_name", "machine_type", "targetset_name",
                                                      "method", "timestamp_export", "screening", "type", "inks"}));
  EXPECT_EQ(exported["press_name"], "XL 106");
  EXPECT_EQ(exported["machine_type"], "sheetfed");
  EXPECT_EQ(exported["targetset_name"], "ISO Coated");
  EXPECT_EQ(exported["method"], "TVI");
  EXPECT_EQ(exported["timestamp_export"], firstTime);
  EXPECT_EQ(exported["screening"], "AM");
  EXPECT_EQ(exported["type"], "ctp-export");
  EXPECT_EQ(exported["inks"], TJson::array({summary(black), summary(cyan)}));
  for (const TJson& ink : exported["inks"])
    EXPECT_EQ(Keys(ink), (std::vector<std::string>{"name", "avg_deltae", "avg_density", "avg_lab", "avg_tvi", "jobs",
                                                   "measurements"}));

  TJson logs = Logs();
  ASSERT_EQ(logs.size(), 1u);
  const TJson& log = logs[0];
  EXPECT_EQ(Keys(log), (std::vector<std::string>{"type", "press", "targetset", "timestamp", "inks",
                                                 "aggregate", "jobs", "all_jobs"}));
  EXPECT_EQ(log["press"], "XL 106");
  EXPECT_EQ(log["targetset"], "ISO Coated");
  EXPECT_EQ(log["timestamp"], firstTime);
  EXPECT_EQ(log["inks"], TJson({{"black", summary(black)}, {"cyan", summary(cyan)}}));
  EXPECT_EQ(log["aggregate"], TJson({{"black", {black}}, {"cyan", {cyan}}}));
  EXPECT_EQ(Keys(log["aggregate"]["black"][0]),
            (std::vector<std::string>{"name", "job", "avg_deltae", "avg_density", "avg_lab", "avg_tvi"}));
  EXPECT_EQ(log["jobs"], TJson::array({job}));
  EXPECT_EQ(log["all_jobs"], TJson::array({job}));

  // A second export replaces the export document and adds a log.
  clock.Advance(std::chrono::hours(1));
  const std::string secondTime = DaysAgo(0);
  EXPECT_EQ(LastMessage(Export({{job, {1}}}))["status"], "done");
  const TJson replaced = ExportDoc("XL 106-ISO Coated");
  EXPECT_NE(replaced["_rev"], exported["_rev"]);
  EXPECT_EQ(replaced["timestamp_export"], secondTime);
  EXPECT_EQ(replaced["inks"][0]["avg_deltae"], 2.0);
  logs = Logs();
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0]["timestamp"], firstTime);
  EXPECT_EQ(logs[1]["timestamp"], secondTime);
}

// A sheet whose black DeltaE is over the limit is left out of black's DeltaE
// and density; its cyan values and every tone value still count; a cyan
// density outside target +- limit is left out alone. Three sheets pass the
// density test for some ink.
TEST_F(CtpExportTest, ScheduledExportFiltersByLimitsAndNeedsEnoughMeasurements) {
  const std::string db = MakeJob(LimitsJob());

  struct Case {
    int minMeasurements;
    const char* exportStatus;
    bool exportWritten;
  };
  for (const Case& c : {Case{2, "data_exported", true}, Case{3, "insufficient_data", false}}) {
    SCOPED_TRACE(c.minMeasurements);
    client->DeleteDatabase(kCtpExportDB);
    InstallObjectDatabaseDesigns(*client);
    const TJson config = {{"press", "Press A"},
                          {"targetset", "Set A"},
                          {"deltaE", 3},
                          {"density", 0.1},
                          {"min_measurements", c.minMeasurements}};
    const TJson status = LastMessage(Export({{db, {1, 2, 3}}}, config));
    EXPECT_EQ(status["error"], false) << status;
    EXPECT_EQ(status["status"], "done");
    EXPECT_EQ(status["export_status"], c.exportStatus);

    const TJson logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]["press"], "Press A");
    const TJson& black = logs[0]["aggregate"]["black"][0];
    EXPECT_EQ(black["avg_deltae"], 2.3);
    EXPECT_EQ(black["avg_density"], 1.83);
    EXPECT_EQ(black["avg_tvi"], Tvi({{50, 16.67}}));
    const TJson& cyan = logs[0]["aggregate"]["cyan"][0];
    EXPECT_EQ(cyan["avg_deltae"], 1.5);
    EXPECT_EQ(cyan["avg_density"], 1.46);
    EXPECT_EQ(cyan["avg_tvi"], Tvi({{50, 13.0}}));

    const TJson exported = ExportDoc("Press A-Set A");
    EXPECT_EQ(exported.is_object(), c.exportWritten);
    if (c.exportWritten) {
      EXPECT_EQ(exported["inks"][0]["avg_deltae"], 2.3);
    }
  }
}

// A schedule entry that sets no limit of a kind takes every value of that
// kind; a limit it sets still applies.
TEST_F(CtpExportTest, ScheduledExportWithoutALimitTakesEveryValueOfThatKind) {
  const std::string db = MakeJob(LimitsJob());
  struct Case {
    const char* name;
    TJson config;
    double blackDeltaE, blackDensity, cyanDensity;
  };
  const Case cases[] = {
      {"both limits", {{"deltaE", 3}, {"density", 0.1}}, 2.3, 1.83, 1.46},
      {"no DeltaE limit", {{"density", 0.1}}, 2.7, 1.83, 1.46},
      {"no density limit", {{"deltaE", 3}}, 2.3, 1.83, 1.51},
      {"no limit", {{"min_measurements", 0}}, 2.7, 1.83, 1.51},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client->DeleteDatabase(kCtpExportDB);
    InstallObjectDatabaseDesigns(*client);
    const TJson status = LastMessage(Export({{db, {1, 2, 3}}}, c.config));
    EXPECT_EQ(status["error"], false) << status;
    EXPECT_EQ(status["export_status"], "data_exported");
    const TJson logs = Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0]["aggregate"]["black"][0]["avg_deltae"], c.blackDeltaE);
    EXPECT_EQ(logs[0]["aggregate"]["black"][0]["avg_density"], c.blackDensity);
    EXPECT_EQ(logs[0]["aggregate"]["cyan"][0]["avg_density"], c.cyanDensity);
  }
}

// Jobs whose tone positions differ: the summary has every position met, in
// numeric order, each averaged over the jobs that have it. The document's
// names come from the job processed last.
TEST_F(CtpExportTest, TonePositionsAreCombinedPerPositionAcrossJobs) {
  auto oneSheet = [](double deltaE, std::vector<TCtpTone> tones) {
    TCtpJob job;
    job.units = {"black"};
    job.sheets = {{1, {{1, deltaE, 1.8, 16, 0, 0}}, std::move(tones)}};
    return job;
  };
  const std::string first = MakeJob(oneSheet(2.0, {{1, 40, 14}, {1, 80, 10}}));
  const std::string second = MakeJob(oneSheet(4.0, {{1, 25, 8}, {1, 50, 15}, {1, 75, 12}}));
  TCtpJob third = oneSheet(3.0, {{1, 5, 2}, {1, 40, 18}});
  third.press = "XL 75";
  const std::string last = MakeJob(third);

  const TJson status = LastMessage(Export({{first, {1}}, {second, {1}}, {last, {1}}}));
  EXPECT_EQ(status["status"], "done") << status;

  EXPECT_TRUE(ExportDoc("XL 106-ISO Coated").is_null());
  const TJson exported = ExportDoc("XL 75-ISO Coated");
  ASSERT_TRUE(exported.is_object());
  ASSERT_EQ(exported["inks"].size(), 1u);
  const TJson& black = exported["inks"][0];
  EXPECT_EQ(black["avg_deltae"], 3.0);
  EXPECT_EQ(black["avg_tvi"], Tvi({{5, 2.0}, {25, 8.0}, {40, 16.0}, {50, 15.0}, {75, 12.0}, {80, 10.0}}));
  EXPECT_EQ(black["jobs"], TJson::array({first, second, last}));
  EXPECT_EQ(black["measurements"], 3);
}

// Saves a rival revision of the export document just before each of the
// task's first `races` saves of it, as a run beside it would.
class TRacingClient : public TCouchDBIndy {
 public:
  TRacingClient(const std::string& url, int races) : TCouchDBIndy(url), FRival(url), FRaces(races) {}
  TJson SaveDocument(const std::string& dbName, TJson& doc) override {
    if (dbName == kCtpExportDB && doc.value("type", "") == "ctp-export" && FRaces > 0) {
      --FRaces;
      TJson rival = FRival.GetDocument(dbName, doc["_id"].get<std::string>());
      rival["screening"] = "rival";
      FRival.SaveDocument(dbName, rival);
    }
    return TCouchDBIndy::SaveDocument(dbName, doc);
  }

 private:
  TCouchDBIndy FRival;
  int FRaces;
};

class TRacedExport : public TParallelExportCTP {
 public:
  explicit TRacedExport(int races) { FCouch = std::make_shared<TRacingClient>(TestDbServer::Shared().Url(), races); }
};

// The export document changed between reading its revision and saving: the
// save is repeated once with the new revision, so the later export stands;
// a second conflict ends the run with the error.
TEST_F(CtpExportTest, ConflictOnTheExportDocumentIsRetriedOnce) {
  TCtpJob job;
  job.sheets = {{1, {{1, 2.0, 1.8, 16, 0, 0}}, {{1, 50, 14}}}};
  const std::string db = MakeJob(job);
  ASSERT_EQ(LastMessage(Export({{db, {1}}}))["status"], "done");

  struct Case {
    int races;
    bool error;
  };
  for (const Case& c : {Case{1, false}, Case{2, true}}) {
    SCOPED_TRACE(c.races);
    const TJson status = LastMessage(RunTask(std::make_shared<TRacedExport>(c.races),
                                             {{"Raw", WriteJson(TJson{{db, {1}}})}, {"Screening", "FM"}}));
    EXPECT_EQ(status["error"], c.error) << status;
    EXPECT_EQ(ExportDoc("XL 106-ISO Coated")["screening"], c.error ? "rival" : "FM");
  }
}

// Enough measurements but nothing to summarise: the log is written, the
// export document is not, and the run fails.
TEST_F(CtpExportTest, NothingToSummariseFailsAfterWritingTheLog) {
  TCtpJob withData;
  withData.sheets = {{1, {{1, 2.0, 1.8, 16, 0, 0}}, {{1, 50, 14}}}};
  TCtpJob spotPress;  // its press prints no process ink
  spotPress.units = {"Pantone 286"};
  spotPress.sheets = {{1, {{1, 2.0, 1.2, 30, 10, -60}}, {{1, 50, 14}}}};
  TCtpJob noTones;  // solids only: no tone value for any ink
  noTones.sheets = {{1, {{1, 2.0, 1.8, 16, 0, 0}, {2, 1.0, 1.45, 55, -37, -50}}, {}}};

  struct Case {
    const char* name;
    std::vector<TCtpJob> jobs;
  };
  for (const Case& c : {Case{"last press without process inks", {withData, spotPress}},
                        Case{"no tone values", {noTones}}}) {
    SCOPED_TRACE(c.name);
    client->DeleteDatabase(kCtpExportDB);
    InstallObjectDatabaseDesigns(*client);
    TJson raw = TJson::object();
    for (const TCtpJob& job : c.jobs) raw[MakeJob(job)] = {1};

    const TJson status = LastMessage(Export(raw));
    EXPECT_EQ(status["error"], true);
    EXPECT_EQ(status["status"], "No inks found or no TVI data available.");
    EXPECT_EQ(Logs().size(), 1u);
    EXPECT_TRUE(ExportDoc("XL 106-ISO Coated").is_null());
  }
}

TEST_F(CtpExportTest, ParametersThatCannotBeReadEndTheRun) {
  struct Case {
    const char* name;
    TTaskParams params;
    const char* status;
    bool error;
  };
  const Case cases[] = {
      {"no Raw", {{"Screening", "AM"}, {"UseRemoteDB", false}}, "parameters-invalid", true},
      {"Raw not JSON", {{"Raw", "{job"}, {"UseRemoteDB", false}}, "Cannot process input params", true},
      {"Raw no object", {{"Raw", "[1, 2]"}, {"UseRemoteDB", false}}, "Cannot process input params", true},
      {"numbers no array", {{"Raw", R"({"db1": 4})"}, {"UseRemoteDB", false}}, "Cannot process input params", true},
      {"UseRemoteDB no Boolean", {{"Raw", "{}"}, {"UseRemoteDB", "perhaps"}}, "Cannot process input params", true},
      {"AutoConfig not JSON", {{"Raw", "{}"}, {"UseRemoteDB", false}, {"AutoConfig", "{"}},
       "Cannot process input params", true},
      // Nothing selected: done, nothing written; an absent UseRemoteDB is false.
      {"no job", {{"Raw", "{}"}}, "done", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TJson status = LastMessage(RunTask(std::make_shared<TParallelExportCTP>(), c.params));
    EXPECT_EQ(status["status"], c.status);
    EXPECT_EQ(status["error"], c.error);
    if (!c.error) {
      EXPECT_EQ(status["export_status"], "insufficient_data");
      EXPECT_EQ(status["inks"], TJson::object());
    }
  }
  EXPECT_TRUE(Logs().empty());
}

// "RemoteIP" sends every read and write to that workstation's server on the
// remote port.
TEST_F(CtpExportTest, RemoteIpReadsAndWritesAtTheRemoteServer) {
  TCtpJob job;
  job.sheets = {{1, {{1, 2.0, 1.8, 16, 0, 0}}, {{1, 50, 14}}}};
  const std::string db = MakeJob(job);
  auto run = [&] {
    return LastMessage(RunTask(std::make_shared<TParallelExportCTP>(),
                               {{"Raw", WriteJson(TJson{{db, {1}}})}, {"UseRemoteDB", false}, {"RemoteIP", "127.0.0.1"}}));
  };

  TTaskSettings::SetRemotePort(FreeLoopbackPort());
  EXPECT_EQ(run()["error"], true);
  TTaskSettings::SetRemotePort(TestDbServer::Shared().Port());
  EXPECT_EQ(run()["status"], "done");
  TTaskSettings::SetRemotePort(5984);
  EXPECT_TRUE(ExportDoc("XL 106-ISO Coated").is_object());
}

// Keys of 500 sheets x 19 positions in one run.
TEST_F(CtpExportTest, LargeSelectionIsExported) {
  TCtpJob job;
  job.units = {"black"};
  TJson raw = TJson::array();
  for (int n = 1; n <= 500; ++n) {
    TCtpSheet sheet{n, {{1, n % 2 ? 2.0 : 4.0, 1.8, 16, 0, 0}}, {}};
    for (int position = 5; position <= 95; position += 5)
      sheet.tones.push_back({1, position, position / 5.0 + (n % 2)});
    job.sheets.push_back(std::move(sheet));
    raw.push_back(n);
  }
  const std::string db = MakeJob(job);

  const TJson status = LastMessage(Export({{db, raw}}));
  ASSERT_EQ(status["status"], "done") << status;
  const TJson black = ExportDoc("XL 106-ISO Coated")["inks"][0];
  EXPECT_EQ(black["avg_deltae"], 3.0);
  ASSERT_EQ(black["avg_tvi"].size(), 19u);
  EXPECT_EQ(black["avg_tvi"][0], TJson({{"position", 5}, {"printed", 1.5}}));
  EXPECT_EQ(black["avg_tvi"][18], TJson({{"position", 95}, {"printed", 19.5}}));
}

}  // namespace
}  // namespace vel
