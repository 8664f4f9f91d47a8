// One sheet end to end: the 600-patch SVF sample filed under a known job by
// the job creation task and stored with its score sheet by the measurement
// creation task, both run through the task kit (start delay and end pauses
// 0) against the development database server. Beside it:
// - in the same iterations, the same HTTP requests sent again by a bare
//   client (plain libcurl, one kept-alive connection, string bodies), which
//   is what the server alone costs: the floor under a sheet's time, met under
//   the same load of the machine. The requests of one new sheet and
//   of one re-saved sheet are recorded once through a recording proxy, then
//   replayed straight to the server. A save that replaced a stored document
//   gets the revision this run's answers give (see TRequestReplay). Each
//   replay of the new sheet saves its measurement and score sheet under ids
//   of their own (the recorded ids renamed in paths and bodies), so that
//   they are new documents as they were when recorded;
// - our own work on the same sheet without the database (the reader and the
//   score sheet).
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "bench/tasks/RecordingProxy.h"
#include "bench/tasks/RequestReplay.h"
#include "colour/Measurement.h"
#include "colour/ScoringCalculator.h"
#include "common/Settings.h"
#include "couch/CouchDBIndy.h"
#include "documents/ConfigDesign.h"
#include "documents/DesignInstall.h"
#include "tasks/JobInktargets.h"
#include "tasks/ManualMainLoop.h"
#include "tasks/ParallelCreateJob.h"
#include "tasks/ParallelCreateMeasurement.h"
#include "tasks/TaskSettings.h"
#include "tests/support/TestDbServer.h"

