// The scoring module against the development server: the production report
// from hand-made score sheets of both sides (averages, ties, start sheets,
// empty groups, ink averages of sides that print different inks), the
// "process" run's messages and saves, the reload's design upgrade, failures,
// and the results of a previous job's run after a job switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "documents/DesignDoc.h"
#include "documents/DesignInstall.h"
#include "tasks/CDMScoringHandler.h"
#include "tasks/JobDatabases.h"
#include "tests/colour/scoring/ScoreSheetFixture.h"
#include "tests/tasks/TaskRun.h"

namespace vel {
namespace {

using namespace std::chrono_literals;
using namespace test;

// Drives the scoring module while the test itself plays the main loop. Runs work in the background
// and post their messages, then the release of their handler, to TCountingLoop; nothing reaches
// the callback until HandleAfterPosts has waited for the expected number of posts and handles
// them. The callback appends to calls, which the tests read by index, the answer of the first
// reload coming first. Setting "Production" or "Numbers" starts a run with the values set before
// it, so those two come last. Post counts add up over the life of a loop, so an expected number
// includes all earlier runs.
struct TCall {
  bool isError;
  TJson data;
};

// A manual main loop that also counts the work posted to it, so that a test
// can wait until a run has sent everything (its messages and, last, the
// release of its handler) before any of it is handled.
class TCountingLoop : public IMainLoop {
 public:
  // The work is passed on before it is counted. In the other order a waiting test could wake up
  // and call RunPending while the last function is still missing from the queue.
  void Post(std::function<void()> fn) override {
    FLoop.Post(std::move(fn));
    std::lock_guard lock(FMutex);
    ++FPosted;
    FChanged.notify_all();
  }
  // Timers are passed through without being counted, so the numbers the tests wait for cover
  // posted work only.
  void AddTimeout(std::chrono::milliseconds interval, std::function<void()> fn) override {
    FLoop.AddTimeout(interval, std::move(fn));
  }
  // The count is a total since the loop was made, not since the last call. More posts than asked
  // for also satisfy it, and false comes back after 60 seconds.
  bool WaitForPosts(int count) {
    std::unique_lock lock(FMutex);
    return FChanged.wait_for(lock, 60s, [&] { return FPosted >= count; });
  }
  int Posted() {
    std::lock_guard lock(FMutex);
    return FPosted;
  }
  void RunPending() { FLoop.RunPending(); }

