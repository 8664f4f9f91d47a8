// The reduced queries the production report makes, over 300 score sheets of
// a job on the development database server: the views whose values are
// objects, summed by the design's own JavaScript reduce ("dotgainResult",
// "inkAveragesByInk", "g7Values"), against "result", summed by the server's
// built-in "_sum", over the same key range. Goal: the JavaScript-reduced
// queries take at most three times as long as "result". The indexes are
// built before timing, so each iteration is one reduced query.
#include <benchmark/benchmark.h>

#include <string>

#include "colour/ScoringCalculator.h"
#include "common/Settings.h"
#include "couch/CouchDBIndy.h"
#include "documents/DesignDoc.h"
#include "documents/DesignInstall.h"
#include "tests/support/TestDbServer.h"

namespace {

using vel::TJson;

constexpr int kSheets = 300;

vel::test::TestDbServer& Server() {
  static vel::test::TestDbServer server;
  static bool configured = [] {
    vel::SystemSettings settings;
    settings.databasePassword = server.Password();
    vel::TSettings::Set(settings);
    return true;
  }();
  (void)configured;
  return server;
}

TJson Section(int full) {
  return {{"enabled", true}, {"visible", true}, {"informative", false}, {"values", {full, 1, 0}}};
}

// A measured sheet of a four-colour job with a spot: solids on four keys and
// tints at 25, 50 and 75 % per ink, values varying with the sheet number.
TJson Sheet(int n) {
  const char* inks[] = {"black", "cyan", "magenta", "yellow", "Orange"};
  TJson patches = TJson::array();
  const auto patch = [&](const char* type, const char* ink, int unit, int key) -> TJson& {
    patches.push_back({{"Key", key}, {"UnitNumber", unit}, {"InkName", ink}, {"PatchType", type},
                       {"Density", 1.3 + 0.01 * (n % 7)}, {"TargetDensity", 1.35}, {"DeltaE", 1.0 + 0.1 * ((n + key) % 30)},
                       {"LAB", {{"L", 50 + unit}, {"a", 0.5 * key}, {"b", -0.5 * key}}}});
    return patches.back();
  };
  for (int unit = 1; unit <= 5; ++unit) {
    for (int key = 1; key <= 4; ++key) patch(unit == 5 ? "Spot" : "Solid", inks[unit - 1], unit, key);
    if (unit == 5) continue;
    for (const auto& [position, zone] : {std::pair{25, "Quarter"}, {50, "Half"}, {75, "TriQuarter"}}) {
      TJson& p = patch("TVI", inks[unit - 1], unit, 1);
      p["TVIPosition"] = position;
      p["TVIZone"] = zone;
      p["TVICalculatedValue"] = 10.0 + 0.05 * (n % 40) + position / 10.0;
    }
  }
  return {{"_id", "measurement_" + std::to_string(n)}, {"type", "processed-measurement"}, {"Number", n},
          {"Side", n % 2 ? "Front" : "Back"}, {"Timestamp", "2024-03-01T10:00:00"}, {"SheetCounter", n},
          {"Patches", patches}};
}

struct TJob {
  std::string db;
  TJob() {
    vel::TCouchDBIndy client(Server().Url());
    db = "reports_bench";
    client.CreateDatabase(db);
    vel::InstallDesignDocument(client, db, vel::TDesignDoc::CreateReportDesign());
    TJson press = {{"perfector_position", 0}, {"inkkeys", TJson::object()}, {"unit_nonperfecting", TJson::array()}};
    TJson inktargets = TJson::object();
    const char* inks[] = {"black", "cyan", "magenta", "yellow", "Orange"};
    for (int unit = 1; unit <= 5; ++unit) {
      press["unit_nonperfecting"].push_back({{"color_name", inks[unit - 1]}});
      inktargets[std::to_string(unit)] = {
          {"color_id", inks[unit - 1]}, {"deltae", {2, 4}}, {"lab_target", {50, 0, 0}},
          {"dotgain", {{"targets", {{{"point", 25}, {"target", 12}, {"tolerance", {3, 5}}},
                                    {{"point", 50}, {"target", 15}, {"tolerance", {3, 5}}},
                                    {{"point", 75}, {"target", 18}, {"tolerance", {3, 5}}}}}}}};
    }
    TJson scoring = {{"cmyk_deltae", Section(5)}, {"spot_deltae", Section(5)}, {"quarter_dotgain", Section(2)},
                     {"half_dotgain", Section(3)}, {"triquarter_dotgain", Section(2)},
                     {"wdl_k", Section(4)}, {"color_codes", {68, 58}}};
    vel::TScoringCalculator calculator;
    TJson batch = TJson::array();
    for (int n = 1; n <= kSheets; ++n) {
      batch.push_back(calculator.GenerateScoreSheet(press, inktargets, scoring, Sheet(n), false));
      if (batch.size() == 100) {
        client.SaveBulk(db, batch);
        batch = TJson::array();
      }
    }
    for (const char* view : {"result", "dotgainResult", "inkAveragesByInk", "g7Values"}) Query(client, view);
  }
  TJson Query(vel::ICouchDB& client, const char* view) const {
    client.StartQuery();
    client.AddQueryParam("startkey", "\"Front_0000000\"");
    client.AddQueryParam("endkey", "\"Front_\\uFFFF\"");
    return client.GetView(db, "reports", view);
  }
};

const TJob& Job() {
  static TJob job;
  return job;
}

void BM_ReducedView(benchmark::State& state, const char* view) {
  const TJob& job = Job();
  vel::TCouchDBIndy client(Server().Url());
  for (auto _ : state) {
    const TJson rows = job.Query(client, view);
    if (rows.size() != 1) state.SkipWithError("no reduced row");
    benchmark::DoNotOptimize(rows);
  }
  state.counters["sheets_per_s"] = benchmark::Counter(kSheets / 2.0 * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK_CAPTURE(BM_ReducedView, result_builtin_sum, "result")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReducedView, dotgainResult_object_sum, "dotgainResult")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReducedView, inkAveragesByInk_object_sum, "inkAveragesByInk")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_ReducedView, g7Values_object_sum, "g7Values")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
