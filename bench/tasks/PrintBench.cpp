// Printing a report of ten pages with the report printing task (real page
// renderer, the tests' fixture report page, a development database server the
// benchmark starts itself), beside the floor of one nearly blank page
// rendered in the same iteration and the merge of ten rendered pages.
// Counters: "floor_ms" (one blank page), "per_page_ms" (the report's run
// divided by its pages; goal at most 1.3 x floor), "merge_share" (the merge's
// part of the report's run; goal at most 0.05).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/KnownFolders.h"
#include "common/Settings.h"
#include "couch/CouchDBIndy.h"
#include "tasks/ManualMainLoop.h"
#include "tasks/ParallelPrintJobPDF.h"
#include "tasks/PdfMerge.h"
#include "tasks/PrintRenderer.h"
#include "tasks/TaskSettings.h"
#include "tests/support/TestDbServer.h"

namespace {

namespace fs = std::filesystem;
using vel::TJson;
using Clock = std::chrono::steady_clock;

// Used as the page count in the report document, the number of pages rendered for the merge and
// the divisor of the per-page counters, so these three stay consistent.
constexpr int kPages = 10;
// Both databases hold a document with the same id and differ in its name and page count, so one
// request shape serves the report and the blank page.
const char* kReportDb = "print_bench";
const char* kBlankDb = "print_bench_blank";

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Shared surroundings of the benchmark: the server, a temporary data folder and the two databases.
// The server member is built before the constructor body needs its URL, and the destructor removes
// the folder before the server goes away.
struct World {
  vel::test::TestDbServer server;
  std::string dataHome;

  World() {
    vel::SystemSettings settings;
    settings.databasePassword = server.Password();
    settings.databaseUrl = server.Url();
    vel::TSettings::Set(settings);
    vel::TTaskSettings::SetStartDelay(std::chrono::milliseconds(0));
    vel::TTaskSettings::SetEndPauses(false);
    vel::TTaskSettings::SetBodyPauses(false);
    // mkdtemp replaces the X characters in place and so needs a writable buffer; the path it
    // returns points into that buffer and is copied into dataHome.
    std::string pattern = (fs::temp_directory_path() / "velmora-print-bench-XXXXXX").string();
    dataHome = ::mkdtemp(pattern.data());
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    // The data folder variable is set before AppData() is asked for, so the page lands in the
    // temporary folder and not in the user's own. The plain concatenation relies on AppData()
    // ending in a separator.
    fs::create_directories(vel::TKnownFolders::AppData() + "ui");
    fs::copy_file(std::string(VEL_SOURCE_DIR) + "/tests/tasks/print/ui/print.html",
                  vel::TKnownFolders::AppData() + "ui/print.html", fs::copy_options::overwrite_existing);
    vel::TCouchDBIndy couch(server.Url());
    couch.CreateDatabase(kReportDb);
    TJson report = {{"_id", "job_status"}, {"name", "Catalogue 2024-311"}, {"pages", kPages}};
    couch.SaveDocument(kReportDb, report);
    couch.CreateDatabase(kBlankDb);
    TJson blank = {{"_id", "job_status"}, {"name", ""}, {"pages", 1}};
    couch.SaveDocument(kBlankDb, blank);
  }
  ~World() {
    // The error_code form is used because an exception leaving a destructor would end the program.
    std::error_code ec;
    fs::remove_all(dataHome, ec);
  }