 private:
  TManualMainLoop FLoop;
  std::mutex FMutex;
  std::condition_variable FChanged;
  // Guarded by FMutex and never reset; tests that reuse a loop add to the value they read from
  // Posted.
  int FPosted = 0;
};

// The two colour codes act as inclusive lower bounds: in the report test below a score of 80 is
// still "success", 60 is still "warn" and 56 is "error".
const char* const kScoring = R"({"_id": "scoring_std", "type": "scoring", "color_codes": [80, 60]})";

// A hand-made score sheet with the members the report views read. s: the
// score of most categories; the others are derived from it so that each
// average is easy to work out by hand.
struct TSheet {
  int number;
  const char* side;
  int total;
  int s;
  const char* timestamp;
};

// With s = 85 the solids score 85, the spots 75, the tone value 60 and the overprint "my" 90.
// Changing one of these offsets changes the expected figures of the production report. Ink
// averages are not part of the sheet; the test that needs them adds them.
TJson ScoreSheet(const TSheet& sheet) {
  // As a double, s / 100 gives 0.85 for 85; integer division would turn the small figures into 0.
  const double s = sheet.s;
  auto score = [](double v) { return TJson{{"score", v}}; };
  auto lab = [](double l, double a, double b) { return TJson{{"L", l}, {"a", a}, {"b", b}}; };
  TJson doc = {{"_id", "scoring_" + std::to_string(sheet.number)},
               {"side", sheet.side},
               {"timestamp", sheet.timestamp},
               {"visible", {{"sheet", sheet.number}}},
               {"total", sheet.total},
               {"solids", {{"cmyk", score(s)}}},
               {"spots", {{"spot", score(s - 10)}}},
               {"midtoneSpread", {{"midtoneSpread", score(s - 20)}}},
               {"sheetConsistency", {{"cmyk", score(s - 30)}}},
               {"paper", {{"paper", {{"score", s}, {"deltaE", s / 100}, {"density", 0.07}, {"LAB", lab(95, 0, s / 50)}}}}},
               {"overprints",
                {{"spot", score(s - 5)},
                 {"my", {{"score", s + 5}, {"deltaE", s / 50}, {"density", 1.5}, {"LAB", lab(47, 68, s - 80)}}},
                 {"cy", {{"score", s}, {"deltaE", 2.0}, {"density", 1.6}, {"LAB", lab(24, 22, -46)}}}}},
               {"grays",
                {{"spot", score(s - 15)},
                 {"cmy1", {{"score", s}, {"deltaE", s / 40}, {"LAB", lab(80, 0.5, -1)}, {"tolerance", {1, 2}}}}}},
               {"dotgain",
                {{"score", s - 25},
                 {"named", {{"cyan", {{"chart", {{"50", s / 6}, {"25", 10}}}, {"score", s}}}}}}},
               {"g7",
                {{"overall", score(s - 40)},
                 {"g7", {{"wdl_k", score(1)}, {"wdl_k_max", score(2)}, {"wdl_cmy", score(3)},
                         {"wdl_cmy_max", score(4)}, {"wdch", score(5)}, {"wdch_max", score(6)}}}}},
               {"ndpc_k", {s - 80, 1}},
               {"wdl_k", s / 40}};
  return doc;
}

// The report of a job on a perfecting press: the front counts from its
// production start 12 (its OK sheet is 0), the back from its OK sheet 14; the
// sheets before them (5 and 10) carry figures that would spoil every average.
// The front prints black and cyan, the back cyan and a spot colour.
const TSheet kSheets[] = {
    {5, "Front", 0, 0, "2026-12-01T07:00:00"},     {10, "Back", 0, 0, "2026-12-01T07:30:00"},
    {12, "Front", 80, 85, "2026-12-01T08:00:00"},  {13, "Front", 85, 86, "2026-12-01T08:10:00"},
    {14, "Back", 86, 85, "2026-12-01T08:20:00"},   {15, "Back", 87, 86, "2026-12-01T08:30:00"}};

// Count, a and b are the same in every entry, so averages differ only through the figures passed
// in.
TJson InkEntry(double score, double deltaE, double density, double l, double consistency) {
  return {{"count", 1},           {"score", score},
          {"deltaE", deltaE},     {"density", density},
          {"LAB", {{"L", l}, {"a", -37}, {"b", -50}}}, {"score_consistency", consistency}};
}

class ScoringHandlerTest : public TaskServerFixture {
 protected:
  void SetUp() override {
    TaskServerFixture::SetUp();
    TTaskSettings::SetBodyPauses(false);
    EnsureDatabase(kJobsIndexDB);
    // The score of a job is stored through this design. A later test deletes it to make exactly
    // that save fail.
    InstallDesignDocument(*client, kJobsIndexDB, TDesignDoc::CreateJobsIndexDesign());
  }
  void TearDown() override {
    TTaskSettings::SetBodyPauses(true);
    TTaskSettings::SetStartDelay(300ms);
    TTaskSettings::SetEndPauses(true);
  }

  // A job database with the reports design, its status document and an
  // index document in the jobs index.
  std::string MakeJob(const std::string& jobName, TJson status = TJson::object(), bool indexed = true) {
    const std::string db = NewDatabase();
    InstallDesignDocument(*client, db, TDesignDoc::CreateReportDesign());
    // Set after the caller's members, so an "_id" or "name" given in status is overwritten.
    status["_id"] = "status";
    status["name"] = jobName;
    Put(db, status);
    // The job name is the id under which a run looks for the index document. Jobs made with
    // indexed = false have none, which a run must accept.
    if (indexed) Put(kJobsIndexDB, {{"_id", jobName}, {"db_name", db}, {"current_scoring", 0}});
    return db;
  }

  TCouchCallback Callback() {
    // Appending can move the vector's storage, so a reference into calls is good only until more
    // work is handled. The tests take theirs after the last HandleAfterPosts.
    return [this](bool isError, const TJson& data) { calls.push_back({isError, data}); };
  }

  // Handles everything a number of runs sends: each run posts its messages
  // and then the release of its handler.
  void HandleAfterPosts(int posts) {
    // A failed ASSERT leaves only this helper, not the test that called it, which is why the tests
    // check the size of calls before they index into it.
    ASSERT_TRUE(loop->WaitForPosts(posts)) << "posted: " << loop->Posted();
    loop->RunPending();
  }

