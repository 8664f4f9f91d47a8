// The scoring module's "production" run on a job of 300 score sheets (150 per
// side) against a development database server that the benchmark starts
// itself: the run through the task kit (start delay and end pauses 0), and
// beside it, in the same iterations, the view and list queries the run makes,
// timed alone as the floor. Counters: "floor_ms", "vs_floor" (a run in
// multiples of the floor; goal <= 1.3) and "server_share" (the part of a run
// that the reads alone take).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "common/Settings.h"
#include "couch/CouchDBIndy.h"
#include "documents/DesignDoc.h"
#include "documents/DesignInstall.h"
#include "tasks/CDMScoringWorker.h"
#include "tasks/JobDatabases.h"
#include "tasks/ManualMainLoop.h"
#include "tasks/TaskSettings.h"
#include "tests/support/TestDbServer.h"

namespace {

using vel::TJson;
using Clock = std::chrono::steady_clock;

// Names the database in three places that must agree: the job's index entry, the seeded sheets and
// the task's DatabaseName parameter.
const char* kJobDb = "job_scoring_bench";
// Handed to the task as JSON text in its "Scoring" parameter; the job database is seeded without
// such a document.
const char* kScoring = R"({"_id": "scoring", "type": "scoring", "color_codes": [80, 60]})";

// A score sheet with every section the report views read.
TJson ScoreSheet(int number, const char* side) {
  // Scores cycle from 70 to 89 so the sheets differ: sheet 1 gets 71, sheet 19 gets 89 and sheet
  // 20 is back at 70. The same value fills nearly every score of one sheet.
  const double s = 70 + number % 20;
  auto score = [](double v) { return TJson{{"score", v}}; };
  auto lab = [](double l, double a, double b) { return TJson{{"L", l}, {"a", a}, {"b", b}}; };
  auto ink = [&](double l) {
    return TJson{{"count", 1}, {"score", s}, {"deltaE", 1.5}, {"density", 1.4}, {"LAB", lab(l, 1, 2)},
                 {"score_consistency", s}};
  };
  TJson chart = TJson::object();
  // Nine tint steps, "10" to "90", all with the same value; a sheet with score 80 has 16 at each
  // step.
  for (int tint = 10; tint <= 90; tint += 10) chart[std::to_string(tint)] = s / 5;
  TJson named = TJson::object();
  for (const char* name : {"black", "cyan", "magenta", "yellow"}) named[name] = {{"chart", chart}, {"score", s}};
  TJson greys = {{"spot", score(s)}};
  for (int g = 1; g <= 5; ++g)
    greys["cmy" + std::to_string(g)] = {{"score", s}, {"deltaE", 1.2}, {"LAB", lab(80, 0.5, -1)}, {"tolerance", {1, 2}}};
  // The number follows the seconds as five digits, 10001 to 10300, so the timestamps are unique
  // and their text order is the order of the sheet numbers. It is a sort key, not a valid time of
  // day.
  return {{"_id", "scoring_" + std::to_string(number)},
          {"side", side},
          {"timestamp", "2026-12-01T08:00:" + std::to_string(10000 + number)},
          {"visible", {{"solids", true}}},
          {"total", s},
          {"solids", {{"cmyk", score(s)}}},
          {"spots", {{"spot", score(s)}}},
          {"midtoneSpread", {{"midtoneSpread", score(s)}}},
          {"sheetConsistency", {{"cmyk", score(s)}}},
          {"paper", {{"paper", {{"score", s}, {"deltaE", 0.8}, {"density", 0.07}, {"LAB", lab(95, 0, -2)}}}}},
          {"overprints",
           {{"spot", score(s)},
            {"my", {{"score", s}, {"deltaE", 2}, {"density", 1.5}, {"LAB", lab(47, 68, 40)}}},
            {"cy", {{"score", s}, {"deltaE", 2}, {"density", 1.6}, {"LAB", lab(24, 22, -46)}}},
            {"cm", {{"score", s}, {"deltaE", 2}, {"density", 1.7}, {"LAB", lab(24, 22, -46)}}}}},
          {"grays", greys},
          {"dotgain", {{"score", s}, {"named", named}}},
          {"g7", {{"overall", score(s)}, {"g7", {{"wdl_k", score(1)}, {"wdch", score(2)}}}}},
          {"ndpc_k", {1.0, 2.0, 3.0}},
          {"wdl_k", 1.5},
          {"inkAverage", {{"black", ink(16)}, {"cyan", ink(55)}, {"magenta", ink(48)}, {"yellow", ink(89)}}}};
}

// The server starts on the first call and lives until the program ends; later calls only return
// its address. The first call also fills the database and sets the process-wide settings, so it
// must come before any task runs.
std::string Url() {
  static vel::test::TestDbServer server;
  static bool ready = [] {
    // The settings go in before the client and the tasks are made, because neither is handed a
    // password.
    vel::SystemSettings settings;
    settings.databasePassword = server.Password();
    settings.databaseUrl = server.Url();
    vel::TSettings::Set(settings);
    vel::TTaskSettings::SetStartDelay(std::chrono::milliseconds(0));
    vel::TTaskSettings::SetEndPauses(false);
    vel::TCouchDBIndy couch(server.Url());
    for (const char* db : {vel::kJobsIndexDB, kJobDb}) couch.CreateDatabase(db);
    vel::InstallDesignDocument(couch, vel::kJobsIndexDB, vel::TDesignDoc::CreateJobsIndexDesign());
    vel::InstallDesignDocument(couch, kJobDb, vel::TDesignDoc::CreateReportDesign());
    TJson index = {{"_id", "Bench job"}, {"db_name", kJobDb}};
    couch.SaveDocument(vel::kJobsIndexDB, index);
    // The OK sheets are number 1 for the front and 2 for the back, matching the seeding below,
    // where odd numbers are fronts and even ones backs. ReadsAlone starts its key ranges at the
    // same two numbers.
    TJson status = {{"_id", "status"}, {"name", "Bench job"}, {"ok_sheet_number_front", 1}, {"ok_sheet_number_back", 2}};
    couch.SaveDocument(kJobDb, status);
    TJson sheets = TJson::array();
    for (int number = 1; number <= 300; ++number) sheets.push_back(ScoreSheet(number, number % 2 ? "Front" : "Back"));
    couch.SaveBulk(kJobDb, sheets);
    return true;
  }();
  (void)ready;
  return server.Url();
}

// One "production" run to its end; its last message.
TJson RunProduction() {
  auto loop = std::make_shared<vel::TManualMainLoop>();
  TJson last;
  auto task = vel::TTaskControl::Create(std::make_shared<vel::scoringmodule::TParallelWorker>(), "", loop);
  for (const auto& [name, value] : std::vector<std::pair<std::string, vel::TTaskValue>>{
           {"DatabaseName", kJobDb}, {"TaskName", "production"}, {"Scoring", kScoring}, {"Folder", ""},
           {"Numbers", "[]"}, {"Press", "{}"}, {"Inktargets", "{}"}, {"SCCA", false}})
    task->SetParameter(name, value);
  // The callback writes to a local by reference, so messages have to be handled before this
  // function returns. Each message replaces the one before, which leaves the final status.
  task->OnMessage([&last](vel::TTaskControl&, const vel::TTaskMessage& msg) { last = TJson::parse(msg.Data); });
  task->Schedule();
  task->WaitFor(std::chrono::milliseconds(-1));
  // Comes after the wait, so that what the finished task left on the loop is still handled before
  // last is returned.
  loop->RunPending();
  return last;
}

// The reads of a production run, without anything else.
void ReadsAlone(vel::ICouchDB& couch) {
  // Answers are dropped throughout, as only their cost counts. The function makes 21 reads in all
  // and has to follow the worker's own: a read added there but not here would make the run look
  // slower against the floor.
  couch.GetDocument(kJobDb, "status");
  const std::pair<const char*, int> sides[] = {{"Front", 1}, {"Back", 2}};
  // View keys are sent as JSON, hence dump(), which adds the quotes. For the front the range runs
  // from "Front_0000001" to "Front_" plus U+FFFF, which sorts after any digit, so it takes in
  // every later front sheet and no back sheet.
  auto range = [&](const char* side, int start) {
    couch.AddQueryParam("startkey", TJson(std::string(side) + "_000000" + std::to_string(start)).dump());
    couch.AddQueryParam("endkey", TJson(std::string(side) + "_\uFFFF").dump());
  };
  for (const auto& [side, start] : sides) {
    // Comes before the parameters of each view or list read, even where none follow, so that those
    // of the previous read do not carry over.
    couch.StartQuery();
    couch.AddQueryParam("reduce", "false");
    range(side, start);
    couch.GetView(kJobDb, "reports", "result");
  }
  // Seven views for two sides give 14 reads. "result" is read here a second time, now without
  // reduce=false, so a view that has a reduce answers with its reduced value instead of its rows.
  for (const char* view : {"result", "inkAveragesByInk", "dotgainResult", "g7Result", "g7Values", "paperResult",
                           "overprintsResult"})
    for (const auto& [side, start] : sides) {
      couch.StartQuery();
      range(side, start);
      couch.GetView(kJobDb, "reports", view);
    }
  // Descending order with a limit of 1 gives just the last row of the view, together with its
  // document.
  couch.StartQuery();
  couch.AddQueryParam("limit", "1");
  couch.AddQueryParam("descending", "true");
  couch.AddQueryParam("include_docs", "true");
  couch.GetView(kJobDb, "reports", "scoringsTime");
  couch.StartQuery();
  couch.AddQueryParam("reduce", "false");
  couch.GetList(kJobDb, "reports", "bySheetCode", "result");
  couch.StartQuery();
  couch.GetView(kJobDb, "reports", "numbersInfo");
  couch.StartQuery();
  couch.GetView(kJobDb, "reports", "colorimetricReport");
}

void BM_ProductionRun(benchmark::State& state) {
  // Calling Url() here prepares the server and settings that RunProduction relies on but does not
  // set up itself.
  vel::TCouchDBIndy couch(Url());
  // The views are built once, before anything is timed.
  if (RunProduction().value("status", "") != "updated") {
    state.SkipWithError("the production run failed");
    return;
  }
  double runSeconds = 0;
  double floorSeconds = 0;
  for (auto _ : state) {
    const auto runStart = Clock::now();
    const TJson last = RunProduction();
    runSeconds += std::chrono::duration<double>(Clock::now() - runStart).count();
    if (last.value("status", "") != "updated") {
      state.SkipWithError(("production: " + last.dump().substr(0, 300)).c_str());
      // SkipWithError does not leave the loop by itself. The failed run's time is already in
      // runSeconds, but no floor was measured for it.
      break;
    }
    // Keeps the reads out of the reported time; their own clock readings still add up in
    // floorSeconds.
    state.PauseTiming();
    const auto start = Clock::now();
    ReadsAlone(couch);
    floorSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    state.ResumeTiming();
  }
  // Guards the divisions below, for example when the first iteration failed before any floor was
  // measured.
  if (runSeconds <= 0 || floorSeconds <= 0) return;
  const double iterations = static_cast<double>(state.iterations());
  // With 2.6 s of runs and 2.0 s of reads over 10 iterations, floor_ms is 200, server_share about
  // 0.77 and vs_floor 1.3. The last two are reciprocals, so a lower vs_floor means a higher
  // server_share.
  state.counters["floor_ms"] = floorSeconds * 1000 / iterations;
  state.counters["server_share"] = floorSeconds / runSeconds;
  state.counters["vs_floor"] = runSeconds / floorSeconds;
}
// Wall time is what counts here, because a run is partly spent waiting for the server, which the
// CPU time of the benchmark's thread would not show.
BENCHMARK(BM_ProductionRun)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
