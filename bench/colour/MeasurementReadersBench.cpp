// Reading and processing the 600-patch sample sheet into a processed
// measurement, as SVF text and as JMF message, without the database.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "colour/Measurement.h"

namespace {

// Times the reading of one sheet from text to a processed measurement, once for the SVF form and
// once for the JMF form. Each benchmark loads its text and builds a Job before the timed loop, so
// file access and job set-up stay out of the figures. Inside the loop one reader object is used
// again for each round, with the same constant inputs. The benchmark argument picks the tone value
// formula that goes into the job.
std::string ReadScan(const char* name) {
  std::ifstream in(std::string(VEL_SOURCE_DIR) + "/tests/colour/scans/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Job {
  vel::TPressDoc press;
  vel::TJson it;
  vel::TTargetsetDoc targetset;
  vel::TAutoMatchDoc autoMatch;
  // The raw string needs its own delimiter j because the pattern holds a bracket followed by a
  // quote, which would end a plain one. Group 2 is the word after the prefix: "cyan" in "Proc
  // cyan" or "Process cyan".
  vel::TJson aliases = vel::TJson::parse(R"j({"^Proc(ess)? (\\w+)": "\\2", "^K$": "black"})j");

  explicit Job(const char* tviFormula) {
    // The order matters: units one to four line up with the keys "1" to "4" of the ink targets
    // below.
    for (const char* ink : {"black", "cyan", "magenta", "yellow"}) {
      vel::TPressUnit unit;
      unit.color_name = ink;
      press.unit_nonperfecting.push_back(unit);
    }
    targetset.delta_e_formula = "CIE 2000";
    targetset.tvi_formula = tviFormula;
    autoMatch.SetDefaultRaster();
    autoMatch.SetDefaultGrays();
    it = vel::TJson::parse(R"({
      "1": {"lab_target": [16, 0, 0], "density": {"target": 1.8}, "deltae": [5]},
      "2": {"lab_target": [55, -37, -50], "density": {"target": 1.45}, "deltae": [5]},
      "3": {"lab_target": [48, 74, -3], "density": {"target": 1.4}, "deltae": [5]},
      "4": {"lab_target": [89, -5, 93], "density": {"target": 1.05}, "deltae": [5]},
      "cm": {"lab_target": [24, 22, -46], "deltae": [8]}, "my": {"lab_target": [47, 68, 48], "deltae": [8]},
      "cy": {"lab_target": [50, -65, 27], "deltae": [8]}, "cmy": {"lab_target": [23, 0, 0], "deltae": [8]},
      "cmy2": {"lab_target": [75, 0, -1], "deltae": [3]}, "cmy3": {"lab_target": [57, 0.5, -1], "deltae": [3]},
      "cmy4": {"lab_target": [40, 0, -1], "deltae": [3]}, "paper": {"lab_target": [95, 0, -2], "deltae": [3]}
    })");
  }
};

const char* ToneValueFormula(std::int64_t which) {
  // Values other than 0 and 1 fall through to tvi_sctv.
  return which == 0 ? "tvi_density" : which == 1 ? "tvi_colorimetric" : "tvi_sctv";
}

void BM_ReadSvfSheet600(benchmark::State& state) {
  const std::string text = ReadScan("sheet_600.svf");
  const Job job(ToneValueFormula(state.range(0)));
  vel::TMeasurement reader;
  for (auto _ : state) {
    auto m = reader.ReceiveProcessedFromSVF(text, job.press, job.it, job.targetset, job.autoMatch, job.aliases);
    benchmark::DoNotOptimize(m);
  }
  // kIsRate divides the count by the measured time: 500 rounds in 2 s show as 250.
  state.counters["sheets/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ReadJmfSheet600(benchmark::State& state) {
  const std::string text = ReadScan("sheet_600.jmf.xml");
  const Job job(ToneValueFormula(state.range(0)));
  vel::TMeasurement reader;
  for (auto _ : state) {
    auto m = reader.ReceiveProcessedFromXML(text, job.press, job.it, job.targetset, job.autoMatch, job.aliases);
    benchmark::DoNotOptimize(m);
  }
  state.counters["sheets/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

// Argument 0: density tone values, 1: colorimetric, 2: spot colour tone value.
BENCHMARK(BM_ReadSvfSheet600)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
// Same arguments as the SVF run, so results pair up by formula.
BENCHMARK(BM_ReadJmfSheet600)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