  // A module for the job whose first reload has been handled.
  std::shared_ptr<ICouchDataModule> LoadedModule(const std::string& db) {
    // Creating the module already starts the first reload, which posts its answer and the release
    // of its handler. The fixed 2 and the single call hold only for a fresh loop and empty calls;
    // tests with several rows create the module themselves and count from Posted.
    auto module = TCDMScoringHandler::Create(db, Callback(), loop);
    HandleAfterPosts(2);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.back().data["status"], "done") << calls.back().data.dump();
    return module;
  }

  std::shared_ptr<TCountingLoop> loop = std::make_shared<TCountingLoop>();
  std::vector<TCall> calls;
};

TEST_F(ScoringHandlerTest, ProductionReportAveragesBothSidesFromTheirStartSheets) {
  // The back's OK sheet 14 must win over its production number 2. Counting from 2 would let in
  // sheet 10, whose scores are built from 0.
  const std::string db = MakeJob("Perfecting job", {{"ok_sheet_number_front", 0},
                                                    {"production_number_front", 12},
                                                    {"ok_sheet_number_back", 14},
                                                    {"production_number_back", 2}});
  TJson sheets = TJson::array();
  for (const TSheet& sheet : kSheets) {
    TJson doc = ScoreSheet(sheet);
    const bool front = std::string(sheet.side) == "Front";
    const double s = sheet.s;
    // Sheets 5 and 10 get ink entries too, made from s = 0, so an ink average that took them in
    // would miss the expected figures.
    doc["inkAverage"] = front ? TJson{{"black", InkEntry(s + 5, 1.0, 1.8, 16, 90)},
                                      {"cyan", InkEntry(s - 5, sheet.number - 11.0, 1.40, 55, 80)}}
                              : TJson{{"cyan", InkEntry(s - 1, sheet.number - 11.0, 1.46, 57, 84)},
                                      {"Spot 185", InkEntry(s - 15, 3.0, 1.2, 48, 70)}};
    sheets.push_back(doc);
  }
  client->SaveBulk(db, sheets);

  auto module = LoadedModule(db);
  module->SetNewParams("Folder", "/jobs/perfecting");
  module->SetNewParams("Production", kScoring);
  // Two posts from the reload and two from this run; setting the folder posts nothing.
  HandleAfterPosts(4);

  ASSERT_EQ(calls.size(), 2u);
  const TJson& updated = calls[1].data;
  EXPECT_FALSE(calls[1].isError) << updated.dump();
  EXPECT_EQ(updated["status"], "updated");
  // Totals 80, 85, 86, 87: 84.5 goes to the even 84.
  EXPECT_EQ(updated["total"], 84);
  EXPECT_EQ(updated["total_color"], "success");
  EXPECT_EQ(updated["folder"], "/jobs/perfecting");
  EXPECT_EQ(updated["db_name"], db);
  EXPECT_EQ(updated["job_name"], "Perfecting job");
  // The list keeps all six sheets, while the report's measurements_count is 4: the start sheets
  // limit the averages, not the list.
  EXPECT_EQ(updated["measurements"].size(), 6u);

  const TJson report = client->GetDocument(db, "report");
  EXPECT_EQ(report["type"], "production-report");
  EXPECT_EQ(report["name"], "Perfecting job");
  EXPECT_EQ(report["db_name"], db);
  EXPECT_EQ(report["measurements_count"], 4);
  EXPECT_EQ(report["total"], 84);
  // The sheets score 85, 86, 85, 86: 85.5 goes to the even 86.
  const struct {
    const char* path;
    int score;
    const char* color;
  } scores[] = {{"/solids/cmyk", 86, "success"},          {"/spots/spot", 76, "warn"},
                {"/dotgain", 60, "warn"},                 {"/midtoneSpread/midtoneSpread", 66, "warn"},
                {"/overprints/spot", 80, "success"},      {"/grays/spot", 70, "warn"},
                {"/paper/paper", 86, "success"},          {"/sheetConsistency/cmyk", 56, "error"},
                {"/g7/overall", 46, "error"},             {"/g7/g7/wdl_k", 1, "error"},
                {"/g7/g7/wdch_max", 6, "error"},          {"/overprints/my", 90, "success"},
                {"/grays/cmy1", 86, "success"},           {"/dotgain/named/cyan", 86, "success"}};
  // Halves go to the even neighbour here as well: the spots average 75.5 and become 76, the tone
  // value averages 60.5 and becomes 60. The colour follows the rounded score.
  for (const auto& c : scores) {
    SCOPED_TRACE(c.path);
    const TJson& entry = report.at(TJson::json_pointer(c.path));
    EXPECT_EQ(entry["score"], c.score);
    EXPECT_EQ(entry["score_color"], c.color);
  }
  EXPECT_EQ(report["scoring"], TJson::parse(kScoring));
  // This member is taken over from one sheet, the last one counted, and not averaged; the mean of
  // 12 to 15 would be 13.5.
  EXPECT_EQ(report["visible"], TJson::parse(R"({"sheet": 15})"));

  // Paper: deltaE 0.855 -> 0.9, b 1.71 -> 1.7.
  EXPECT_EQ(report["paper"]["paper"]["deltaE"], 0.9);
  EXPECT_EQ(report["paper"]["paper"]["density"], 0.07);
  EXPECT_EQ(report["paper"]["paper"]["LAB"], TJson::parse(R"({"L": 95.0, "a": 0.0, "b": 1.7})"));
  // Overprints: "cm" is on no sheet.
  EXPECT_EQ(report["overprints"]["my"]["deltaE"], 1.7);
  EXPECT_EQ(report["overprints"]["my"]["density"], 1.5);
  EXPECT_EQ(report["overprints"]["my"]["LAB"]["b"], 5.5);
  EXPECT_EQ(report["overprints"]["cm"], TJson::parse(R"({"score": 0, "score_color": "error"})"));
  // Greys: only "cmy1" is measured.
  EXPECT_EQ(report["grays"]["cmy1"]["deltaE"], 2.1);
  EXPECT_EQ(report["grays"]["cmy1"]["tolerance"], TJson::parse("[1.0, 2.0]"));
  EXPECT_FALSE(report["grays"].contains("cmy2"));
  // Tone value: 50 % is s / 6 (14.1667, 14.3333, 14.1667, 14.3333).
  EXPECT_EQ(Unordered(report["dotgain"]["named"]["cyan"]["chart"]), Unordered(R"({"50": 14.25, "25": 10.0})"));
  // G7 figures: wdl_k is s / 40 (2.125, 2.15, 2.125, 2.15) -> 2.1375.
  EXPECT_EQ(report["wdl_k"], 2.14);
  // Lists are averaged place by place: s - 80 gives 5, 6, 5, 6 in the first place, and the second
  // is 1 on every sheet.
  EXPECT_EQ(report["ndpc_k"], TJson::parse("[5.5, 1.0]"));
  // The sheets carry wdl_cmy only inside the g7 group, not at the top level this figure is read
  // from, so it stays 0 and the list below stays empty.
  EXPECT_EQ(report["wdl_cmy"], 0.0);
  EXPECT_EQ(report["wdch_list"], TJson::array());

  // Ink averages by name: black and the spot colour over their own side's
  // two sheets, cyan over all four.
  const TJson& inks = report["inkAverage"];
  ASSERT_EQ(inks.size(), 3u) << inks.dump();
  EXPECT_EQ(inks["black"]["score"], 90);  // 90, 91 -> 90.5 -> 90
  // The two back sheets give 70 and 71, and 70.5 goes to the even 70.
  EXPECT_EQ(inks["Spot 185"]["score"], 70);
  EXPECT_EQ(inks["Spot 185"]["score_color"], "warn");
  EXPECT_EQ(inks["Spot 185"]["density"], 1.2);
  EXPECT_EQ(inks["cyan"]["score"], 82);  // 80, 81, 84, 85 -> 82.5 -> 82
  // The deltaE is the sheet number less 11, so sheets 12 to 15 give 1, 2, 3 and 4. Two densities
  // of 1.40 and two of 1.46 make the 1.43 below.
  EXPECT_EQ(inks["cyan"]["deltaE"], 2.5);
  EXPECT_EQ(inks["cyan"]["density"], 1.43);
  EXPECT_EQ(inks["cyan"]["LAB"], TJson::parse(R"({"L": 56.0, "a": -37.0, "b": -50.0})"));
  EXPECT_EQ(inks["cyan"]["score_consistency"], 82);
  EXPECT_EQ(inks["cyan"]["score_consistency_color"], "success");

  // The job's score in the jobs index, with the colour codes as thresholds.
  const TJson index = client->GetDocument(kJobsIndexDB, "Perfecting job");
  EXPECT_EQ(index["current_scoring"], 84);
  EXPECT_EQ(index["current_scoring_color"], "success");
  EXPECT_EQ(index["report"]["thresholds"], TJson::parse("[80, 60]"));
  // The copy in the index holds the colour codes as thresholds in place of the scoring document,
  // which the job's own report keeps.
  EXPECT_FALSE(index["report"].contains("scoring"));
  EXPECT_EQ(index["report"]["measurements_count"], 4);
}

TEST_F(ScoringHandlerTest, ProductionReportOfAJobWithoutScoreSheetsIsAllZero) {
  const std::string db = MakeJob("Empty job");
  auto module = LoadedModule(db);
  module->SetNewParams("Production", kScoring);
  HandleAfterPosts(4);

  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[1].isError) << calls[1].data.dump();
  EXPECT_EQ(calls[1].data["total"], 0);
  const TJson report = client->GetDocument(db, "report");
  EXPECT_EQ(report["measurements_count"], 0);
  EXPECT_EQ(report["total"], 0);
  EXPECT_EQ(report["total_color"], "error");
  EXPECT_EQ(report["solids"]["cmyk"]["score"], 0);
  EXPECT_EQ(report["wdl_k"], 0.0);
  // Without sheets the kinds of value differ: single figures are 0, lists and named groups are
  // empty, and inkAverage and visible are missing altogether. Code that reads a report has to cope
  // with all of these.
  EXPECT_EQ(report["ndpc_k"], TJson::array());
  EXPECT_EQ(report["dotgain"]["named"], TJson::object());
  EXPECT_FALSE(report.contains("inkAverage"));
  EXPECT_FALSE(report.contains("visible"));
}

