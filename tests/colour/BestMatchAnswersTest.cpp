// Best match pinned: the exact answers (density and colour difference, bit
// for bit) of both searches over a table of films, papers, set points and
// measurement conditions. The search is tuned for speed; these answers must
// not move.
#include <cmath>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "colour/BestMatchSearch.h"
#include "colour/CieTables.h"
#include "colour/Colors.h"

namespace vel {
namespace {

// A film with one absorption band (centre nm, depth) on a flat or sloped
// paper, raised to an exponent as a heavier or lighter layer of the ink.
struct FilmShape {
  double centre;
  double width;
  double depth;
};
constexpr FilmShape kMagenta{540, 2500, 0.85}, kCyan{640, 6000, 0.9}, kYellow{430, 1800, 0.92},
    kBlack{550, 1e9, 0.97}, kOrange{480, 3000, 0.8};

TRemission PaperOf(double level, double slope) {
  TRemission s(31);
  for (int i = 0; i < 31; ++i) s[i] = level + slope * (i - 15) / 15.0;
  return s;
}

TRemission FilmOf(const FilmShape& f, double exponent, const TRemission& paper) {
  TRemission s(31);
  for (int i = 0; i < 31; ++i) {
    const double nm = 400 + 10 * i;
    const double relative = 1 - f.depth * std::exp(-(nm - f.centre) * (nm - f.centre) / f.width);
    s[i] = std::pow(relative, exponent) * paper[i];
  }
  return s;
}

struct Case {
  const char* name;
  FilmShape film;
  double measured;   // exponent of the measured film
  double paperLevel;
  double paperSlope;
  TLAB setPoint;
  const char* illuminant;
  const char* observer;
  const char* filter;
  const char* ink;
  const char* formula;
  int noAbsRel;
  // Expected answers, exact: the instrument's search, then the library's.
  double density;
  double deltaE;
  double libraryDensity;
  double libraryDeltaE;
};

const Case kCases[] = {
    {"magenta, 2000", kMagenta, 1.0, 0.9, 0, {67.6, 63, -40}, "D50", "O2", "ISO_T", "magenta", "CIE 2000", 0,
     0.74, 0.1301, 0.74, 0.1301},
    {"magenta heavier than the aim", kMagenta, 1.6, 0.9, 0,
     {77, 42, -27}, "D50", "O2", "ISO_T", "magenta", "CIE 2000", 0,
     0.45, 0.0899, 0.45, 0.0899},
    {"magenta, 76", kMagenta, 1.0, 0.9, 0, {67.6, 63, -40}, "D50", "O2", "ISO_T", "magenta", "CIE L*a*b*", 0,
     0.74, 0.31, 0.74, 0.1301},
    {"magenta, CMC", kMagenta, 1.0, 0.9, 0, {67.6, 63, -40}, "D50", "O2", "ISO_T", "magenta", "CMC", 0,
     0.74, 0.1364, 0.74, 0.1301},
    {"magenta, 94", kMagenta, 1.0, 0.9, 0, {67.6, 63, -40}, "D50", "O2", "ISO_T", "magenta", "CIE 94", 0,
     0.74, 0.1452, 0.74, 0.1301},
    {"magenta, unknown formula", kMagenta, 1.0, 0.9, 0, {67.6, 63, -40}, "D50", "O2", "ISO_T", "magenta", "", 0,
     0.74, 0.31, 0.74, 0.1301},
    {"magenta relative to paper", kMagenta, 1.0, 0.9, 0,
     {67.6, 63, -40}, "D50", "O2", "ISO_T", "magenta", "CIE 2000", 1,
     0.7, 0.1301, 0.74, 0.1301},
    {"magenta on a sloped paper", kMagenta, 1.0, 0.88, 0.05,
     {67, 63, -37.5}, "D50", "O2", "ISO_E", "magenta", "CIE 2000", 0,
     0.76, 0.0602, 0.76, 0.0602},
    {"magenta, paper above 1", kMagenta, 0.8, 1.02, 0.04, {77, 42, -27}, "D50", "O2", "ISO_T", "magenta", "CIE 2000", 0,
     0.44, 2.4784, 0.44, 2.4784},
    {"magenta at its aim", kMagenta, 1.3, 0.9, 0, {67.1, 63.62, -40.72}, "D50", "O2", "ISO_T", "magenta", "CIE 2000", 0,
     0.76, 0.0134, 0.76, 0.0134},
    {"cyan, D65 10 degree", kCyan, 1.0, 0.9, 0, {80.2, -35.5, -27}, "D65", "O10", "ISO_E", "cyan", "CIE 2000", 0,
     0.81, 0.1621, 0.81, 0.1621},
    {"yellow, F11", kYellow, 0.9, 0.9, 0, {95.5, -11, 60}, "F11", "O2", "ISO_T", "yellow", "CIE 2000", 0,
     0.38, 0.3813, 0.38, 0.3813},
    {"black, A 10 degree", kBlack, 1.1, 0.9, 0, {20, 0, 0}, "A", "O10", "ISO_T", "black", "CIE 2000", 0,
     1.52, 0.0795, 1.52, 0.0795},
    {"spot ink", kOrange, 1.0, 0.9, 0, {87, 16, 40}, "D50", "O2", "ISO_T", "orange", "CIE 2000", 0,
     0.61, 0.2913, 0.61, 0.2913},
    {"aim beyond the search's rounds", kMagenta, 1.0, 0.9, 0,
     {48, 74, -3}, "D50", "O2", "ISO_T", "magenta", "CIE 2000", 0,
     0, 17.5687, 0, 17.5687},
    {"unreachable aim", kMagenta, 1.0, 0.9, 0, {2, -90, 90}, "D50", "O2", "ISO_T", "magenta", "CIE 2000", 0,
     0.05, 99.2203, 0.05, 99.2203},
};

TEST(BestMatchAnswers, BothSearchesGiveThePinnedAnswers) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const TRemission paper = PaperOf(c.paperLevel, c.paperSlope);
    TInstrumentConditions instrument;
    instrument.illuminant = c.illuminant;
    instrument.observer = c.observer;
    instrument.density_filter = c.filter;
    const TBestMatchResult r = TColors::BestMatch(FilmOf(c.film, c.measured, paper), paper, {}, instrument,
                                                  c.setPoint.L, c.setPoint.a, c.setPoint.b, c.noAbsRel, c.ink,
                                                  c.formula);
    // The library's search (CIEDE2000, absolute densities).
    const TBestMatchResult lib{
        TColors::DensityBM(FilmOf(c.film, c.measured, paper), {}, paper, c.setPoint, instrument, c.ink),
        TColors::DensityBMDeltaE(FilmOf(c.film, c.measured, paper), {}, paper, c.setPoint, instrument, c.ink)};
    EXPECT_EQ(r.BMValue, c.density);
    EXPECT_EQ(r.DeltaE, c.deltaE);
    EXPECT_EQ(lib.BMValue, c.libraryDensity);
    EXPECT_EQ(lib.DeltaE, c.libraryDeltaE);
  }
}

