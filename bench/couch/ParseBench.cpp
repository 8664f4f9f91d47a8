// What reading a large document's text into the program's JSON value costs,
// without any HTTP: the library's own parser, the program's reader, the
// library's parser into unordered objects, and the library's event parser with
// a handler that keeps nothing (the tokenizer and number conversion alone).
// The tree is freed inside the timing, as a caller of a read frees it.
// Argument 0: the 1 MB document of the client benchmarks; 1: the stored
// measurement of the 600-patch sample sheet.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/couch/LargeDocument.h"
#include "common/JsonReader.h"

namespace {

// Made before the benchmarks run, so that a profile of one benchmark holds
// the parse alone.
const std::string kTexts[] = {vel::bench::LargeDocText("doc"), vel::bench::StoredMeasurementText()};

const std::string& Text(int which) { return kTexts[which]; }

// Throughput in bytes of text per second of CPU; the label names the
// document and its size.
void Label(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  state.SetLabel(std::string(state.range(0) == 0 ? "1MB_bench_doc_" : "stored_measurement_") +
                 std::to_string(text.size() / 1000) + "KB");
  state.SetBytesProcessed(static_cast<int64_t>(text.size()) * static_cast<int64_t>(state.iterations()));
}

void BM_Parse_Library(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vel::TJson::parse(text));
  Label(state);
}
BENCHMARK(BM_Parse_Library)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Parse_Reader(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vel::ReadJson(text));
  Label(state);
}
BENCHMARK(BM_Parse_Reader)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Parse_LibraryUnordered(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(nlohmann::json::parse(text));
  Label(state);
}
BENCHMARK(BM_Parse_LibraryUnordered)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Keeps nothing: what is left is the tokenizer and the number conversion.
struct TIgnoreEvents : nlohmann::json_sax<vel::TJson> {
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override { return true; }
  bool key(string_t&) override { return true; }
  bool end_object() override { return true; }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override { throw e; }
};

void BM_Parse_EventsOnly(benchmark::State& state) {
  const std::string& text = Text(static_cast<int>(state.range(0)));
  TIgnoreEvents events;
  for (auto _ : state) benchmark::DoNotOptimize(vel::TJson::sax_parse(text, &events));
  Label(state);
}
BENCHMARK(BM_Parse_EventsOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