TEST_F(ScoringHandlerTest, ProductionOverAnExistingReportReplacesIt) {
  const std::string db = MakeJob("Rerun job");
  // Only sheet 12 is stored, and the status sets no start sheet, so the report's total must be
  // this sheet's 80 and not the 12 of the report put in below.
  client->SaveBulk(db, TJson::array({ScoreSheet(kSheets[2])}));
  Put(db, {{"_id", "report"}, {"type", "production-report"}, {"total", 12}});
  auto module = LoadedModule(db);
  module->SetNewParams("Production", kScoring);
  HandleAfterPosts(4);

  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].data["status"], "updated") << calls[1].data.dump();
  const TJson report = client->GetDocument(db, "report");
  // A CouchDB revision starts with the number of edits, so "2-" means that the run replaced the
  // stored report with a single write.
  EXPECT_EQ(report["_rev"].get<std::string>().substr(0, 2), "2-");
  EXPECT_EQ(report["total"], 80);
}

// A stored front measurement without patches: enough for a score sheet.
TJson Measurement(int number) {
  // The number also sets the minute, so sheet 5 is measured at 08:15 and later numbers are later
  // in time. Numbers from 0 to 49 give a valid time.
  return {{"_id", "measurement_" + std::to_string(number)},
          {"type", "processed-measurement"},
          {"Number", number},
          {"Side", "Front"},
          {"Timestamp", "2026-12-01T08:" + std::to_string(10 + number) + ":00"},
          {"Patches", TJson::array()}};
}

