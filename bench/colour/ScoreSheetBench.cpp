// Score sheets of the 600-patch sample sheet, one after the other with one
// calculator on one thread, from the measurement record and from its JSON;
// and the whole chain of a sheet: scan text -> processed measurement ->
// score sheet -> the texts of both stored documents, beside the reader
// alone and the measurement's text alone. Reported as sheets per second and
// bytes of stored text per second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "colour/Measurement.h"
#include "colour/ScoringCalculator.h"
#include "documents/JsonWriter.h"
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
  vel::TPressDoc pressDoc;
  vel::TTargetsetDoc targetset;
  vel::TAutoMatchDoc autoMatch;
  vel::TMeasurementProcessed processed;
  std::string scan = ReadFile("scans/sheet_600.svf");

  TSampleJob() {
    for (const char* ink : {"black", "cyan", "magenta", "yellow"})
      pressDoc.unit_nonperfecting.emplace_back().color_name = ink;
    press = vel::ToJson(pressDoc);
    inktargets = TJson::parse(ReadFile("scoring/inktargets.json"));
    targetset.delta_e_formula = "CIE L*a*b*";
    targetset.tvi_formula = "tvi_density";
    autoMatch.raster = {0, 25, 50, 75, 0};
    autoMatch.SetDefaultGrays();
    vel::TMeasurement reader;
    processed = reader.ReceiveProcessedFromSVF(scan, pressDoc, inktargets, targetset, autoMatch, TJson::object());
    processed._id = "measurement_7";
    measurement = vel::ToJson(processed);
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

void BM_ScoreSheet600FromRecord(benchmark::State& state) {
  const TSampleJob job;
  vel::TScoringCalculator calculator;
  for (auto _ : state) {
    TJson sheet = calculator.GenerateScoreSheet(job.press, job.inktargets, job.scoring, job.processed, false);
    benchmark::DoNotOptimize(sheet);
  }
  state.counters["sheets/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScoreSheet600FromRecord)->Unit(benchmark::kMicrosecond);

// The reader alone: scan text to processed measurement.
void BM_Reader600(benchmark::State& state) {
  const TSampleJob job;
  for (auto _ : state) {
    vel::TMeasurement reader;
    auto processed = reader.ReceiveProcessedFromSVF(job.scan, job.pressDoc, job.inktargets, job.targetset,
                                                    job.autoMatch, TJson::object());
    benchmark::DoNotOptimize(processed);
  }
  state.counters["sheets/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Reader600)->Unit(benchmark::kMicrosecond);

// The chain as the measurement task runs it, without (0) and with (1) the
// stored documents' texts.
void BM_Chain600(benchmark::State& state) {
  const TSampleJob job;
  const bool texts = state.range(0) != 0;
  vel::TScoringCalculator calculator;
  std::size_t bytes = 0;
  for (auto _ : state) {
    vel::TMeasurement reader;
    vel::TMeasurementProcessed processed = reader.ReceiveProcessedFromSVF(
        job.scan, job.pressDoc, job.inktargets, job.targetset, job.autoMatch, TJson::object());
    processed._id = "measurement_7";
    TJson sheet = calculator.GenerateScoreSheet(job.press, job.inktargets, job.scoring, processed, false);
    if (texts) {
      const std::string measurementText = vel::WriteDocumentJson(processed);
      const std::string sheetText = vel::WriteJson(sheet);
      bytes += measurementText.size() + sheetText.size();
      benchmark::DoNotOptimize(measurementText.data());
      benchmark::DoNotOptimize(sheetText.data());
    }
    benchmark::DoNotOptimize(sheet);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["sheets/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Chain600)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The stored measurement's text (about 840 KB): straight from the record
// (0); through its JSON tree (1); and, for reference, the JSON library's own
// writer on a ready tree (2; no tree is built and no number is checked).
void BM_MeasurementText600(benchmark::State& state) {
  const TSampleJob job;
  const auto way = state.range(0);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = way == 0   ? vel::WriteDocumentJson(job.processed)
                             : way == 1 ? vel::WriteJson(vel::ToJson(job.processed))
                                        : job.measurement.dump(-1, ' ', true, TJson::error_handler_t::replace);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_MeasurementText600)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The stored score sheet's text (about 11 KB) by the program's writer (0)
// and, for reference, by the JSON library's own writer (1).
void BM_ScoreSheetText600(benchmark::State& state) {
  const TSampleJob job;
  vel::TScoringCalculator calculator;
  const TJson sheet = calculator.GenerateScoreSheet(job.press, job.inktargets, job.scoring, job.processed, false);
  const bool library = state.range(0) != 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text =
        library ? sheet.dump(-1, ' ', true, TJson::error_handler_t::replace) : vel::WriteJson(sheet);
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_ScoreSheetText600)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
