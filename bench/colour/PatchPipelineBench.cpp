// Per-patch colour work of a measured sheet: spectrum -> XYZ -> CIELAB ->
// status densities, on one thread. Reported as patches per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "colour/Colors.h"

namespace {

using vel::TColors;

// A 600-patch sheet of smooth spectra with absorption bands at varying places.
std::vector<vel::TRemission> Sheet() {
  std::vector<vel::TRemission> sheet;
  for (int p = 0; p < 600; ++p) {
    vel::TRemission s(31);
    double centre = 400 + (p * 7) % 300, depth = 0.2 + 0.7 * ((p * 13) % 100) / 100.0;
    for (int i = 0; i < 31; ++i) {
      double nm = 400 + 10 * i;
      s[i] = 0.9 - depth * std::exp(-(nm - centre) * (nm - centre) / 3000.0);
    }
    sheet.push_back(std::move(s));
  }
  return sheet;
}

void BM_PatchPipeline(benchmark::State& state) {
  const auto sheet = Sheet();
  vel::TInstrumentConditions instrument;  // D50, 2 degree, Status E
  for (auto _ : state) {
    for (const auto& spectrum : sheet) {
      vel::TXYZ xyz = TColors::SpectrumToXYZ(spectrum, instrument);
      vel::TLAB lab = TColors::XYZToLAB(xyz, -2, instrument.illuminant, instrument.observer);
      vel::TCMYK density = TColors::SpectrumToCMYKDensity(spectrum, instrument);
      benchmark::DoNotOptimize(lab);
      benchmark::DoNotOptimize(density);
    }
  }
  state.counters["patches/s"] = benchmark::Counter(static_cast<double>(state.iterations() * sheet.size()),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PatchPipeline)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