// The quick films (exp of the logarithm, tristimulus values kept only where
// they round as pow's do) walk exactly as the films by pow: the same answers
// over many random films, papers, set points and conditions. A second set
// point over the same films (as the substrate-corrected aim follows the
// ink's) walks the kept films again and may end where the first did.
TEST(BestMatchAnswers, QuickFilmsWalkAsThePowFilms) {
  std::mt19937 random(46);
  std::uniform_real_distribution<double> unit(0, 1);
  const struct {
    const char* illuminant;
    const char* observer;
    int row;
    int angle;
  } conditions[] = {{"D50", "2", cie::ilD50, 2}, {"D65", "10", cie::ilD65, 10}, {"F11", "2", cie::ilF11, 2}};
  for (int n = 0; n < 120; ++n) {
    SCOPED_TRACE(n);
    const auto& c = conditions[n % 3];
    const FilmShape shape{400 + 300 * unit(random), 500 + 8000 * unit(random), 0.3 + 0.69 * unit(random)};
    const TRemission paper = PaperOf(0.75 + 0.3 * unit(random), 0.1 * (unit(random) - 0.5));
    const TRemission film = FilmOf(shape, 0.4 + 1.6 * unit(random), paper);
    const TLAB setPoint{20 + 75 * unit(random), 160 * (unit(random) - 0.5), 160 * (unit(random) - 0.5)};
    auto lab = [&](const TRemission& s, int digit) {
      return TColors::XYZToLAB(TColors::SpectrumToXYZ(s, c.illuminant, c.observer), digit, c.illuminant,
                               c.observer);
    };
    auto density = [](const TRemission& s) { return TColors::SpectrumToDensity(s, 1, 2); };
    auto deltaE = [&](const TLAB& l) { return TColors::DeltaE(l, setPoint, "CIE 2000", -4); };
    TBestMatchFilms byPow(film, paper, lab, density);
    TBestMatchFilms quick(film, paper, lab, density);
    quick.UseTristimulusWeights(cie::WeightedObserver(c.row, c.angle), [&](const TXYZ& xyz, int digit) {
      return TColors::XYZToLAB(xyz, digit, c.illuminant, c.observer);
    });
    const TBestMatchResult expected = byPow.Search(deltaE, false);
    const TBestMatchResult got = quick.Search(deltaE, false);
    EXPECT_EQ(got.BMValue, expected.BMValue);
    EXPECT_EQ(got.DeltaE, expected.DeltaE);

    // The second set point: the same, near the first or elsewhere, with
    // densities absolute or relative to the paper.
    const double apart = n % 4 == 0 ? 0 : n % 4 == 1 ? 0.3 : 20;
    const TLAB second{setPoint.L + apart * (unit(random) - 0.5), setPoint.a + apart * (unit(random) - 0.5),
                      setPoint.b + apart * (unit(random) - 0.5)};
    auto secondDeltaE = [&](const TLAB& l) { return TColors::DeltaE(l, second, "CIE 2000", -4); };
    const bool relative = n % 3 == 1;
    const TBestMatchResult expectedSecond = TBestMatchFilms(film, paper, lab, density).Search(secondDeltaE, relative);
    const TBestMatchResult gotSecond = quick.Search(secondDeltaE, relative);
    EXPECT_EQ(gotSecond.BMValue, expectedSecond.BMValue);
    EXPECT_EQ(gotSecond.DeltaE, expectedSecond.DeltaE);
  }
}

}  // namespace
}  // namespace vel
