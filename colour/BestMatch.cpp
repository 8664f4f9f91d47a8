// Best match: the density of a solid at the ink film that best matches a
// CIELAB set point.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "colour/BestMatchSearch.h"
#include "colour/CieTables.h"
#include "colour/ColorLibrary.h"
#include "colour/Colors.h"
#include "common/Rounding.h"

namespace vel {
namespace {

constexpr int kWavelengths = 31;
constexpr int kRounds = 2500;

TRemission Film(const TRemission& relative, const TRemission& paper, double exponent, bool withPaper) {
  TRemission s(kWavelengths);
  for (int i = 0; i < kWavelengths; ++i) {
    s[i] = std::pow(relative[i], exponent);
    if (withPaper) s[i] *= paper[i];
  }
  return s;
}

TBestMatchResult Search(const TRemission& spectrum, const TRemission& paper, bool relativeToPaper,
                        const TBestMatchSteps& steps) {
  if (spectrum.size() < kWavelengths || paper.size() < kWavelengths) return {};
  TRemission relative(kWavelengths), paperOne(kWavelengths);
  for (int i = 0; i < kWavelengths; ++i) {
    paperOne[i] = std::min(paper[i], 1.0);
    if (!(paperOne[i] > 0)) return {};  // no ink film relative to a black paper
    relative[i] = std::min(spectrum[i], 1.0) / paperOne[i];
  }

  double lighter = steps.deltaE(steps.lab(Film(relative, paperOne, 0.999, true), -2));
  double darker = steps.deltaE(steps.lab(Film(relative, paperOne, 1.001, true), -2));
  const double step = lighter >= darker ? 0.001 : -0.001;

  double s = 1, previous = 1000;
  bool settled = false;
  for (int round = 0; round < kRounds && !settled; ++round) {
    double d = steps.deltaE(steps.lab(Film(relative, paperOne, s, true), -4));
    settled = d > previous;
    previous = d;
    s += step;
  }
  s -= step;

  double density = steps.density(Film(relative, paperOne, s, !relativeToPaper));
  if (!settled || !(density >= -10)) density = 0;
  return TBestMatchResult{RoundHalfEven(density, 2), previous};
}

// Names of the rows of the CIE illuminant table.
std::string_view IlluminantName(int index) {
  static constexpr std::string_view kNames[cie::kIlluminantCount] = {"A",   "D65", "C",  "D50", "D55",
                                                                      "D75", "F2",  "F7", "F11"};
  return index >= 0 && index < cie::kIlluminantCount ? kNames[index] : "D65";
}

}  // namespace

TBestMatchResult BestMatchSearch(const TRemission& spectrum, const TRemission& paper, bool relativeToPaper,
                                 const TBestMatchSteps& steps) {
  try {
    return Search(spectrum, paper, relativeToPaper, steps);
  } catch (...) {
    return {};
  }
}

TBestMatchResult TColors::BestMatch(const TRemission& spectrum, const TRemission& spectrumPaperwhite,
                                    const TLAB& /*Lab*/, const TInstrumentConditions& instrument, double setPoint_L,
                                    double setPoint_a, double setPoint_b, int noAbsRel, std::string_view inkName,
                                    std::string_view deltaEFormula) {
  const TLAB setPoint{setPoint_L, setPoint_a, setPoint_b};
  const int filter = InkNameToIndex(inkName);
  const int status = IsStatusT(instrument.density_filter);
  TBestMatchSteps steps{
      // CIELAB relative to the white of the instrument's own illuminant and
      // observer, the same conditions its XYZ is computed under.
      [&](const TRemission& s, int digit) {
        return XYZToLAB(SpectrumToXYZ(s, instrument), digit, instrument.illuminant, instrument.observer);
      },
      [&](const TLAB& lab) { return DeltaE(lab, setPoint, deltaEFormula, -4); },
      [&](const TRemission& s) {
        return filter > 3 ? SpectrumToSpectralDensity(s) : SpectrumToDensity(s, status, filter);
      }};
  return BestMatchSearch(spectrum, spectrumPaperwhite, noAbsRel != 0, steps);
}

TBestMatchResult colorlib::BestMatch(const TRemission& spectrum, const TRemission& paper, const TLAB& setPoint,
                                     const TBestMatchConditions& c) {
  const std::string_view illuminant = IlluminantName(c.illuminant);
  const std::string_view observer = c.observerAngle == 10 ? "10" : "2";
  TBestMatchSteps steps{
      [&](const TRemission& s, int digit) {
        return TColors::XYZToLAB(TColors::SpectrumToXYZ(s, illuminant, observer), digit, illuminant, observer);
      },
      [&](const TLAB& lab) { return RoundToDigit(DeltaE2000(lab, setPoint), -4); },
      [&](const TRemission& s) {
        return c.inkIndex > 3 ? TColors::SpectrumToSpectralDensity(s)
                              : TColors::SpectrumToDensity(s, c.statusT, c.inkIndex);
      }};
  return BestMatchSearch(spectrum, paper, c.noAbsRel != 0, steps);
}

}  // namespace vel
