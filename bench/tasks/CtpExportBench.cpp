// The plate export of 20 jobs x 50 sheets (four process inks, 12 tone
// positions each) through the task kit against the development database
// server. Beside it the floor: the same reads and POSTed view queries that
// the export makes, timed alone with nothing computed or written. The export
// should stay within 1.3x of the floor.
#include <benchmark/benchmark.h>

#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "common/Settings.h"
#include "common/Str.h"
#include "couch/CouchDBIndy.h"
#include "documents/ConfigDesign.h"
#include "documents/DesignDoc.h"
#include "documents/DesignInstall.h"
#include "tasks/ManualMainLoop.h"
#include "tasks/ParallelExportCTP.h"
#include "tasks/TaskSettings.h"
#include "tests/support/TestDbServer.h"

namespace {

using vel::TJson;

constexpr int kJobs = 20;
constexpr int kSheets = 50;
const char* const kInks[] = {"black", "cyan", "magenta", "yellow"};

// The job design's views that the export reads.
vel::TDesignDoc JobViews() {
  // The database finds a design document by its "_design/" prefix. The benchmarks below query
  // these views under the design name "job", so the id and that name have to stay in step.
  vel::TDesignDoc design;
  design._id = "_design/job";
  design.version = 1;
  const std::pair<const char*, const char*> views[] = {{"inktargets", ""},
                                                       {"deltae_avg", "_stats"},
                                                       {"density_avg", "_stats"},
                                                       {"print_lab", "_sum"},
                                                       {"dotgain_avg_report", "_stats"}};
  // The resource name is derived from the view name: "print_lab" becomes JOB_VIEW_PRINT_LAB. A
  // view added to the list therefore needs a text resource of that upper-case name.
  for (const auto& [name, reduce] : views) {
    std::string resource = std::string("JOB_VIEW_") + name;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : resource) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    design.AddView(name, vel::TStr::ReadTextResource(resource), reduce);
  }
  return design;
}

// Builds one measured sheet of 52 patches: for 4 units, one solid and 12 tints. The values are
// derived from the sheet number, so runs are repeatable while the statistics still get some
// spread. Sheet 8, for example, has DeltaE 1.0 + 1 * 0.3 = 1.3, density 1.4 + 3 * 0.02 = 1.46 and
// a tone value of 10 + 2 = 12.
TJson Sheet(int number) {
  TJson patches = TJson::array();
  for (int unit = 1; unit <= 4; ++unit) {
    patches.push_back({{"PatchType", "Solid"},
                       {"UnitNumber", unit},
                       {"DeltaE", 1.0 + (number % 7) * 0.3},
                       {"Density", 1.4 + (number % 5) * 0.02},
                       {"LAB", {{"L", 50.0 + unit}, {"a", -10.0 * unit}, {"b", 5.0 * unit}}}});
    for (int position : {3, 5, 10, 20, 25, 30, 40, 50, 60, 70, 75, 80})
      patches.push_back({{"PatchType", "Tint"},
                         {"UnitNumber", unit},
                         {"TVIPosition", position},
                         {"TVICalculatedValue", 10.0 + (number % 3)}});
  }
  return {{"_id", "measurement_" + std::to_string(number)},
          {"type", "processed-measurement"},
          {"Number", number},
          {"Side", "Front"},
          {"Patches", patches}};
}

// The server with 20 jobs of 50 sheets, every view built once; the "Raw"
// selection of all of them.
const TJson& World() {
  static vel::test::TestDbServer server;
  static const TJson raw = [] {
    // The settings have to be in place before a task runs; BM_ExportQueriesAlone also takes its
    // database URL from them.
    vel::SystemSettings settings;
    settings.databasePassword = server.Password();
    settings.databaseUrl = server.Url();
    vel::TSettings::Set(settings);
    // The start delay and the pauses are switched off so that the measured time is the work of the
    // task and not its waiting.
    vel::TTaskSettings::SetStartDelay(std::chrono::milliseconds(0));
    vel::TTaskSettings::SetEndPauses(false);
    vel::TTaskSettings::SetBodyPauses(false);
    vel::TCouchDBIndy couch(server.Url());
    vel::InstallObjectDatabaseDesigns(couch);
    TJson selection = TJson::object();
    for (int j = 1; j <= kJobs; ++j) {
      const std::string db = "job_ctp_" + std::to_string(j);
      couch.CreateDatabase(db);
      vel::InstallDesignDocument(couch, db, JobViews());
      // The order of the inks gives the units their numbers, black being unit 1 and yellow unit 4,
      // which matches the UnitNumber range 1 to 4 in Sheet().
      TJson units = TJson::array();
      for (const char* ink : kInks) units.push_back({{"color_name", ink}});
      TJson docs = TJson::array();
      docs.push_back({{"_id", "press"}, {"type", "press"}, {"name", "XL 106"}, {"unit_nonperfecting", units}});
      docs.push_back({{"_id", "targetset"}, {"type", "targetset"}, {"name", "ISO Coated"}});
      for (const char* ink : kInks)
        docs.push_back({{"_id", std::string("inktarget_targetset_ISO_") + ink},
                        {"type", "inktarget"},
                        {"color_id", ink},
                        {"density", {{"target", 1.45}}}});
      // The selection maps a database name to its sheet numbers, as in "job_ctp_1": [1, 2, ...,
      // 50]. The same numbers go into the documents saved below, so the keyed queries find their
      // rows.
      selection[db] = TJson::array();
      for (int n = 1; n <= kSheets; ++n) {
        docs.push_back(Sheet(n));
        selection[db].push_back(n);
      }
      // All 56 documents of a job (press, target set, 4 ink targets, 50 sheets) go to the server
      // in one bulk call, which keeps the setup short.
      couch.SaveBulk(db, docs);
    }
    return selection;
  }();
  return raw;
}