// Keeps the order of the documents, so comparing the result also checks the order in which the
// sheets were sent.
std::vector<std::string> SheetIds(const TJson& docs) {
  std::vector<std::string> ids;
  for (const auto& doc : docs) ids.push_back(doc["_id"].get<std::string>());
  return ids;
}

TEST_F(ScoringHandlerTest, ProcessSavesTheFirstTwoSheetsAtOnceAndTheRestAtTheEnd) {
  // firstSheets and firstDone describe the first of the two messages, and stored lists the score
  // sheets on the server at the end. The repeated 5 in "[5, 5, 6]" counts once, which leaves two
  // sheets, so the first message already finishes the scores; with four sheets it cannot.
  const struct {
    const char* numbers;
    std::vector<std::string> firstSheets;
    bool firstDone;
    std::vector<std::string> stored;
  } cases[] = {
      {"[5, 5, 6]", {"scoring_5", "scoring_6"}, true, {"scoring_5", "scoring_6"}},
      {"[5]", {"scoring_5"}, true, {"scoring_5"}},
      {"[5, 6, 7, 8]", {"scoring_5", "scoring_6"}, false, {"scoring_5", "scoring_6", "scoring_7", "scoring_8"}},
      // A number without a measurement gets no score sheet.
      {"[5, 9]", {"scoring_5"}, true, {"scoring_5"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.numbers);
    calls.clear();
    // All rows share one loop, so what earlier rows posted has to be added to each expected
    // number.
    const int posted = loop->Posted();
    const std::string db = MakeJob(std::string("Job ") + c.numbers);
    TJson measurements = TJson::array();
    for (int number : {5, 6, 7, 8}) measurements.push_back(Measurement(number));
    client->SaveBulk(db, measurements);

    auto module = TCDMScoringHandler::Create(db, Callback(), loop);
    HandleAfterPosts(posted + 2);
    module->SetNewParams("Press", R"({"_id": "press_4", "number_of_units": 4})");
    module->SetNewParams("Scoring", kScoring);
    module->SetNewParams("Inktargets", "{}");
    module->SetNewParams("SCCA", "0");
    // This starts the run, so the values it needs are set before it. Those calls post nothing: the
    // 5 below is two posts of the reload, two messages and one release.
    module->SetNewParams("Numbers", c.numbers);
    HandleAfterPosts(posted + 5);

    ASSERT_EQ(calls.size(), 3u);
    const TJson& first = calls[1].data;
    const TJson& last = calls[2].data;
    ASSERT_FALSE(calls[1].isError) << first.dump();
    ASSERT_FALSE(calls[2].isError) << last.dump();
    EXPECT_EQ(first["status"], "progress");
    EXPECT_EQ(SheetIds(first["new_scoring_docs"]), c.firstSheets);
    EXPECT_EQ(first["scores_done"], c.firstDone);
    // A total exists only once all sheets are scored, so the first message of the four-sheet row
    // has none.
    EXPECT_EQ(first.contains("total"), c.firstDone);
    EXPECT_EQ(last["status"], "progress");
    EXPECT_EQ(last["new_scoring_docs"], TJson::array());
    EXPECT_EQ(last["scores_done"], true);
    EXPECT_TRUE(last["total"].is_number_integer()) << last.dump();
    EXPECT_EQ(last["total_color"], "error");
    // Four measurements are stored in every row, but the list has one entry for each scored sheet,
    // for example a single one for "[5]".
    EXPECT_EQ(last["measurements"].size(), c.stored.size());

    std::vector<std::string> stored;
    for (const auto& row : client->GetAllDocs(db)) {
      const std::string id = row["id"].get<std::string>();
      // Searching backwards from position 0 is a starts-with test. It passes over the
      // measurements, the status, the report and the designs.
      if (id.rfind("scoring_", 0) == 0) stored.push_back(id);
    }
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, c.stored);
    EXPECT_EQ(client->GetDocument(db, "report")["measurements_count"], c.stored.size());
    // The first run for the job already leaves its score in the index.
    const TJson index = client->GetDocument(kJobsIndexDB, std::string("Job ") + c.numbers);
    EXPECT_EQ(index["current_scoring"], last["total"]);
    EXPECT_EQ(index["current_scoring_color"], "error");
    EXPECT_EQ(index["report"]["thresholds"], TJson::parse("[80, 60]"));
  }
}

