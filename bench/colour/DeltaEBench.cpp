// CIEDE2000 colour differences per second: ours beside Little CMS's
// cmsCIE2000DeltaE on the same pairs in the same run.
#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <vector>

#include "colour/ColorLibrary.h"
#include "colour/Colors.h"

namespace {

struct TPair {
  vel::TLAB measured, reference;
};

// 1000 pairs spread over the CIELAB space, each measured a small step from
// its reference, as a measured patch is from its target.
const std::vector<TPair>& Pairs() {
  static const std::vector<TPair> pairs = [] {
    std::vector<TPair> v;
    unsigned seed = 12345;
    auto next = [&](double lo, double hi) {
      seed = seed * 1103515245u + 12345u;
      return lo + (hi - lo) * ((seed >> 8) & 0xFFFF) / 65535.0;
    };
    for (int i = 0; i < 1000; ++i) {
      vel::TLAB r{next(5, 98), next(-80, 80), next(-80, 95)};
      vel::TLAB m{r.L + next(-3, 3), r.a + next(-4, 4), r.b + next(-4, 4)};
      v.push_back({m, r});
    }
    return v;
  }();
  return pairs;
}

void BM_DeltaE2000(benchmark::State& state) {
  const auto& pairs = Pairs();
  for (auto _ : state)
    for (const auto& p : pairs) benchmark::DoNotOptimize(vel::TColors::DeltaE2000(p.measured, p.reference));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
}
BENCHMARK(BM_DeltaE2000);

void BM_DeltaE2000_LittleCMS(benchmark::State& state) {
  std::vector<std::pair<cmsCIELab, cmsCIELab>> pairs;
  for (const auto& p : Pairs())
    pairs.push_back({{p.measured.L, p.measured.a, p.measured.b}, {p.reference.L, p.reference.a, p.reference.b}});
  for (auto _ : state)
    for (const auto& p : pairs) benchmark::DoNotOptimize(cmsCIE2000DeltaE(&p.first, &p.second, 1, 1, 1));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
}
BENCHMARK(BM_DeltaE2000_LittleCMS);

// The dispatcher as the readers call it per patch (formula by name, rounding).
void BM_DeltaEByName(benchmark::State& state) {
  const auto& pairs = Pairs();
  for (auto _ : state)
    for (const auto& p : pairs) benchmark::DoNotOptimize(vel::TColors::DeltaE(p.measured, p.reference, "CIE 2000", -2));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pairs.size()));
}
BENCHMARK(BM_DeltaEByName);

}  // namespace

BENCHMARK_MAIN();
