// Conversions per second of the conversion library on a realistic sheet:
// 40 ink keys of 14 patches each (560 patches, 31 reflectances per patch).
#include <benchmark/benchmark.h>

#include "convert/ScanXmlToSheet.h"
#include "convert/SheetToJmf.h"
#include "tests/convert/ScanXmlFixture.h"

namespace {

const std::string& Xml() {
  static const std::string xml = vel::qdc::test::MakeScanXml(40);
  return xml;
}

const std::string& Sheet() {
  static const std::string sheet = vel::qdc::ConvertScanXmlToSheetText(Xml(), "X").output;
  return sheet;
}

void BM_ScanXmlToSheetText(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vel::qdc::ConvertScanXmlToSheetText(Xml(), "X"));
  state.counters["conversions/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanXmlToSheetText)->Unit(benchmark::kMicrosecond);

void BM_SheetTextToJmf(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vel::qdc::ConvertSheetTextToJmf(Sheet(), ""));
  state.counters["conversions/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SheetTextToJmf)->Unit(benchmark::kMicrosecond);

// Both conversions one after the other, as a host turns a scan into a JMF.
void BM_ScanXmlToJmf(benchmark::State& state) {
  for (auto _ : state) {
    auto sheet = vel::qdc::ConvertScanXmlToSheetText(Xml(), "X");
    benchmark::DoNotOptimize(vel::qdc::ConvertSheetTextToJmf(sheet.output, ""));
  }
  state.counters["conversions/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ScanXmlToJmf)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