TEST_F(ScoringHandlerTest, ProcessOfAScoredSheetSavesANewRevision) {
  const std::string db = MakeJob("Rescored job", TJson::object(), false);
  client->SaveBulk(db, TJson::array({Measurement(5)}));
  auto module = LoadedModule(db);
  // Press, ink targets and SCCA are not set here, and the run has to do without them.
  module->SetNewParams("Scoring", kScoring);
  module->SetNewParams("Numbers", "[5]");
  HandleAfterPosts(5);
  const std::string firstRev = client->GetDocumentRevision(db, "scoring_5");
  ASSERT_EQ(firstRev.substr(0, 2), "1-");

  module->SetNewParams("Numbers", "[5]");
  // Two posts of the reload and three of each run make 8. Calls then hold the reload's answer and
  // two messages per run, so the second run begins at index 3.
  HandleAfterPosts(8);
  ASSERT_EQ(calls.size(), 5u);
  EXPECT_FALSE(calls[3].isError) << calls[3].data.dump();
  // The message shows the sheet with the revision it had before this save, while the server
  // already holds the next one.
  EXPECT_EQ(calls[3].data["new_scoring_docs"][0]["_rev"], firstRev);
  EXPECT_EQ(client->GetDocumentRevision(db, "scoring_5").substr(0, 2), "2-");
  // A job without an index document is no failure.
  EXPECT_EQ(calls[4].data["status"], "progress");
  EXPECT_FALSE(client->IsDocumentAvailable(kJobsIndexDB, "Rescored job"));
}

