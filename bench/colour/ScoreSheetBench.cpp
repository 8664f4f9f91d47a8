// Score sheets of the 600-patch sample sheet, one after the other with one
// calculator on one thread. Reported as sheets per second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "colour/Measurement.h"
#include "colour/ScoringCalculator.h"
#include "documents/ScoringDoc.h"

namespace {

using vel::TJson;

std::string ReadFile(const std::string& path) {
  std::ifstream in(std::string(VEL_SOURCE_DIR) + "/tests/colour/" + path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct TSampleJob {
  TJson press, inktargets, scoring, measurement;

  TSampleJob() {
    vel::TPressDoc pressDoc;
    for (const char* ink : {"black", "cyan", "magenta", "yellow"})
      pressDoc.unit_nonperfecting.emplace_back().color_name = ink;
    press = vel::ToJson(pressDoc);
    inktargets = TJson::parse(ReadFile("scoring/inktargets.json"));
    vel::TTargetsetDoc targetset;
    targetset.delta_e_formula = "CIE L*a*b*";
    targetset.tvi_formula = "tvi_density";
    vel::TAutoMatchDoc autoMatch;
    autoMatch.raster = {0, 25, 50, 75, 0};
    autoMatch.SetDefaultGrays();
    vel::TMeasurement reader;
    measurement = vel::ToJson(reader.ReceiveProcessedFromSVF(ReadFile("scans/sheet_600.svf"), pressDoc, inktargets,
                                                             targetset, autoMatch, TJson::object()));
    vel::TScoringDoc rules;
    rules.EnsureValidArrays();
    rules.UseDefaultScores();
    scoring = vel::ToJson(rules);
  }
};

void BM_ScoreSheet600(benchmark::State& state) {
  const TSampleJob job;
  vel::TScoringCalculator calculator;
  for (auto _ : state) {
    TJson sheet = calculator.GenerateScoreSheet(job.press, job.inktargets, job.scoring, job.measurement, false);
    benchmark::DoNotOptimize(sheet);
  }
  state.counters["sheets/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScoreSheet600)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