namespace {

using vel::TJson;

const char* kJobDb = "job_bench";

std::string Sample() {
  std::ifstream in(std::string(VEL_SOURCE_DIR) + "/tests/colour/scans/sheet_600.svf", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void Put(vel::ICouchDB& couch, const std::string& db, TJson doc) {
  const std::string rev = couch.GetDocumentRevision(db, doc["_id"].get<std::string>());
  if (!rev.empty()) doc["_rev"] = rev;
  couch.SaveDocument(db, doc);
}

TJson InkTarget(const std::string& colorId, std::vector<double> lab, double density) {
  return {{"_id", "inktarget_targetset_ISO_" + colorId}, {"type", "inktarget"}, {"targetset_id", "targetset_ISO"},
          {"color", colorId}, {"color_id", colorId}, {"lab", {{"target", lab}}},
          {"density", {{"target", density}, {"tolerance", {0.05, 0.1}}}}, {"delta_e", {{"tolerance", {5, 6}}}}};
}

// The server with the shared databases and a known four-colour job whose
// index entry names "job_bench".
vel::test::TestDbServer& World() {
  static vel::test::TestDbServer server;
  static bool ready = [] {
    vel::SystemSettings settings;
    settings.databasePassword = server.Password();
    settings.databaseUrl = server.Url();
    vel::TSettings::Set(settings);
    vel::TTaskSettings::SetStartDelay(std::chrono::milliseconds(0));
    vel::TTaskSettings::SetEndPauses(false);
    vel::TCouchDBIndy couch(server.Url());
    vel::InstallObjectDatabaseDesigns(couch);
    for (const char* db : {"velmora-jobs-report", "velmora-colors", kJobDb})
      if (!couch.IsDatabaseAvailable(db)) couch.CreateDatabase(db);
    Put(couch, "velmora-central", {{"_id", "am1"}, {"type", "automatch"}, {"press", "press_4"}, {"targetset", "targetset_ISO"}});
    Put(couch, "velmora-central", {{"_id", "config-report"}});
    Put(couch, "velmora-colors", {{"_id", "spot"}, {"type", "inktarget"}});
    Put(couch, "velmora-jobs-report", {{"_id", "Catalogue 2024-311"}, {"db_name", kJobDb}});
    TJson press = {{"_id", "press"}, {"type", "press"}, {"name", "XL 4"}, {"number_of_units", 4},
                   {"report_units_added", 1}, {"unit_nonperfecting", TJson::array()}};
    for (const char* ink : {"black", "cyan", "magenta", "yellow"}) press["unit_nonperfecting"].push_back({{"color_name", ink}});
    Put(couch, kJobDb, press);
    Put(couch, kJobDb, {{"_id", "targetset"}, {"type", "targetset"}, {"name", "ISO Coated v2"},
                        {"delta_e_formula", "CIE L*a*b*"}, {"tvi_formula", "tvi_density"}});
    Put(couch, kJobDb, {{"_id", "automatch"}, {"type", "automatch"}, {"press", "press_4"}, {"targetset", "targetset_ISO"}});
    Put(couch, kJobDb, {{"_id", "scoring"}, {"type", "scoring"}});
    Put(couch, kJobDb, {{"_id", "status"}, {"most_recent_sheet", 0}});
    const std::pair<const char*, std::vector<double>> inks[] = {
        {"black", {16, 0, 0}}, {"cyan", {55, -37, -50}}, {"magenta", {48, 74, -3}}, {"yellow", {89, -5, 93}}};
    int unit = 0;
    for (const auto& [ink, lab] : inks) {
      TJson target = InkTarget(ink, lab, 1.5);
      Put(couch, kJobDb, target);
      target["_id"] = "inktarget_" + std::to_string(++unit);
      target["unit_number"] = unit;
      Put(couch, kJobDb, target);
    }
    Put(couch, kJobDb, InkTarget("paper", {95, 0, -2}, 0.07));
    return true;
  }();
  (void)ready;
  return server;
}

// Runs a task to its end; its last message.
TJson Run(std::shared_ptr<vel::TParallelBase> worker,
          const std::vector<std::pair<std::string, vel::TTaskValue>>& params) {
  auto loop = std::make_shared<vel::TManualMainLoop>();
  TJson last;
  auto task = vel::TTaskControl::Create(std::move(worker), "", loop);
  for (const auto& [name, value] : params) task->SetParameter(name, value);
  task->OnMessage([&last](vel::TTaskControl&, const vel::TTaskMessage& msg) { last = TJson::parse(msg.Data); });
  task->Schedule();
  task->WaitFor(std::chrono::milliseconds(-1));
  loop->RunPending();
  return last;
}

// CPU time of every thread of this process (the tasks' threads included;
// the database server runs in its own process).
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The sample with another sheet number.
std::string Numbered(const std::string& scan, int number) {
  const std::string numberLine = "SheetNumber:\t7";
  const std::size_t numberAt = scan.find(numberLine);
  if (numberAt == std::string::npos) return {};
  std::string text = scan;
  text.replace(numberAt, numberLine.size(), "SheetNumber:\t" + std::to_string(number));
  return text;
}

// Sheet numbers not stored yet, for every benchmark of a new sheet.
int NewSheetNumber() {
  static int next = 1000;
  return ++next;
}

// Both tasks on one sheet text; empty, or what went wrong.
std::string RunSheet(const std::string& sheetScan) {
  const TJson job = Run(std::make_shared<vel::TParallelCreateJob>(), {{"AutoMatch", "am1"}, {"SVFScan", sheetScan}});
  if (job.value("status", "") != "done") return "job creation: " + job.dump().substr(0, 300);
  const TJson sheet = Run(std::make_shared<vel::TParallelCreateMeasurement>(),
                          {{"DB", job["db_name"].get<std::string>()}, {"Scan", sheetScan}, {"ScanType", "svf"}});
  if (sheet.value("status", "") != "done") return "measurement creation: " + sheet.dump().substr(0, 300);
  return {};
}

void UseDatabaseAt(const std::string& url) {
  vel::SystemSettings settings = *vel::TSettings::Get();
  settings.databaseUrl = url;
  vel::TSettings::Set(settings);
}

// Arg 0: every iteration a sheet number not stored yet (the common case);
// arg 1: sheet 7 again and again (each save replaces a stored sheet).
void BM_SheetThroughBothTasks(benchmark::State& state) {
  World();
  const std::string scan = Sample();
  const bool resave = state.range(0) != 0;
  if (Numbered(scan, 7).empty()) {
    state.SkipWithError("sample has no sheet number line");
    return;
  }
  double cpu = 0;
  for (auto _ : state) {
    const std::string sheetScan = resave ? scan : Numbered(scan, NewSheetNumber());
    const double cpuBefore = ProcessCpuSeconds();
    const std::string error = RunSheet(sheetScan);
    cpu += ProcessCpuSeconds() - cpuBefore;
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  // Our CPU per sheet, all threads; its share of the wall time shows how
  // much of a sheet is waiting for the server.
  state.counters["our_cpu_ms"] = benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["our_cpu_share"] = benchmark::Counter(cpu, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SheetThroughBothTasks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The requests both tasks send for one sheet, recorded once per kind.
struct TRecordedSheet {
  std::vector<vel::bench::TExchange> exchanges;
  int number = 0;
  std::string error;
};

const TRecordedSheet& Recorded(bool resave) {
  static std::map<bool, TRecordedSheet> recorded;
  const auto found = recorded.find(resave);
  if (found != recorded.end()) return found->second;
  TRecordedSheet& sheet = recorded[resave];
  const std::string scan = Sample();
  sheet.number = resave ? 7 : NewSheetNumber();
  const std::string text = Numbered(scan, sheet.number);
  // A re-save is recorded once the sheet is stored.
  if (resave) sheet.error = RunSheet(text);
  if (!sheet.error.empty()) return sheet;
  vel::bench::TRecordingProxy proxy(World().Url());
  UseDatabaseAt(proxy.Url());
  sheet.error = RunSheet(text);
  UseDatabaseAt(World().Url());
  sheet.exchanges = proxy.Take();
  return sheet;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration a sheet through both tasks, then the same requests replayed
// by the bare client, so both meet the same load of the machine. Arg 0: a new
// sheet number each iteration beside the replay of a new sheet; arg 1: sheet
// 7 re-saved beside the replay of a re-save. The time is the sheet's through
// the tasks; the counters give the replay's time, their ratio, and each
// side's CPU share of its own wall time.
void BM_SheetBesideReplay(benchmark::State& state) {
  World();
  const bool resave = state.range(0) != 0;
  const TRecordedSheet& sheet = Recorded(resave);
  if (!sheet.error.empty()) {
    state.SkipWithError(("recording: " + sheet.error).c_str());
    return;
  }
  const std::string scan = Sample();
  // The new sheet's measurement and score sheet are saved under ids of
  // their own in each run (numbers the tasks never reach), so that each is a
  // new document as when recorded.
  const std::string number = std::to_string(sheet.number);
  std::vector<std::string> renamed;
  if (!resave) renamed = {"measurement_" + number, "scoring_" + number};
  vel::bench::TRequestReplay replay(sheet.exchanges, World().Url(), World().User(), World().Password(), renamed);
  static int replayNumber = 1'000'000;
  double tasksWall = 0, tasksCpu = 0, replayWall = 0, replayCpu = 0;
  for (auto _ : state) {
    const std::string sheetScan = resave ? scan : Numbered(scan, NewSheetNumber());
    auto start = std::chrono::steady_clock::now();
    double cpuBefore = ProcessCpuSeconds();
    std::string error = RunSheet(sheetScan);
    const double wall = SecondsSince(start);
    tasksCpu += ProcessCpuSeconds() - cpuBefore;
    tasksWall += wall;
    if (error.empty()) {
      std::vector<std::string> names;
      if (!resave) {
        const std::string own = std::to_string(++replayNumber);
        names = {"measurement_" + own, "scoring_" + own};
      }
      start = std::chrono::steady_clock::now();
      cpuBefore = ProcessCpuSeconds();
      error = replay.Run(names);
      replayWall += SecondsSince(start);
      replayCpu += ProcessCpuSeconds() - cpuBefore;
    }
    if (!error.empty()) {
      state.SkipWithError(error.c_str());
      break;
    }
    state.SetIterationTime(wall);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["requests"] = static_cast<double>(replay.Requests());
  state.counters["replay_ms"] = benchmark::Counter(replayWall * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["sheet_over_replay"] = replayWall > 0 ? tasksWall / replayWall : 0;
  state.counters["our_cpu_ms"] = benchmark::Counter(tasksCpu * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["our_cpu_share"] = tasksWall > 0 ? tasksCpu / tasksWall : 0;
  state.counters["replay_cpu_share"] = replayWall > 0 ? replayCpu / replayWall : 0;
}
BENCHMARK(BM_SheetBesideReplay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// Our own work on the sheet: the reader and the score sheet, on the job's
// documents read once.
void BM_SheetWithoutDatabase(benchmark::State& state) {
  World();
  const std::string scan = Sample();
  vel::TCouchDBIndy couch(World().Url());
  const auto press = vel::FromJson<vel::TPressDoc>(couch.GetDocument(kJobDb, "press"));
  const auto targetset = vel::FromJson<vel::TTargetsetDoc>(couch.GetDocument(kJobDb, "targetset"));
  const auto autoMatch = vel::FromJson<vel::TAutoMatchDoc>(couch.GetDocument(kJobDb, "automatch"));
  const TJson scoring = couch.GetDocument(kJobDb, "scoring");
  TJson it = vel::LoadJobInktargets(couch, kJobDb);
  it["inktargets"]["paper"]["doc"] = it["paper_target"];
  vel::TScoringCalculator calculator;
  for (auto _ : state) {
    vel::TMeasurement reader;
    const auto processed = reader.ReceiveProcessedFromSVF(scan, press, it["inktargets"], targetset, autoMatch, TJson::object());
    TJson sheet = calculator.GenerateScoreSheet(vel::ToJson(press), it["inktargets"], scoring, processed, false);
    benchmark::DoNotOptimize(sheet);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SheetWithoutDatabase)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
