#pragma once
// The best-match search shared by TColors::BestMatch and the library's best
// match: scale the ink film (the spectrum relative to the paper, raised to an
// exponent) until its CIELAB comes closest to a set point.
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "colour/CieTables.h"
#include "colour/ColorTypes.h"
#include "colour/InstrumentConditions.h"

namespace vel {

// The films of one measured spectrum over one paper. Every search walks the
// same exponents from 1 (up or down in steps of 0.001), so the CIELAB of each
// film visited is kept: a second set point over the same spectrum (the
// substrate-corrected aim after the ink's own) compares against the films
// already computed instead of computing them again.
class TBestMatchFilms {
 public:
  // CIELAB of a film, each value rounded with the rounding digit.
  using LabStep = std::function<TLAB(const TRemission&, int digit)>;
  // Density of the final film.
  using DensityStep = std::function<double(const TRemission&)>;
  // Colour difference of a film's CIELAB to the set point.
  using DeltaEStep = std::function<double(const TLAB&)>;

  TBestMatchFilms(const TRemission& spectrum, const TRemission& paper, LabStep lab, DensityStep density);

  // CIELAB of tristimulus values (as the lab step turns them into CIELAB).
  using XyzLabStep = std::function<TLAB(const TXYZ&, int digit)>;
  // The tristimulus weights the lab step sums the film with. A round then
  // first takes the film as the previous round's times exp(step x log
  // relative), much quicker than pow, and keeps its tristimulus values only
  // when no error of either way can move them across a rounding boundary of
  // their 4 decimals: the same values as pow gives, else the round is
  // computed with pow. The two probes beside the exponent 1 go the same way.
  void UseTristimulusWeights(const cie::TWeightedObserver& weights, XyzLabStep lab);

  // 0, 0 for empty or incomplete spectra, a paper value of 0 and any failure
  // inside; density 0 when the search did not settle within its rounds.
  TBestMatchResult Search(const DeltaEStep& deltaE, bool relativeToPaper);

 private:
  const TRemission& Film(double exponent, bool withPaper);
  TLAB WalkLab(int direction, std::size_t round, double exponent);
  TLAB ProbeLab(int direction, double exponent);
  TLAB LabOf(const double* quick, int direction, std::size_t round, double exponent, int digit);
  std::optional<TXYZ> QuickXYZ(const double* film, double filmError) const;
  double Density(double exponent, bool relativeToPaper);
  TBestMatchResult Walk(const DeltaEStep& deltaE, bool relativeToPaper);

  LabStep lab_;
  DensityStep density_;
  bool usable_ = false;
  TRemission relative_, paper_, film_;
  bool probed_ = false;
  TLAB lighter_, darker_;        // the films at 0.999 and 1.001, two decimals
  std::vector<TLAB> walks_[2];   // per round: going up, going down
  bool quick_ = false;
  // The tristimulus weights per 10 nm value (its own 5 nm weight and half
  // of each neighbour's); x, y, z.
  double folded_[3][31] = {};
  double whiteN_ = 0;
  XyzLabStep xyzLab_;
  double ratios_[2][31] = {};  // exp(+-step x log relative), per direction
  double chains_[2][31] = {};  // the quick film of the last round, per direction
  double maxAbsLog_ = 0;
  // The density of the last final film: the ink's aim and the substrate-
  // corrected aim often end on the same exponent.
  std::optional<double> densityExponent_;
  bool densityRelative_ = false;
  double lastDensity_ = 0;
};

// Best match with the instrument's own conditions (its illuminant, observer
// and density filter) for one measured spectrum, any number of set points.
class TInstrumentBestMatch {
 public:
  TInstrumentBestMatch(const TRemission& spectrum, const TRemission& paper, const TInstrumentConditions& instrument,
                       std::string_view inkName);
  // Its steps refer to its own copy of the conditions.
  TInstrumentBestMatch(const TInstrumentBestMatch&) = delete;
  TInstrumentBestMatch& operator=(const TInstrumentBestMatch&) = delete;

  TBestMatchResult Search(const TLAB& setPoint, std::string_view deltaEFormula, int noAbsRel);

 private:
  TInstrumentConditions instrument_;
  TXYZ white_;  // of the instrument's illuminant and observer
  TBestMatchFilms films_;
};

}  // namespace vel
