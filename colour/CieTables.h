#pragma once
// The CIE tables at 5 nm from 400 to 700 nm: the relative spectral power of
// the nine illuminants, the 1931 2 degree and 1964 10 degree observers and the
// published whites. Read once from the embedded CSV files at first use.
#include "colour/ColorTypes.h"

namespace vel::cie {

constexpr int kSamples = 61;  // 400, 405, ..., 700 nm
// Rows of the illuminant table, in this order.
enum TIlluminant { ilA, ilD65, ilC, ilD50, ilD55, ilD75, ilF2, ilF7, ilF11, kIlluminantCount };

// Illuminant power times each colour-matching function, and the sum of
// power times y-bar, for one illuminant and observer.
struct TWeightedObserver {
  double x[kSamples], y[kSamples], z[kSamples];
  double N;
};

double IlluminantWeight(int illuminant, int index);
// angle 2 selects the 1931 observer, any other angle the 1964 one; channel 0
// x-bar, 1 y-bar, 2 z-bar.
double ObserverWeight(int angle, int channel, int index);
const TWeightedObserver& WeightedObserver(int illuminant, int angle);
// The published tristimulus values of the perfect reflector (Y = 100).
const TXYZ& PublishedWhite(int illuminant, int angle);

}  // namespace vel::cie
