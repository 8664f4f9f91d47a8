// One sheet end to end: the 600-patch SVF sample filed under a known job by
// the job creation task and stored with its score sheet by the measurement
// creation task, both run through the task kit (start delay and end pauses
// 0) against the development database server. Beside it, our own work on
// the same sheet without the database (the reader and the score sheet), so
// the difference is the time spent waiting for the server's answers.
#include <benchmark/benchmark.h>

#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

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

// Arg 0: every iteration a sheet number not stored yet (the common case);
// arg 1: sheet 7 again and again (each save replaces a stored sheet).
void BM_SheetThroughBothTasks(benchmark::State& state) {
  World();
  const std::string scan = Sample();
  const bool resave = state.range(0) != 0;
  static int nextNumber = 1000;
  const std::string numberLine = "SheetNumber:\t7";
  const std::size_t numberAt = scan.find(numberLine);
  if (numberAt == std::string::npos) {
    state.SkipWithError("sample has no sheet number line");
    return;
  }
  double cpu = 0;
  for (auto _ : state) {
    std::string sheetScan = scan;
    if (!resave) sheetScan.replace(numberAt, numberLine.size(), "SheetNumber:\t" + std::to_string(++nextNumber));
    const double cpuBefore = ProcessCpuSeconds();
    const TJson job = Run(std::make_shared<vel::TParallelCreateJob>(), {{"AutoMatch", "am1"}, {"SVFScan", sheetScan}});
    if (job.value("status", "") != "done") {
      state.SkipWithError(("job creation: " + job.dump()).c_str());
      break;
    }
    const TJson sheet = Run(std::make_shared<vel::TParallelCreateMeasurement>(),
                            {{"DB", job["db_name"].get<std::string>()}, {"Scan", sheetScan}, {"ScanType", "svf"}});
    cpu += ProcessCpuSeconds() - cpuBefore;
    if (sheet.value("status", "") != "done") {
      state.SkipWithError(("measurement creation: " + sheet.dump().substr(0, 300)).c_str());
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  // Our CPU per sheet, all threads; its share of the wall time shows how
  // much of a sheet is waiting for the server.
  state.counters["our_cpu_ms"] =
      benchmark::Counter(cpu * 1e3, benchmark::Counter::kAvgIterations);
  state.counters["our_cpu_share"] = benchmark::Counter(cpu, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SheetThroughBothTasks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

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
