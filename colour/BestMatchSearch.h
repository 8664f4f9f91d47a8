#pragma once
// The best-match search shared by TColors::BestMatch and the library's best
// match: scale the ink film (the spectrum relative to the paper, raised to an
// exponent) until its CIELAB comes closest to a set point.
#include <functional>

#include "colour/ColorTypes.h"

namespace vel {

struct TBestMatchSteps {
  // CIELAB of a spectrum, each value rounded with the rounding digit.
  std::function<TLAB(const TRemission&, int digit)> lab;
  // Colour difference to the set point.
  std::function<double(const TLAB&)> deltaE;
  // Density of the final spectrum.
  std::function<double(const TRemission&)> density;
};

// 0, 0 for empty or incomplete spectra, a paper value of 0 and any failure
// inside; density 0 when the search did not settle within its rounds.
TBestMatchResult BestMatchSearch(const TRemission& spectrum, const TRemission& paper, bool relativeToPaper,
                                 const TBestMatchSteps& steps);

}  // namespace vel