// Runs one export from creation to end and returns the last status message. The handler is set
// before Schedule() so that no message is missed, and the loop's pending work is run after the
// wait and before the result is returned, while the captured local still exists.
TJson RunExport(const TJson& raw) {
  auto loop = std::make_shared<vel::TManualMainLoop>();
  TJson last;
  auto task = vel::TTaskControl::Create(std::make_shared<vel::TParallelExportCTP>(), "", loop);
  task->SetParameter("Raw", vel::WriteJson(raw));
  task->SetParameter("Screening", "AM");
  task->SetParameter("UseRemoteDB", false);
  // A later message overwrites an earlier one, so what remains is the final status, which the
  // caller checks for "done".
  task->OnMessage([&last](vel::TTaskControl&, const vel::TTaskMessage& msg) { last = TJson::parse(msg.Data); });
  task->Schedule();
  task->WaitFor(std::chrono::milliseconds(-1));
  loop->RunPending();
  return last;
}

void BM_ExportTwentyJobs(benchmark::State& state) {
  // Setup and the first export stay outside the timed loop; otherwise the first iteration would
  // also pay for the index builds.
  const TJson& raw = World();
  RunExport(raw);  // builds the views
  for (auto _ : state) {
    const TJson status = RunExport(raw);
    if (status.value("status", "") != "done") {
      // A failed export would give a meaningless time, so the benchmark is marked as failed and
      // the loop left. The status text is cut to 300 characters to keep the report readable.
      state.SkipWithError(("export: " + status.dump().substr(0, 300)).c_str());
      break;
    }
  }
  // One iteration counts as 20 * 50 = 1000 items, so the reported rate is sheets per second and
  // can be compared directly with the other benchmark.
  state.SetItemsProcessed(state.iterations() * kJobs * kSheets);
}
// Wall time is used because the work happens in the task and the database server, which the CPU
// time of the benchmark thread doesn't show.
BENCHMARK(BM_ExportTwentyJobs)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: per job the press and target-set reads, the ink targets, the
// job's tone rows and per ink the three keyed statistics queries.
void BM_ExportQueriesAlone(benchmark::State& state) {
  const TJson& raw = World();
  RunExport(raw);
  // This relies on World() having stored the settings above. One client serves all iterations.
  vel::TCouchDBIndy couch(vel::TSettings::Get()->databaseUrl);
  for (auto _ : state) {
    for (const auto& [db, numbers] : raw.items()) {
      // DoNotOptimize keeps the otherwise unused results from being discarded by the compiler.
      benchmark::DoNotOptimize(couch.GetDocument(db, "press"));
      benchmark::DoNotOptimize(couch.GetDocument(db, "targetset"));
      couch.StartQuery();
      benchmark::DoNotOptimize(
          couch.PostView(db, "job", "inktargets", {{"keys", {"black", "cyan", "magenta", "yellow"}}}));
      couch.StartQuery();
      couch.AddQueryParam("group", "true");
      couch.AddQueryParam("reduce", "true");
      benchmark::DoNotOptimize(couch.GetView(db, "job", "dotgain_avg_report"));
      // Three queries for each of 4 units make 12 calls, which with the two reads and the two
      // job-wide queries gives 16 per job and 320 per iteration.
      for (int unit = 1; unit <= 4; ++unit) {
        TJson sheetUnit = TJson::array();
        TJson unitSheet = TJson::array();
        for (const TJson& m : numbers) {
          // The views differ in key order: the two averages are keyed [sheet, unit], print_lab
          // [unit, sheet]. For sheet 7 on unit 2 the keys are [7, 2] and [2, 7]; a swapped pair
          // would match the wrong rows or none.
          sheetUnit.push_back({m, unit});
          unitSheet.push_back({unit, m});
        }
        for (const auto& [view, keys] : {std::pair{"deltae_avg", &sheetUnit}, {"density_avg", &sheetUnit},
                                         {"print_lab", &unitSheet}}) {
          couch.StartQuery();
          // Grouping makes the reduce return one row per key; without it the 50 keys would not get
          // separate results.
          couch.AddQueryParam("group", "true");
          couch.AddQueryParam("reduce", "true");
          benchmark::DoNotOptimize(couch.PostView(db, "job", view, {{"keys", *keys}}));
        }
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kJobs * kSheets);
}
BENCHMARK(BM_ExportQueriesAlone)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
