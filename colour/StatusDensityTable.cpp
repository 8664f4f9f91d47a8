/*
 * Turns logarithmic spectral products into linear weights. The first call of Weights runs Build,
 * and later calls return the same table. Build places each filter's row at its first wavelength
 * and then sums it; the two statuses share their rows except for blue.
 */
#include "colour/StatusDensityTable.h"

#include <cmath>

#include "common/Rounding.h"

namespace vel::statusdensity {
namespace {

// firstIndex + count must not exceed kWavelengths. The red row starts at index 17 (570 nm) and its
// 14 values end at index 30 (700 nm).
struct TRow {
  int firstIndex;  // (first wavelength - 400) / 10
  int count;
  double p[kWavelengths];
};

constexpr TRow kVisual = {0, 31, {0.000, 1.322, 1.914, 2.447, 2.811, 3.090, 3.346, 3.582, 3.818, 4.041, 4.276,
                                  4.513, 4.702, 4.825, 4.905, 4.957, 4.989, 5.000, 4.989, 4.956, 4.902, 4.827,
                                  4.731, 4.593, 4.433, 4.238, 4.013, 3.749, 3.490, 3.188, 2.901}};
constexpr TRow kRed = {17, 14, {1.778, 2.653, 4.477, 5.000, 4.929, 4.740, 4.398, 4.000, 3.699, 3.176, 2.699, 2.477,
                                2.176, 1.699}};
constexpr TRow kGreen = {8, 15, {3.000, 3.699, 4.447, 4.833, 4.964, 5.000, 4.944, 4.820, 4.623, 4.342, 3.954, 3.398,
                                 2.845, 1.954, 1.000}};
constexpr TRow kBlueT = {0, 15, {3.778, 4.230, 4.602, 4.778, 4.914, 4.973, 5.000, 4.987, 4.929, 4.813, 4.602, 4.255,
                                 3.699, 2.301, 1.602}};
constexpr TRow kBlueE = {0, 15, {4.114, 4.477, 4.778, 4.914, 5.000, 4.959, 4.881, 4.672, 4.255, 3.778, 2.903, 1.699,
                                 1.000, 0.000, 0.000}};

TWeights Build() {
  TWeights t{};
  // The order has to follow the status and filter numbers of the header, Status E first.
  const TRow* rows[kStatuses][kFilters] = {{&kVisual, &kRed, &kGreen, &kBlueE}, {&kVisual, &kRed, &kGreen, &kBlueT}};
  for (int s = 0; s < kStatuses; ++s)
    for (int f = 0; f < kFilters; ++f) {
      const TRow& row = *rows[s][f];
      for (int i = 0; i < row.count; ++i) {
        // A product of 5 gives weight 1 and 4 gives 0.1; a listed 0.000 still gives 0.00001,
        // unlike a wavelength outside the row.
        t.w[s][f][row.firstIndex + i] = RoundHalfEven(std::pow(10.0, row.p[i] - 5), 5);
      }
      for (int i = 0; i < kWavelengths; ++i) t.fullSum[s][f] += t.w[s][f][i];
    }
  return t;
}

}  // namespace

const TWeights& Weights() {
  static const TWeights weights = Build();
  return weights;
}

}  // namespace vel::statusdensity
