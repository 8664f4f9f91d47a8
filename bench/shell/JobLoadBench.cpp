// Making a job of 300 measured sheets the current job: the command service's
// "LoadJob" until the page is told "loaded:currentjob", against a development
// database server that the benchmark starts itself; and beside it, in the
// same iterations, the two loading tasks (the job and its sheet list) run
// alone as the floor. Counters: "floor_ms" and "vs_floor" (a load in
// multiples of the floor; goal <= 1.2).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "couch/CouchDBIndy.h"
#include "documents/ConfigDesign.h"
#include "shell/service/ReportServer.h"
#include "tasks/ManualMainLoop.h"
#include "tasks/ParallelCreateJob.h"
#include "tasks/ParallelCreateMeasurement.h"
#include "tasks/ParallelLoadCurrentJob.h"
#include "tasks/ParallelLoadMeasurementsList.h"
#include "tasks/TaskSettings.h"
#include "tests/support/TestDbServer.h"
#include "tests/tasks/JobWorld.h"

namespace {

using vel::TJson;
using Clock = std::chrono::steady_clock;

const char* kJob = "Bench job";

// A task to its end on a loop of its own; its last message.
TJson RunAlone(std::shared_ptr<vel::TParallelBase> worker, const std::vector<std::pair<std::string, vel::TTaskValue>>& params) {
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

std::string Sheet(int number) {
  std::string svf = vel::test::Replace(vel::test::ReadSample("sheet_600.svf"), "JobName:\tCatalogue 2024-311",
                                       std::string("JobName:\t") + kJob);
  return vel::test::Replace(svf, "SheetNumber:\t7", "SheetNumber:\t" + std::to_string(number));
}

// The server with the shared documents and one job: sheet 1 measured by the
// tasks, sheets 2 to 300 copies of it.
const vel::test::TestDbServer& Server() {
  static vel::test::TestDbServer server;
  static bool ready = [] {
    static std::string home = (std::filesystem::temp_directory_path() / "velmora-bench-XXXXXX").string();
    ::mkdtemp(home.data());
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    vel::SystemSettings settings;
    settings.databasePassword = server.Password();
    settings.databaseUrl = server.Url();
    settings.databaseStartCommand = {"/bin/false"};
    vel::TSettings::Set(settings);
    vel::TTaskSettings::SetStartDelay(std::chrono::milliseconds(0));
    vel::TTaskSettings::SetEndPauses(false);
    vel::TTaskSettings::SetBodyPauses(false);

    vel::TCouchDBIndy couch(server.Url());
    vel::InstallObjectDatabaseDesigns(couch);
    for (const char* db : {"velmora-central", "velmora-jobs-report", "velmora-colors", "velmora-spots"})
      if (!couch.IsDatabaseAvailable(db)) couch.CreateDatabase(db);
    std::vector<TJson> docs = {
        {{"_id", "am1"}, {"type", "automatch"}, {"name", "Sheetfed"}, {"press", "press_4"},
         {"targetset", "targetset_ISO"}, {"scoring", "scoring_std"}},
        {{"_id", "press_4"}, {"type", "press"}, {"name", "XL 4"}, {"number_of_units", 4}, {"ink_keys", {{"count", 24}}}},
        {{"_id", "targetset_ISO"}, {"type", "targetset"}, {"name", "ISO Coated v2"},
         {"delta_e_formula", "CIE L*a*b*"}, {"tvi_formula", "tvi_density"}},
        vel::test::InkTarget("black", {16, 0, 0}, 1.8), vel::test::InkTarget("cyan", {55, -37, -50}, 1.45),
        vel::test::InkTarget("magenta", {48, 74, -3}, 1.4), vel::test::InkTarget("yellow", {89, -5, 93}, 1.05),
        vel::test::InkTarget("paper", {95, 0, -2}, 0.07),
        {{"_id", "scoring_std"}, {"type", "scoring"}, {"name", "Standard"}},
        {{"_id", "config-report"}}};
    for (TJson& doc : docs) couch.SaveDocument("velmora-central", doc);
    TJson spot = {{"_id", "spot"}, {"type", "inktarget"}, {"color_id", "spot"}};
    couch.SaveDocument("velmora-colors", spot);

    const TJson created = RunAlone(std::make_shared<vel::TParallelCreateJob>(), {{"AutoMatch", "am1"}, {"SVFScan", Sheet(1)}});
    const std::string db = created.value("db_name", "");
    RunAlone(std::make_shared<vel::TParallelCreateMeasurement>(), {{"DB", db}, {"Scan", Sheet(1)}, {"ScanType", "svf"}});
    const TJson first = couch.GetDocument(db, "measurement_1");
    TJson copies = TJson::array();
    for (int number = 2; number <= 300; ++number) {
      TJson copy = first;
      copy.erase("_rev");
      copy["_id"] = "measurement_" + std::to_string(number);
      for (const char* key : {"number", "Number"})
        if (copy.contains(key)) copy[key] = number;
      copies.push_back(std::move(copy));
    }
    couch.SaveBulk(db, copies);
    // The views of the job are built once here, not in the first iteration.
    RunAlone(std::make_shared<vel::TParallelLoadCurrentJob>(), {{"JobName", kJob}});
    RunAlone(std::make_shared<vel::TParallelLoadMeasurementsList>(), {{"JobName", kJob}});
    return !db.empty();
  }();
  (void)ready;
  return server;
}

void BM_LoadJobToLoadedCurrentJob(benchmark::State& state) {
  Server();
  auto loop = std::make_shared<vel::TManualMainLoop>();
  int loaded = 0, updated = 0, datetimes = 0;
  vel::TReportServerOptions options;
  options.programIni = "/nonexistent/QDReport.ini";
  options.broadcast = [&](const std::string& id) {
    loaded += id == "loaded:currentjob" ? 1 : 0;
    updated += id == "report:updated" ? 1 : 0;
    datetimes += id == "reload:datetimes" ? 1 : 0;
  };
  options.mainLoop = loop;
  vel::TReportServer service(std::move(options));
  service.Bootstrap();
  loop->WaitAndRun(std::chrono::milliseconds(500));
  // From the second repetition on, "current-report" names the job and the
  // start-up loads it: that load and its scores end first (its sheet list
  // says "reload:datetimes"), else the first timed load overtakes it and
  // counts as the start-up load, which the page is not told about.
  if (!service.DataStore().currentDoc.currentjob_name.empty() &&
      !loop->RunUntil([&] { return datetimes > 0 && updated > 0; }, std::chrono::seconds(120))) {
    state.SkipWithError(("the start-up load did not end: " + service.GetLastError()).c_str());
    return;
  }

  double loadSeconds = 0, floorSeconds = 0;
  for (auto _ : state) {
    const int before = loaded, scored = updated;
    const auto start = Clock::now();
    service.LoadJob(kJob);
    if (!loop->RunUntil([&] { return loaded > before; }, std::chrono::seconds(120))) {
      state.SkipWithError(("no loaded:currentjob: " + service.GetLastError()).c_str());
      break;
    }
    const auto end = Clock::now();
    loadSeconds += std::chrono::duration<double>(end - start).count();

    state.PauseTiming();
    // The scoring module's run that the load started ends first, so that
    // the floor has the server to itself.
    loop->RunUntil([&] { return updated > scored; }, std::chrono::seconds(120));
    const auto floorStart = Clock::now();
    RunAlone(std::make_shared<vel::TParallelLoadCurrentJob>(), {{"JobName", kJob}});
    RunAlone(std::make_shared<vel::TParallelLoadMeasurementsList>(), {{"JobName", kJob}});
    floorSeconds += std::chrono::duration<double>(Clock::now() - floorStart).count();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  if (n > 0 && floorSeconds > 0) {
    state.counters["floor_ms"] = floorSeconds / n * 1000.0;
    state.counters["vs_floor"] = loadSeconds / floorSeconds;
  }
}
BENCHMARK(BM_LoadJobToLoadedCurrentJob)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