// "process" runs of one job that overlap save their score sheets and reports
// over each other's: none of them ends in a conflict.
TEST_F(ScoringHandlerTest, OverlappingProcessRunsAllEndWithoutAConflict) {
  const std::string db = MakeJob("Busy job");
  TJson measurements = TJson::array();
  for (int number : {5, 6, 7, 8}) measurements.push_back(Measurement(number));
  client->SaveBulk(db, measurements);
  auto module = LoadedModule(db);
  module->SetNewParams("Press", R"({"_id": "press_4", "number_of_units": 4})");
  module->SetNewParams("Scoring", kScoring);
  constexpr int kRuns = 4;
  // Nothing is waited for between the calls, so a run can start while earlier ones are still
  // saving the same documents.
  for (int i = 0; i < kRuns; ++i) module->SetNewParams("Numbers", "[5, 6, 7, 8]");
  // Each run: two "progress" messages and the release of its handler.
  HandleAfterPosts(2 + 3 * kRuns);

  // One answer of the reload and two messages from each of the four runs make 9.
  ASSERT_EQ(calls.size(), 1u + 2 * kRuns);
  for (const TCall& call : calls) EXPECT_FALSE(call.isError) << call.data.dump().substr(0, 300);
  EXPECT_EQ(client->GetDocument(db, "report")["measurements_count"], 4);
  // All runs score the same four measurements, so the stored score equals the last message's total
  // no matter which run saves last.
  EXPECT_EQ(client->GetDocument(kJobsIndexDB, "Busy job")["current_scoring"], calls.back().data["total"]);
}

TEST_F(ScoringHandlerTest, SccaTextChoosesTheSubstrateCorrectedDifferences) {
  // One cyan solid: 1.2 from its own aim, 0.4 from the substrate-corrected one.
  test::TScoreSheetJob job;
  job.measurement.Number = 5;
  job.Solid("cyan", 2, 1.2).SccaDeltaE = 0.4;
  TJson measurement = ToJson(job.measurement);
  measurement["_id"] = "measurement_5";
  // SCCA is given as text. "0" and "false" turn the correction off, while numbers other than 0,
  // such as "-1" and "2", turn it on.
  const struct {
    const char* scca;
    double deltaE;
  } cases[] = {{"-1", 0.4}, {"0", 1.2}, {"2", 0.4}, {"false", 1.2}};
  const std::string db = MakeJob("Substrate job", TJson::object(), false);
  client->SaveDocument(db, measurement);
  auto module = LoadedModule(db);
  module->SetNewParams("Press", WriteJson(job.press));
  module->SetNewParams("Inktargets", WriteJson(job.inktargets));
  module->SetNewParams("Scoring", WriteJson(job.scoring));
  int posted = 2;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scca);
    calls.clear();
    module->SetNewParams("SCCA", c.scca);
    module->SetNewParams("Numbers", "[5]");
    // The running total is raised inside the call, because each row adds two messages and one
    // release to the same loop.
    HandleAfterPosts(posted += 3);
    ASSERT_EQ(calls.size(), 2u);
    ASSERT_FALSE(calls[0].isError) << calls[0].data.dump();
    EXPECT_EQ(calls[0].data["new_scoring_docs"][0]["solids"]["2"]["deltaE"], c.deltaE);
  }
  // The value is checked while it is set, so the error reaches the caller as an exception and not
  // as a message of a later run.
  EXPECT_THROW(module->SetNewParams("SCCA", "yes"), ETaskValueError);
}

TEST_F(ScoringHandlerTest, ReloadBringsAnOlderReportsDesignUpToDate) {
  const TDesignDoc current = TDesignDoc::CreateReportDesign();
  const struct {
    const char* name;
    int storedVersion;
    bool rebuilt;
  } cases[] = {{"older version", current.version - 1, true}, {"current version", current.version, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    calls.clear();
    const int posted = loop->Posted();
    const std::string db = MakeJob(c.name);
    TJson stored = client->GetDocument(db, "_design/reports");
    stored["version"] = c.storedVersion;
    // The built design has no such member. It survives only if the reload leaves the stored
    // document alone.
    stored["marker"] = "stored";
    const std::string storedRev = client->SaveDocumentRev(db, stored);

    auto module = TCDMScoringHandler::Create(db, Callback(), loop);
    HandleAfterPosts(posted + 2);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data["status"], "done") << calls[0].data.dump();
    const TJson after = client->GetDocument(db, "_design/reports");
    EXPECT_EQ(after["version"], c.rebuilt ? current.version : c.storedVersion);
    EXPECT_EQ(after.contains("marker"), !c.rebuilt);
    // An unchanged revision shows that a design of the current version is not even written again.
    EXPECT_EQ(after["_rev"] != storedRev, c.rebuilt);
    // MakeJob itself installs only the reports design, yet the g7 design has to be there after the
    // reload in both rows.
    EXPECT_TRUE(client->IsDocumentAvailable(db, "_design/g7"));
  }
}

