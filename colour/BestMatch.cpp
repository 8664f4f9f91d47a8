// Best match: the density of a solid at the ink film that best matches a
// CIELAB set point.
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "colour/BestMatchSearch.h"
#include "colour/CieTables.h"
#include "colour/ColorLibrary.h"
#include "colour/Colors.h"
#include "common/Rounding.h"

namespace vel {
namespace {

constexpr int kWavelengths = 31;
constexpr int kRounds = 2500;
constexpr double kStep = 0.001;  // of the exponent per round
constexpr double kUlp = std::numeric_limits<double>::epsilon();

// Names of the rows of the CIE illuminant table.
std::string_view IlluminantName(int index) {
  static constexpr std::string_view kNames[cie::kIlluminantCount] = {"A",   "D65", "C",  "D50", "D55",
                                                                      "D75", "F2",  "F7", "F11"};
  return index >= 0 && index < cie::kIlluminantCount ? kNames[index] : "D65";
}

}  // namespace

TBestMatchFilms::TBestMatchFilms(const TRemission& spectrum, const TRemission& paper, LabStep lab,
                                 DensityStep density)
    : lab_(std::move(lab)), density_(std::move(density)) {
  if (spectrum.size() < kWavelengths || paper.size() < kWavelengths) return;
  relative_.resize(kWavelengths);
  paper_.resize(kWavelengths);
  film_.resize(kWavelengths);
  for (int i = 0; i < kWavelengths; ++i) {
    paper_[i] = std::min(paper[i], 1.0);
    if (!(paper_[i] > 0)) return;  // no ink film relative to a black paper
    relative_[i] = std::min(spectrum[i], 1.0) / paper_[i];
  }
  usable_ = true;
}

void TBestMatchFilms::UseTristimulusWeights(const cie::TWeightedObserver& weights, XyzLabStep lab) {
  if (!usable_) return;
  for (int i = 0; i < kWavelengths; ++i) {
    // A relative value of 0 has no logarithm: such spectra go by pow.
    if (!(relative_[i] > 0) || !std::isfinite(relative_[i])) return;
    const double logRelative = std::log(relative_[i]);
    maxAbsLog_ = std::max(maxAbsLog_, std::fabs(logRelative));
    ratios_[0][i] = std::exp(kStep * logRelative);
    ratios_[1][i] = std::exp(-kStep * logRelative);
  }
  // The lab step sums 61 values at 5 nm, every second one the mean of its
  // 10 nm neighbours: each 10 nm value carries its own weight and half of
  // each neighbour's. Tables with a negative weight go by pow.
  const double* channels[3] = {weights.x, weights.y, weights.z};
  for (int c = 0; c < 3; ++c) {
    const double* w = channels[c];
    for (int i = 0; i < kWavelengths; ++i) {
      const double before = i > 0 ? w[2 * i - 1] / 2 : 0;
      const double after = i < kWavelengths - 1 ? w[2 * i + 1] / 2 : 0;
      if (!(before >= 0 && w[2 * i] >= 0 && after >= 0)) return;
      folded_[c][i] = before + w[2 * i] + after;
    }
  }
  whiteN_ = weights.N;
  quick_ = true;
  xyzLab_ = std::move(lab);
}

std::optional<TXYZ> TBestMatchFilms::QuickXYZ(const double* film, double filmError) const {
  // The quick films are products of positive values and the weights are not
  // negative: every term is positive, the sum of magnitudes is the sum.
  double sumX = 0, sumY = 0, sumZ = 0;
  for (int i = 0; i < kWavelengths; ++i) {
    sumX += folded_[0][i] * film[i];
    sumY += folded_[1][i] * film[i];
    sumZ += folded_[2][i] * film[i];
  }
  const double sum[3] = {sumX, sumY, sumZ};
  const double* size = sum;

  // In exact arithmetic the folded sum is the lab step's sum of 61 terms,
  // and the magnitudes sum to the same as those terms' magnitudes. Rounded,
  // the folded weights are a few ulps off, the sums of 31 terms here and of
  // 61 terms there differ by the film error plus at most about 100 ulps of
  // the sum of magnitudes each way, the scaling to 100 / N by a few ulps;
  // the bound taken is well above that.
  const double relative = filmError + 300 * kUlp;
  double out[3];
  for (int c = 0; c < 3; ++c) {
    const double value = 100 * sum[c] / whiteN_;
    const double scaled = value * 10000;  // rounding to 4 decimals
    if (!std::isfinite(scaled) || std::fabs(scaled) > 1e12) return std::nullopt;
    const double error = 10000 * (100 * size[c] / std::fabs(whiteN_) * relative + 8 * kUlp * std::fabs(value));
    const double nearest = std::nearbyint(scaled);
    // Both ways land on the same integer unless a half lies within reach.
    if (std::fabs(std::fabs(scaled - nearest) - 0.5) <= 4 * error + 1e-6) return std::nullopt;
    out[c] = nearest / 10000;
  }
  return TXYZ{out[0], out[1], out[2]};
}

TLAB TBestMatchFilms::LabOf(const double* quick, int direction, std::size_t round, double exponent, int digit) {
  if (quick) {
    // The quick film stands for the exponent 1 + round x step; the exponent
    // asked for is a little apart. Relative error against pow: the
    // exponents' distance times |log r|, plus per round the ratio's error
    // (exp, logarithm) and the product's rounding.
    const double step = direction == 0 ? kStep : -kStep;
    const double rounds = static_cast<double>(round);
    const double ideal = 1 + rounds * step;
    const double apart = std::fabs(exponent - ideal) + kUlp * (std::fabs(rounds * step) + std::fabs(ideal));
    const double filmError = 1.01 * maxAbsLog_ * apart + (2 * rounds + 10) * kUlp;
    // Far below any real film, so that no value comes near the subnormal
    // range where relative errors grow.
    if (std::fabs(exponent) * maxAbsLog_ < 600)
      if (const std::optional<TXYZ> xyz = QuickXYZ(quick, filmError)) return xyzLab_(*xyz, digit);
  }
  return lab_(Film(exponent, true), digit);
}

TLAB TBestMatchFilms::WalkLab(int direction, std::size_t round, double exponent) {
  if (!quick_) return LabOf(nullptr, direction, round, exponent, -4);
  // The quick film of the round: the film at 1 (pow(r, 1) is r) times
  // exp(step log r) once per round.
  double* chain = chains_[direction];
  if (round == 0) {
    for (int i = 0; i < kWavelengths; ++i) chain[i] = relative_[i] * paper_[i];
  } else {
    for (int i = 0; i < kWavelengths; ++i) chain[i] *= ratios_[direction][i];
  }
  return LabOf(chain, direction, round, exponent, -4);
}

TLAB TBestMatchFilms::ProbeLab(int direction, double exponent) {
  if (!quick_) return LabOf(nullptr, direction, 1, exponent, -2);
  // The film one step from 1, as a walk's first step takes it.
  double film[kWavelengths];
  for (int i = 0; i < kWavelengths; ++i) film[i] = relative_[i] * paper_[i] * ratios_[direction][i];
  return LabOf(film, direction, 1, exponent, -2);
}

const TRemission& TBestMatchFilms::Film(double exponent, bool withPaper) {
  for (int i = 0; i < kWavelengths; ++i) {
    film_[i] = std::pow(relative_[i], exponent);
    if (withPaper) film_[i] *= paper_[i];
  }
  return film_;
}

double TBestMatchFilms::Density(double exponent, bool relativeToPaper) {
  if (densityExponent_ != exponent || densityRelative_ != relativeToPaper) {
    lastDensity_ = density_(Film(exponent, !relativeToPaper));
    densityExponent_ = exponent;
    densityRelative_ = relativeToPaper;
  }
  return lastDensity_;
}

TBestMatchResult TBestMatchFilms::Walk(const DeltaEStep& deltaE, bool relativeToPaper) {
  if (!probed_) {
    lighter_ = ProbeLab(1, 0.999);
    darker_ = ProbeLab(0, 1.001);
    probed_ = true;
  }
  const double lighter = deltaE(lighter_);
  const double darker = deltaE(darker_);
  const double step = lighter >= darker ? kStep : -kStep;
  std::vector<TLAB>& walk = walks_[step > 0 ? 0 : 1];

  // The exponent goes by repeated steps, as every search takes it: the films
  // of a round are the same in every search going the same way.
  double s = 1, previous = 1000;
  bool settled = false;
  for (std::size_t round = 0; round < kRounds && !settled; ++round) {
    if (round == walk.size()) walk.push_back(WalkLab(step > 0 ? 0 : 1, round, s));
    const double d = deltaE(walk[round]);
    settled = d > previous;
    previous = d;
    s += step;
  }
  s -= step;

  double density = Density(s, relativeToPaper);
  if (!settled || !(density >= -10)) density = 0;
  return TBestMatchResult{RoundHalfEven(density, 2), previous};
}

TBestMatchResult TBestMatchFilms::Search(const DeltaEStep& deltaE, bool relativeToPaper) {
  if (!usable_) return {};
  try {
    return Walk(deltaE, relativeToPaper);
  } catch (...) {
    return {};
  }
}

TInstrumentBestMatch::TInstrumentBestMatch(const TRemission& spectrum, const TRemission& paper,
                                           const TInstrumentConditions& instrument, std::string_view inkName)
    : instrument_(instrument),
      // CIELAB relative to the white of the instrument's own illuminant and
      // observer, the same conditions its XYZ is computed under.
      white_(TColors::LabWhite(instrument_.illuminant, instrument_.observer)),
      films_(
          spectrum, paper,
          [this](const TRemission& s, int digit) {
            return TColors::XYZToLAB(TColors::SpectrumToXYZ(s, instrument_), digit, white_);
          },
          [filter = TColors::InkNameToIndex(inkName),
           status = TColors::IsStatusT(instrument.density_filter)](const TRemission& s) {
            return filter > 3 ? TColors::SpectrumToSpectralDensity(s) : TColors::SpectrumToDensity(s, status, filter);
          }) {
  films_.UseTristimulusWeights(
      cie::WeightedObserver(TColors::IlluminantIndex(instrument_.illuminant),
                            TColors::ObserverAngle(instrument_.observer)),
      [this](const TXYZ& xyz, int digit) { return TColors::XYZToLAB(xyz, digit, white_); });
}

TBestMatchResult TInstrumentBestMatch::Search(const TLAB& setPoint, std::string_view deltaEFormula, int noAbsRel) {
  const TColors::TDeltaEFormula formula = TColors::DeltaEFormulaOf(deltaEFormula);
  // CIEDE2000 by its quicker hue weighting wherever that rounds alike.
  if (formula == TColors::TDeltaEFormula::CIE2000)
    return films_.Search(
        [&](const TLAB& lab) {
          if (const std::optional<double> quick = colorlib::QuickRoundedDeltaE2000(lab, setPoint, 4)) return *quick;
          return TColors::DeltaE(lab, setPoint, formula, -4);
        },
        noAbsRel != 0);
  return films_.Search([&](const TLAB& lab) { return TColors::DeltaE(lab, setPoint, formula, -4); }, noAbsRel != 0);
}

TBestMatchResult TColors::BestMatch(const TRemission& spectrum, const TRemission& spectrumPaperwhite,
                                    const TLAB& /*Lab*/, const TInstrumentConditions& instrument, double setPoint_L,
                                    double setPoint_a, double setPoint_b, int noAbsRel, std::string_view inkName,
                                    std::string_view deltaEFormula) {
  return TInstrumentBestMatch(spectrum, spectrumPaperwhite, instrument, inkName)
      .Search(TLAB{setPoint_L, setPoint_a, setPoint_b}, deltaEFormula, noAbsRel);
}

TBestMatchResult colorlib::BestMatch(const TRemission& spectrum, const TRemission& paper, const TLAB& setPoint,
                                     const TBestMatchConditions& c) {
  const std::string_view illuminant = IlluminantName(c.illuminant);
  const std::string_view observer = c.observerAngle == 10 ? "10" : "2";
  const TXYZ white = TColors::LabWhite(illuminant, observer);
  TBestMatchFilms films(
      spectrum, paper,
      [&](const TRemission& s, int digit) {
        return TColors::XYZToLAB(TColors::SpectrumToXYZ(s, illuminant, observer), digit, white);
      },
      [&](const TRemission& s) {
        return c.inkIndex > 3 ? TColors::SpectrumToSpectralDensity(s)
                              : TColors::SpectrumToDensity(s, c.statusT, c.inkIndex);
      });
  // The weights SpectrumToXYZ takes for these names.
  const int row = c.illuminant >= 0 && c.illuminant < cie::kIlluminantCount ? c.illuminant : cie::ilD65;
  films.UseTristimulusWeights(cie::WeightedObserver(row, c.observerAngle == 10 ? 10 : 2),
                              [&](const TXYZ& xyz, int digit) { return TColors::XYZToLAB(xyz, digit, white); });
  return films.Search(
      [&](const TLAB& lab) {
        if (const std::optional<double> quick = QuickRoundedDeltaE2000(lab, setPoint, 4)) return *quick;
        return RoundToDigit(DeltaE2000(lab, setPoint), -4);
      },
      c.noAbsRel != 0);
}

}  // namespace vel
