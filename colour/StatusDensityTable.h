#pragma once
// The ISO 5-3 status density weights at 10 nm from 400 to 700 nm, linear,
// each 10^(P - 5) of the logarithmic spectral product P, to 5 decimals.

namespace vel::statusdensity {

constexpr int kStatuses = 2;    // 0: Status E, 1: Status T
constexpr int kFilters = 4;     // 0 visual, 1 red, 2 green, 3 blue
constexpr int kWavelengths = 31;

struct TWeights {
  double w[kStatuses][kFilters][kWavelengths];  // 0 outside a filter's range
  double fullSum[kStatuses][kFilters];           // sum of all 31 weights, in index order
};

const TWeights& Weights();

}  // namespace vel::statusdensity