TEST_F(ScoringHandlerTest, ReloadReadsTheMeasurementListWithEachSheetsScores) {
  const std::string db = MakeJob("Listed job");
  // These are sheet 12 with the total 80 and sheet 14 with the total 86.
  client->SaveBulk(db, TJson::array({ScoreSheet(kSheets[2]), ScoreSheet(kSheets[4])}));
  auto module = LoadedModule(db);
  const TJson& rows = calls[0].data["measurements"];
  ASSERT_EQ(rows.size(), 2u) << rows.dump();
  EXPECT_EQ(rows[0]["key"], 12);
  EXPECT_EQ(rows[0]["value"]["ts"], "2026-12-01T08:00:00");
  EXPECT_EQ(rows[0]["data"][1], 80);  // the total of the "result" row of sheet 12
  EXPECT_EQ(rows[1]["key"], 14);
  EXPECT_EQ(rows[1]["data"][1], 86);
  EXPECT_TRUE(calls[0].data["colorimetric"].is_array());
  EXPECT_EQ(calls[0].data["db_name"], db);
}

TEST_F(ScoringHandlerTest, AFailedRunReachesTheOwnerAsAnError) {
  const std::string db = MakeJob("Broken job");
  auto module = LoadedModule(db);
  // Deleted only after the first reload has been handled, so it is the production run that misses
  // the document. Its error text has to name it.
  client->DeleteDocument(db, "status", "");
  module->SetNewParams("Production", kScoring);
  HandleAfterPosts(4);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[1].isError);
  EXPECT_EQ(calls[1].data["error"], true);
  EXPECT_NE(calls[1].data["status"].get<std::string>().find("status"), std::string::npos) << calls[1].data.dump();
}

TEST_F(ScoringHandlerTest, AJobsIndexThatCannotTakeTheScoreFailsTheRunAfterTheReportIsSaved) {
  const std::string db = MakeJob("Unindexable job");
  auto module = LoadedModule(db);
  // Without its design the jobs index cannot store a score.
  client->DeleteDocument(kJobsIndexDB, "_design/jobs", "");
  module->SetNewParams("Production", kScoring);
  HandleAfterPosts(4);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[1].isError);
  const std::string status = calls[1].data["status"].get<std::string>();
  EXPECT_EQ(status.rfind("Error saving job score index: ", 0), 0u) << status;
  EXPECT_EQ(calls[1].data["db_name"], db);
  // The report is saved before the index, so it stays on the server although the run ends as an
  // error.
  EXPECT_TRUE(client->IsDocumentAvailable(db, "report"));
}

// Also after switching back to the job of the run: A, B, A.
TEST_F(ScoringHandlerTest, ARunOfThePreviousJobDoesNotReachTheOwnerAfterASwitch) {
  const std::string jobA = MakeJob("Job A");
  const std::string jobB = MakeJob("Job B");
  const struct {
    const char* name;
    std::vector<std::string> switches;
  } cases[] = {{"A to B", {jobB}}, {"A to B and back to A", {jobB, jobA}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new loop for each row starts the count at 0, which the fixed numbers 2 and 4 rely on.
    loop = std::make_shared<TCountingLoop>();
    calls.clear();
    auto module = TCDMScoringHandler::Create(jobA, Callback(), loop);
    // A's run has sent its answer, which is not handled yet.
    ASSERT_TRUE(loop->WaitForPosts(2));
    // The answer of the first run is already queued when the job changes, so it has to be dropped
    // when it is handled. Comparing database names at that moment is not enough: after A, B, A the
    // old answer carries the current name again.
    for (const std::string& db : c.switches) module->SetNewParams("DB", db);
    module->ReloadData();
    HandleAfterPosts(4);

    // In the second row both runs answer with the same db_name, so only the number of calls shows
    // that the first answer was dropped.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].data["status"], "done");
    EXPECT_EQ(calls[0].data["db_name"], c.switches.back());
  }
}

TEST_F(ScoringHandlerTest, AModuleWithoutAJobDatabaseSendsNothing) {
  auto module = TCDMScoringHandler::Create("", Callback(), loop);
  module->ReloadData();
  // Each run only releases its handler.
  HandleAfterPosts(2);
  EXPECT_TRUE(calls.empty());
  // With no answer to store, the module's data is an empty object and not null.
  EXPECT_EQ(module->GetData(), TJson::object());
}

}  // namespace
}  // namespace vel
