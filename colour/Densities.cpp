// Reflection densities of spectra: status densities, the spectral density of
// a spot colour, and the paper-relative densities of the instrument paths.
#include <algorithm>
#include <cmath>
#include <string>

#include "colour/Colors.h"
#include "colour/StatusDensityTable.h"
#include "common/Rounding.h"

namespace vel {
namespace {

using statusdensity::kFilters;
using statusdensity::kStatuses;
using statusdensity::kWavelengths;

// exp(-0.07 k^2) for k = -10..10, to 5 decimals: the window around the
// absorption peak.
constexpr double kSpectralWindow[21] = {0.00091, 0.00345, 0.01133, 0.03239, 0.08046, 0.17377, 0.32628,
                                        0.53259, 0.75578, 0.93239, 1,       0.93239, 0.75578, 0.53259,
                                        0.32628, 0.17377, 0.08046, 0.03239, 0.01133, 0.00345, 0.00091};

struct TKCMY {
  double K, C, M, Y;
};

// Status densities of a reflectance, relative to the paper's when a paper
// reflectance is given. The measurement conditions M0 to M3 differ in the
// light of the instrument, which is already in the measured reflectance, so
// they select nothing different here.
TKCMY ReflToDensities(const TRemission& reflectance, const TRemission* paper, int status) {
  TKCMY d{TColors::SpectrumToDensity(reflectance, status, 0), TColors::SpectrumToDensity(reflectance, status, 1),
          TColors::SpectrumToDensity(reflectance, status, 2), TColors::SpectrumToDensity(reflectance, status, 3)};
  if (paper) {
    d.K -= TColors::SpectrumToDensity(*paper, status, 0);
    d.C -= TColors::SpectrumToDensity(*paper, status, 1);
    d.M -= TColors::SpectrumToDensity(*paper, status, 2);
    d.Y -= TColors::SpectrumToDensity(*paper, status, 3);
  }
  return d;
}

// -log10(S / W): 0 when the filter has no weight, for a zero sum and for
// anything that is not a positive number (negative reflectances, NaN).
double DensityFromSums(double S, double W) {
  if (W < 0.0001 || S == 0) return 0;
  if (!(S > 0)) return 0;
  double density = -std::log10(S / W);
  return std::isfinite(density) ? density : 0;
}

const TRemission* PaperOf(const TInstrumentConditions& instrument) {
  return instrument.density_white_reference == "Paper" && !instrument.white_paper_remission.empty()
             ? &instrument.white_paper_remission
             : nullptr;
}

}  // namespace

int TColors::IsStatusT(std::string_view densityFilter) {
  return densityFilter == "ISO_T" || densityFilter == "StatusT" ? 1 : 0;
}

int TColors::InkNameToIndex(std::string_view inkName) {
  std::string lower(inkName);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "black") return 0;
  if (lower == "cyan") return 1;
  if (lower == "magenta") return 2;
  if (lower == "yellow") return 3;
  return 4;
}

double TColors::weightingDensity(int noStatus, int noFilter, int nIndex) {
  if (noStatus < 0 || noStatus >= kStatuses || noFilter < 0 || noFilter >= kFilters || nIndex < 0 ||
      nIndex >= kWavelengths)
    return 0;
  return statusdensity::Weights().w[noStatus][noFilter][nIndex];
}

double TColors::SpectrumToDensity(const TRemission& spectrum, int noStatus, int noFilter) {
  if (noStatus < 0 || noStatus >= kStatuses || noFilter < 0 || noFilter >= kFilters) return 0;
  const statusdensity::TWeights& table = statusdensity::Weights();
  const double* w = table.w[noStatus][noFilter];
  size_t n = std::min<size_t>(spectrum.size(), kWavelengths);
  double S = 0;
  for (size_t i = 0; i < n; ++i) S += w[i] * spectrum[i];
  double W = 0;
  if (n == kWavelengths) {
    W = table.fullSum[noStatus][noFilter];
  } else {
    for (size_t i = 0; i < n; ++i) W += w[i];
  }
  return DensityFromSums(S, W);
}

