#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <nlohmann/json.hpp>

#include "colour/ColorLibrary.h"
#include "colour/Colors.h"
#include "common/Str.h"

namespace vel {
namespace {

using json = nlohmann::ordered_json;

TEST(ColorLibraryText, DeltaEThroughTheTextContract) {
  EXPECT_EQ(LibraryLabText({50, 2.5, -0.001}), R"({"type":"lab","L":50,"a":2.5,"b":-0.001})");
  const TLAB m{60.2574, -34.0099, 36.2677}, r{60.4626, -34.1751, 39.4387};
  const std::string mt = LibraryLabText(m), rt = LibraryLabText(r);
  EXPECT_NEAR(TStr(TonaroDLL_DeltaE2000(mt, rt)).ToDoubleSafe(0), TColors::DeltaE2000(m, r), 1e-13);
  EXPECT_NEAR(TStr(TonaroDLL_DeltaE94(mt, rt)).ToDoubleSafe(0), TColors::DeltaE94(m, r), 1e-13);
  EXPECT_NEAR(TStr(TonaroDLL_DeltaE_CMC(mt, rt, 1, 2)).ToDoubleSafe(0), TColors::DeltaE_CMC(m, r, 1, 2), 1e-13);
  // Arguments the library cannot read answer -1, which makes DeltaE fall back.
  for (const char* bad : {"", "{", R"({"type":"lab","L":50,"a":1})", R"({"type":"spectrum","L":1,"a":1,"b":1})",
                          R"({"type":"lab","L":"50","a":1,"b":1})"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(TonaroDLL_DeltaE2000(bad, rt), "-1");
    EXPECT_EQ(TonaroDLL_DeltaE94(mt, bad), "-1");
  }
}

TEST(KeyToPatch, PatchCentresFallIntoKeys) {
  struct Case {
    int keyCount;
    double keyWidth;
    int patchCount;
    double patchWidth;
    int firstKey;
    double shift;
    std::vector<int> expected;
  };
  const Case cases[] = {
      // Centres 5, 15, ..., 95 mm under 30 mm keys.
      {4, 30, 10, 10, 1, 0, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4}},
      // Past the last key the keys stay at the last one.
      {4, 30, 14, 10, 1, 0, {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4}},
      // Half a key further and starting at key 3.
      {6, 30, 10, 10, 3, 0.5, {3, 4, 4, 4, 5, 5, 5, 6, 6, 6}},
      // A negative shift before the first key stays at key 1.
      {6, 30, 4, 10, 1, -0.75, {1, 1, 1, 1}},
      {6, 30, 0, 10, 1, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.patchCount << " patches, first key " << c.firstKey << ", shift " << c.shift);
    EXPECT_EQ(colorlib::AddKeyToPatchShifted(c.keyCount, c.keyWidth, c.patchCount, c.patchWidth, c.firstKey, c.shift),
              c.expected);
    EXPECT_EQ(AddKeyToPatchShifted(c.keyCount, c.keyWidth, c.patchCount, c.patchWidth, c.firstKey, c.shift, 0),
              json(c.expected).dump());
  }
  EXPECT_EQ(AddKeyToPatch(4, 30, 10, 10, 0), "[1,1,1,2,2,2,3,3,3,4]");
  // Zero widths give keys in range rather than undefined conversions.
  for (int key : colorlib::AddKeyToPatch(5, 0, 3, 10)) EXPECT_EQ(key, 5);
  for (int key : colorlib::AddKeyToPatchShifted(5, 0, 3, 0, 1, 0)) EXPECT_EQ(key, 1);
}

void ExpectLab(const TLAB& actual, const TLAB& expected, double tolerance) {
  EXPECT_NEAR(actual.L, expected.L, tolerance);
  EXPECT_NEAR(actual.a, expected.a, tolerance);
  EXPECT_NEAR(actual.b, expected.b, tolerance);
}

TEST(SubstrateCorrectedColAim, ScalesTheAimByThePaperRatio) {
  const TLAB solid{48, 70, -5}, paper{95, 1, -4}, realPaper{92, 2, 3};
  // Unchanged paper: unchanged aim; the aim's own paper becomes the real paper.
  ExpectLab(TColors::SubstrateCorrectedColAim(solid, paper, paper), solid, 1e-9);
  ExpectLab(TColors::SubstrateCorrectedColAim(paper, paper, realPaper), realPaper, 1e-9);
  // By hand: perfect white aim paper, neutral real paper with Y = 90 and a
  // neutral solid with Y = 20 give a neutral aim with Y = 18.
  ExpectLab(TColors::SubstrateCorrectedColAim({51.837211526538496, 0, 0}, {100, 0, 0}, {95.99676861425304, 0, 0}),
            {49.496107610119594, 0, 0}, 1e-9);
  // An aim paper without reflectance cannot be scaled from.
  ExpectLab(TColors::SubstrateCorrectedColAim(solid, {0, 0, 0}, realPaper), {0, 0, 0}, 0);

  json answer = json::parse(TonaroDLL_SubstrateCorrectedColAim(LibraryLabText(paper), LibraryLabText(paper),
                                                                LibraryLabText(realPaper)));
  ExpectLab({answer.at("L").get<double>(), answer.at("a").get<double>(), answer.at("b").get<double>()}, realPaper,
            1e-9);
  EXPECT_EQ(TonaroDLL_SubstrateCorrectedColAim(LibraryLabText(solid), LibraryLabText({0, 0, 0}), LibraryLabText(paper)),
            "");
}

// A magenta-like film on a flat paper of 0.9.
TRemission Paper() { return TRemission(31, 0.9); }
TRemission Film(double exponent) {
  TRemission s(31);
  for (int i = 0; i < 31; ++i) {
    double nm = 400 + 10 * i;
    double relative = 1 - 0.85 * std::exp(-(nm - 540) * (nm - 540) / 2500.0);
    s[i] = std::pow(relative, exponent) * 0.9;
  }
  return s;
}

TEST(BestMatch, FindsTheInkFilmOfTheSetPoint) {
  TInstrumentConditions instrument;  // D50, 2 degree, Status E
  const TLAB setPoint = TColors::XYZToLAB(TColors::SpectrumToXYZ(Film(1.2), instrument), -2);
  const double density = TColors::SpectrumToDensity(Film(1.2), 0, 2);

  for (const char* formula : {"CIE 2000", "CIE L*a*b*"}) {
    SCOPED_TRACE(formula);
    TBestMatchResult r =
        TColors::BestMatch(Film(1), Paper(), {}, instrument, setPoint.L, setPoint.a, setPoint.b, 0, "magenta", formula);
    EXPECT_NEAR(r.BMValue, density, 0.011);
    EXPECT_LT(r.DeltaE, 0.05);
    // From a heavier film the search goes the other way.
    TBestMatchResult down =
        TColors::BestMatch(Film(1.5), Paper(), {}, instrument, setPoint.L, setPoint.a, setPoint.b, 0, "magenta", formula);
    EXPECT_NEAR(down.BMValue, density, 0.011);
  }
  // The library's search (CIEDE2000) finds the same film.
  EXPECT_NEAR(TColors::DensityBM(Film(1), {}, Paper(), setPoint, instrument, "magenta"), density, 0.011);
  EXPECT_LT(TColors::DensityBMDeltaE(Film(1), {}, Paper(), setPoint, instrument, "magenta"), 0.05);

  // Relative to the paper the density is lower by the paper's own.
  TBestMatchResult relative =
      TColors::BestMatch(Film(1), Paper(), {}, instrument, setPoint.L, setPoint.a, setPoint.b, 1, "magenta", "CIE 2000");
  EXPECT_NEAR(relative.BMValue, density - TColors::SpectrumToDensity(Paper(), 0, 2), 0.011);
}

// Under another illuminant or observer the film's CIELAB is relative to that
// white: the set point measured under the same conditions is found exactly.
TEST(BestMatch, UsesTheWhiteOfTheInstrumentsIlluminantAndObserver) {
  const struct {
    const char* illuminant;
    const char* observer;
  } conditions[] = {{"D65", "O10"}, {"D50", "O10"}, {"F11", "O2"}, {"A", "O2"}, {"D50", "O2"}};
  for (const auto& c : conditions) {
    SCOPED_TRACE(std::string(c.illuminant) + "/" + c.observer);
    TInstrumentConditions instrument;
    instrument.illuminant = c.illuminant;
    instrument.observer = c.observer;
    const TLAB setPoint =
        TColors::XYZToLAB(TColors::SpectrumToXYZ(Film(1.2), instrument), -2, c.illuminant, c.observer);
    const double density = TColors::SpectrumToDensity(Film(1.2), 0, 2);
    const TBestMatchResult r =
        TColors::BestMatch(Film(1), Paper(), {}, instrument, setPoint.L, setPoint.a, setPoint.b, 0, "magenta", "CIE 2000");
    EXPECT_NEAR(r.BMValue, density, 0.011);
    EXPECT_LT(r.DeltaE, 0.05);
    EXPECT_NEAR(TColors::DensityBM(Film(1), {}, Paper(), setPoint, instrument, "magenta"), density, 0.011);
    EXPECT_LT(TColors::DensityBMDeltaE(Film(1), {}, Paper(), setPoint, instrument, "magenta"), 0.05);
  }
}

TEST(BestMatch, NoSearchWithoutUsableSpectra) {
  TInstrumentConditions instrument;
  auto run = [&](const TRemission& s, const TRemission& p) {
    return TColors::BestMatch(s, p, {}, instrument, 50, 60, -5, 0, "magenta", "CIE 2000");
  };
  for (const auto& r : {run({}, Paper()), run(Film(1), {}), run(TRemission(10, 0.5), Paper()),
                        run(Film(1), TRemission(31, 0))}) {
    EXPECT_EQ(r.BMValue, 0);
    EXPECT_EQ(r.DeltaE, 0);
  }
  json spectrum = {{"type", "spectrum"}, {"values", Film(1)}};
  json paper = {{"type", "spectrum"}, {"values", Paper()}};
  EXPECT_EQ(TonaroDLL_BestMatch("{}", paper.dump(), "", 2, 3, 2, 0, 50, 60, -5, 0), "-1");
  const TLAB setPoint = TColors::XYZToLAB(TColors::SpectrumToXYZ(Film(1.2), instrument), -2);
  EXPECT_EQ(TStr(TonaroDLL_BestMatch(spectrum.dump(), paper.dump(), "", 2, 3, 2, 0, setPoint.L, setPoint.a,
                                     setPoint.b, 0))
                .ToDoubleSafe(-1),
            TColors::DensityBM(Film(1), {}, Paper(), setPoint, instrument, "magenta"));
}

}  // namespace
}  // namespace vel
