// A backlog of 200 sample scans in a source folder, imported by the command
// service's hot-folder intake until the folder is empty, against a
// development database server that the benchmark starts itself; and beside
// it, in the same iterations, the same 200 scans through the job creation and
// measurement creation tasks alone, one after the other, as the floor.
// Counters: "files_per_s" (until the folder is empty), "floor_files_per_s"
// and "vs_floor" (the intake's rate as a share of the floor's; goal >= 0.8),
// and "report_files_per_s": until the job's production report counts every
// sheet. The floor starts only then, so that the program's rebuild does not
// run beside it.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "couch/CouchDBIndy.h"
#include "documents/ConfigDesign.h"
#include "documents/DesignDoc.h"
#include "documents/DesignInstall.h"
#include "shell/service/ReportServer.h"
#include "tasks/ManualMainLoop.h"
#include "tasks/ParallelCreateJob.h"
#include "tasks/ParallelCreateMeasurement.h"
#include "tasks/TaskSettings.h"
#include "tests/support/TestDbServer.h"
#include "tests/tasks/JobWorld.h"

namespace {

namespace fs = std::filesystem;
using vel::TJson;
using Clock = std::chrono::steady_clock;

constexpr int kBacklog = 200;

std::string Home() {
  static const std::string home = [] {
    std::string path = (fs::temp_directory_path() / "velmora-bench-intake-XXXXXX").string();
    ::mkdtemp(path.data());
    return path;
  }();
  return home;
}

std::string SourceFolder() { return Home() + "/scans"; }

// A task to its end on a loop of its own; its last message.
TJson RunAlone(std::shared_ptr<vel::TParallelBase> worker,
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

std::string Sheet(const std::string& job, int number) {
  std::string svf = vel::test::Replace(vel::test::ReadSample("sheet_600.svf"), "JobName:\tCatalogue 2024-311",
                                       "JobName:\t" + job);
  return vel::test::Replace(svf, "SheetNumber:\t7", "SheetNumber:\t" + std::to_string(number));
}

// The server with the shared documents and a source folder configured.
const vel::test::TestDbServer& Server() {
  static vel::test::TestDbServer server;
  static bool ready = [] {
    ::setenv("HOME", Home().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (Home() + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (Home() + "/config").c_str(), 1);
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
    vel::InstallDesignDocument(couch, vel::TReportServer::kJobsReportDB, vel::TDesignDoc::CreateJobsIndexDesign());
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
        {{"_id", "config-report"}, {"folder_source_1", SourceFolder()}, {"automatch_source_1", "am1"}}};
    for (TJson& doc : docs) couch.SaveDocument("velmora-central", doc);
    TJson spot = {{"_id", "spot"}, {"type", "inktarget"}, {"color_id", "spot"}};
    couch.SaveDocument("velmora-colors", spot);
    return true;
  }();
  (void)ready;
  return server;
}

// The backlog: kBacklog sheets of one job, written long enough ago to count
// as settled.
void WriteBacklog(const std::string& job) {
  fs::create_directories(SourceFolder());
  const timespec old[2] = {{::time(nullptr) - 60, 0}, {::time(nullptr) - 60, 0}};
  for (int number = 1; number <= kBacklog; ++number) {
    const std::string path = SourceFolder() + "/sheet_" + std::to_string(1000 + number) + ".svf";
    std::ofstream(path, std::ios::binary) << Sheet(job, number);
    ::utimensat(AT_FDCWD, path.c_str(), old, 0);
  }
}

bool FolderEmpty() { return fs::is_empty(SourceFolder()); }

void BM_IntakeBacklogBesideTheTasksAlone(benchmark::State& state) {
  Server();
  auto loop = std::make_shared<vel::TManualMainLoop>();
  vel::TReportServerOptions options;
  options.programIni = "/nonexistent/QDReport.ini";
  options.broadcast = [](const std::string&) {};
  options.mainLoop = loop;
  vel::TReportServer service(std::move(options));
  service.Bootstrap();
  loop->WaitAndRun(std::chrono::milliseconds(500));
  service.StartWatch(true);

  double intakeSeconds = 0, reportSeconds = 0, floorSeconds = 0;
  int iteration = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string job = "Backlog " + std::to_string(++iteration);
    WriteBacklog(job);
    state.ResumeTiming();

    const auto start = Clock::now();
    service.CheckForFiles();  // every file seen
    service.CheckForFiles();  // settled: the first one starts, the rest follow it
    if (!loop->RunUntil(FolderEmpty, std::chrono::minutes(20))) {
      state.SkipWithError(("the backlog did not drain: " + service.GetLastError()).c_str());
      break;
    }
    intakeSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    const auto reportComplete = [&] {
      try {
        vel::TCouchDBIndy couch(Server().Url());
        const std::string db = couch.GetDocument(vel::TReportServer::kJobsReportDB, job).value("db_name", "");
        return couch.GetDocument(db, "report").value("measurements_count", 0) == kBacklog;
      } catch (const std::exception&) {
        return false;
      }
    };
    if (!loop->RunUntil(reportComplete, std::chrono::minutes(20))) {
      state.SkipWithError("the job's report was not rebuilt with every sheet");
      break;
    }
    reportSeconds += std::chrono::duration<double>(Clock::now() - start).count();

    state.PauseTiming();
    const std::string floorJob = "Floor " + std::to_string(iteration);
    const auto floorStart = Clock::now();
    for (int number = 1; number <= kBacklog; ++number) {
      const std::string scan = Sheet(floorJob, number);
      const TJson job = RunAlone(std::make_shared<vel::TParallelCreateJob>(),
                                 {{"AutoMatch", "am1"}, {"SVFScan", scan}, {"FilePath", "/in/floor.svf"}});
      RunAlone(std::make_shared<vel::TParallelCreateMeasurement>(),
               {{"DB", job.value("db_name", "")}, {"Scan", scan}, {"ScanType", "svf"}, {"FilePath", "/in/floor.svf"}});
    }
    floorSeconds += std::chrono::duration<double>(Clock::now() - floorStart).count();
    state.ResumeTiming();
  }
  const double files = static_cast<double>(state.iterations()) * kBacklog;
  if (intakeSeconds > 0 && floorSeconds > 0) {
    state.counters["files_per_s"] = files / intakeSeconds;
    state.counters["floor_files_per_s"] = files / floorSeconds;
    state.counters["vs_floor"] = floorSeconds / intakeSeconds;
    state.counters["report_files_per_s"] = files / reportSeconds;
  }
}
BENCHMARK(BM_IntakeBacklogBesideTheTasksAlone)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