double TColors::SpectrumToSpectralDensity(const TRemission& spectrum) {
  // A spectrum without its 31 values has no complete window to look at.
  if (spectrum.size() < 31) throw EMissingRemission();
  double d[31];
  int peak = 0;
  for (int i = 0; i < 31; ++i) {
    d[i] = -std::log10(std::max(spectrum[i], 0.0001));
    if (d[i] > d[peak]) peak = i;
  }
  double G = 0, sum = 0;
  for (int k = -10; k <= 10; ++k) {
    int i = peak + k;
    if (i < 0 || i > 30) continue;
    G += kSpectralWindow[k + 10];
    sum += kSpectralWindow[k + 10] * d[i];
  }
  double density = RoundHalfEven(sum / G, 2);
  return std::isfinite(density) ? density : 0;
}

TCMYK TColors::SpectrumToCMYKDensity(const TRemission& spectrum, const TInstrumentConditions& instrument) {
  int status = IsStatusT(instrument.density_filter);
  double d[kFilters];
  if (spectrum.size() >= kWavelengths) {
    // The four filters in one pass over a complete spectrum, the same sums
    // as SpectrumToDensity.
    const statusdensity::TWeights& table = statusdensity::Weights();
    const auto& w = table.w[status];
    double S[kFilters] = {0, 0, 0, 0};
    for (int i = 0; i < kWavelengths; ++i)
      for (int f = 0; f < kFilters; ++f) S[f] += w[f][i] * spectrum[i];
    for (int f = 0; f < kFilters; ++f) d[f] = DensityFromSums(S[f], table.fullSum[status][f]);
  } else {
    for (int f = 0; f < kFilters; ++f) d[f] = SpectrumToDensity(spectrum, status, f);
  }
  return TCMYK{RoundHalfEven(d[1], 2), RoundHalfEven(d[2], 2), RoundHalfEven(d[3], 2), RoundHalfEven(d[0], 2)};
}

TCMYK TColors::SpectrumToCMYKDensityXRiteDebug(const TRemission& spectrum, const TInstrumentConditions& instrument) {
  TKCMY d = ReflToDensities(spectrum, PaperOf(instrument), IsStatusT(instrument.density_filter));
  return TCMYK{RoundHalfEven(d.C, 2), RoundHalfEven(d.M, 2), RoundHalfEven(d.Y, 2), RoundHalfEven(d.K, 2)};
}

TCMYK TColors::SpectrumToCMYKDensityXRite(const TRemission& spectrum, const TInstrumentConditions& instrument) {
  double K = RoundHalfEven(ReflToDensities(spectrum, PaperOf(instrument), IsStatusT(instrument.density_filter)).K, 2);
  TCMYK result = SpectrumToCMYKDensity(spectrum, instrument);
  result.K = K;
  if (instrument.density_white_reference != "Paper") return result;

  TCMYK paper = SpectrumToCMYKDensity(instrument.white_paper_remission, instrument);
  if (instrument.white_paper_kcmy.size() == 4) {
    paper.K = instrument.white_paper_kcmy[0];
    paper.C = instrument.white_paper_kcmy[1];
    paper.M = instrument.white_paper_kcmy[2];
    paper.Y = instrument.white_paper_kcmy[3];
  }
  // Both sides are on the 0.01 grid; rounding the difference only removes
  // the binary noise of the subtraction.
  result.C = RoundHalfEven(result.C - RoundHalfEven(paper.C, 2), 2);
  result.M = RoundHalfEven(result.M - RoundHalfEven(paper.M, 2), 2);
  result.Y = RoundHalfEven(result.Y - RoundHalfEven(paper.Y, 2), 2);
  if (result.K < 0 && paper.C > 0) result.K = RoundHalfEven(paper.K, 2);
  return result;
}

}  // namespace vel