  // The database and the work folder are the only parts that vary. Page size and application name
  // match the parameters in PrintReport(), so that the floor and the report are rendered under
  // like conditions.
  vel::TPrintRequest Request(const std::string& db, const std::string& workFolder) const {
    vel::TPrintRequest request;
    request.appName = "velmora-report";
    request.db = db;
    request.width = 1050;
    request.height = 1485;
    request.report = "print-report";
    request.templateName = "_none";
    request.hostIP = "127.0.0.1";
    request.databaseUrl = server.Url();
    request.user = server.User();
    request.password = server.Password();
    request.uiFolder = vel::TKnownFolders::AppData() + "ui";
    request.workFolder = workFolder;
    return request;
  }
};

World& TheWorld() {
  static World world;
  return world;
}

// Runs the print task to its end; its last message.
TJson PrintReport() {
  auto loop = std::make_shared<vel::TManualMainLoop>();
  TJson last;
  auto task = vel::TTaskControl::Create(std::make_shared<vel::TParallelPrintJobPDF>(), "", loop);
  const std::vector<std::pair<std::string, vel::TTaskValue>> params = {
      {"AppName", "velmora-report"}, {"DBName", kReportDb}, {"Width", 1050}, {"Height", 1485},
      {"JobName", "Catalogue 2024-311"}, {"Config", "{}"}, {"Template", ""}, {"Report", "Print report"},
      {"Number", 0}, {"Email", false}};
  for (const auto& [name, value] : params) task->SetParameter(name, value);
  task->OnMessage([&last](vel::TTaskControl&, const vel::TTaskMessage& msg) { last = TJson::parse(msg.Data); });
  task->Run();
  task->WaitFor(std::chrono::milliseconds(-1));
  loop->RunPending();
  return last;
}

void BM_PrintTenPageReport(benchmark::State& state) {
  World& world = TheWorld();
  const vel::TPrintRenderer renderer = vel::TPrintRenderer::Find();
  // Skipping here reports a missing renderer as an error of this benchmark and lets the program go
  // on.
  if (!renderer.Complete()) {
    state.SkipWithError("the page renderer is not installed");
    return;
  }
  const std::string pagesFolder = world.dataHome + "/pages/";
  fs::create_directories(pagesFolder);
  std::vector<std::string> pageFiles;
  // The pages for the merge are rendered before timing starts. Page numbers begin at 1, giving
  // printout_1.pdf to printout_10.pdf, and Render() answers "_" for success; other text is treated
  // as a failure.
  for (int n = 1; n <= kPages; ++n) {
    if (renderer.Render(world.Request(kReportDb, pagesFolder), n) != "_") {
      state.SkipWithError("a page could not be rendered");
      return;
    }
    pageFiles.push_back(pagesFolder + "printout_" + std::to_string(n) + ".pdf");
  }
  double floor = 0, report = 0, merge = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    // The blank page goes to dataHome, apart from the page files that the merge reads.
    if (renderer.Render(world.Request(kBlankDb, world.dataHome), 1) != "_") {
      state.SkipWithError("the blank page could not be rendered");
      break;
    }
    const auto t1 = Clock::now();
    // The report runs directly after the blank page, so a slow phase of the machine tends to
    // affect both and distorts their ratio less.
    const TJson last = PrintReport();
    const auto t2 = Clock::now();
    if (last.value("status", "") != "done") {
      state.SkipWithError(("print task: " + last.dump()).c_str());
      break;
    }
    // This merge is a separate one over the prepared pages, timed on its own to estimate the
    // merge's part of the report.
    vel::MergePdfFiles(pageFiles, pagesFolder + "merged.pdf");
    const auto t3 = Clock::now();
    floor += Seconds(t1 - t0);
    report += Seconds(t2 - t1);
    merge += Seconds(t3 - t2);
    // Only the report's run becomes the benchmark's time; the floor and the merge show up in the
    // counters alone.
    state.SetIterationTime(Seconds(t2 - t1));
  }
  const double n = static_cast<double>(state.iterations());
  // Without iterations the averages below would divide by zero.
  if (n == 0) return;
  // The sums are in seconds. With 3 iterations, a floor sum of 2.1 s gives 700 ms and a report sum
  // of 24 s gives 24 / 3 / 10 * 1000 = 800 ms per page.
  state.counters["floor_ms"] = floor / n * 1000;
  state.counters["per_page_ms"] = report / n / kPages * 1000;
  // The iteration count cancels out, so the sums can be divided directly: (24 / 10) / 2.1 is about
  // 1.14 for the same numbers.
  state.counters["per_page_vs_floor"] = (report / kPages) / floor;
  state.counters["merge_share"] = merge / report;
}
// Manual time makes the library use the value from SetIterationTime. The count is fixed at 3
// because an iteration prints a whole report and the library would otherwise choose the number
// itself.
BENCHMARK(BM_PrintTenPageReport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
