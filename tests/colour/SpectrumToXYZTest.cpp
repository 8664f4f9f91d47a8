/*
 * Checks how a reflectance spectrum becomes XYZ and then Lab, comparing the results with entries
 * of the embedded CIE tables, published white points and sums taken directly at 5 nm. The spectra
 * hold 31 values and are folded with illuminant and observer weights, scaled so that a reflectance
 * of 1.0 gives Y = 100. The tables come first, because the later expectations rest on them. Lab is
 * neutral for a white only if the illuminant and observer used for the XYZ are passed on to the
 * Lab step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "colour/CieTables.h"
#include "colour/Colors.h"
#include "common/EmbeddedResources.h"

namespace vel {
namespace {

// The order must follow the cie illuminant indices: the white test uses one index both for the
// name here and for cie::PublishedWhite.
const char* const kIlluminants[] = {"A", "D65", "C", "D50", "D55", "D75", "F2", "F7", "F11"};
const char* const kObservers[] = {"O2", "O10"};

TEST(CieTables, CheckValuesOfTheEmbeddedTables) {
  struct Case {
    int illuminant;
    double at400, at405;
  };
  const Case cases[] = {{cie::ilA, 14.708, 16.148}, {cie::ilD65, 82.7549, 87.1204}, {cie::ilC, 63.3, 71.81},
                        {cie::ilD50, 49.308, 52.91}, {cie::ilF2, 3.44, 15.69},       {cie::ilF11, 1.29, 12.68}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(cie::IlluminantWeight(c.illuminant, 0), c.at400);
    EXPECT_DOUBLE_EQ(cie::IlluminantWeight(c.illuminant, 1), c.at405);
  }
  // Gives index 31, as the tables start at 400 nm and step by 5. Function 1 peaks here with
  // exactly 1.0 for the 2 degree observer.
  const int at555 = (555 - 400) / 5;
  EXPECT_DOUBLE_EQ(cie::ObserverWeight(2, 1, at555), 1.0);
  EXPECT_DOUBLE_EQ(cie::ObserverWeight(10, 1, at555), 0.99911);
}

TEST(SpectrumToXYZ, PerfectReflectorUnderEveryIlluminantAndObserver) {
  const TRemission white(31, 1.0);
  auto whites = std::string(*FindEmbeddedResource("cie/whitepoints.csv"));
  for (int il = 0; il < cie::kIlluminantCount; ++il)
    for (const char* observer : kObservers) {
      SCOPED_TRACE(std::string(kIlluminants[il]) + " " + observer);
      TXYZ xyz = TColors::SpectrumToXYZ(white, kIlluminants[il], observer);
      const TXYZ& published = cie::PublishedWhite(il, std::string(observer) == "O10" ? 10 : 2);
      // Y is exact through the scaling, while X and Z depend on the table sums and so get a
      // tolerance.
      EXPECT_DOUBLE_EQ(xyz.Y, 100);
      EXPECT_NEAR(xyz.X, published.X, 0.3);
      EXPECT_NEAR(xyz.Z, published.Z, 0.3);
      TLAB lab = TColors::XYZToLAB(xyz, -4, kIlluminants[il], observer);
      EXPECT_DOUBLE_EQ(lab.L, 100);
      EXPECT_LT(std::fabs(lab.a), 0.3);
      EXPECT_LT(std::fabs(lab.b), 0.3);
    }
  // The published whites the test compares with are those of the CSV file.
  EXPECT_NE(whites.find("D65,10,94.811,100,107.304"), std::string::npos);
  EXPECT_DOUBLE_EQ(cie::PublishedWhite(cie::ilD65, 10).X, 94.811);
}

TEST(SpectrumToXYZ, WhiteUnderD65IsNotBlueAnyMore) {
  const TRemission white(31, 1.0);
  TXYZ xyz = TColors::SpectrumToXYZ(white, "D65", "O2");
  // Relative to the D50 white a D65 white would read b = -19.
  EXPECT_LT(TColors::XYZToLAB(xyz, -2).b, -19);
  EXPECT_NEAR(TColors::XYZToLAB(xyz, -2, "D65", "O2").b, 0, 0.3);
  // D50 with the 2 degree observer keeps the white 96.43 / 100 / 82.52.
  TXYZ sample{40.1234, 30.5, 20.75};
  // Observer texts that do not name the 10 degree observer act as the 2 degree one, even
  // "anything".
  for (const char* observer : {"O2", "2", "anything"}) {
    TLAB a = TColors::XYZToLAB(sample, -4), b = TColors::XYZToLAB(sample, -4, "D50", observer);
    EXPECT_DOUBLE_EQ(a.a, b.a);
    EXPECT_DOUBLE_EQ(a.b, b.b);
  }
}

TEST(SpectrumToXYZ, LinearRampMatchesTheFiveNanometreIntegral) {
  // A spectrum linear in wavelength is the same at 5 nm whether sampled or
  // interpolated, so the reference sums were taken directly at 5 nm.
  TRemission ramp;
  for (int i = 0; i < 31; ++i) ramp.push_back(0.02 + 0.03 * i);
  struct Case {
    const char* illuminant;
    const char* observer;
    TXYZ expected;
  };
  const Case cases[] = {{"D50", "O2", {52.8313, 50.1055, 15.9267}},
                        {"D65", "10_Degree", {48.317, 47.3216, 19.0394}},
                        {"D65", "2", {49.3781, 49.0183, 20.3487}},
                        {"X99", "O2", {49.3781, 49.0183, 20.3487}},  // unknown illuminant: D65
                        {"d50", "10", {48.317, 47.3216, 19.0394}}};  // case-sensitive: "d50" is unknown
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.illuminant) + " " + c.observer);
    TXYZ xyz = TColors::SpectrumToXYZ(ramp, c.illuminant, c.observer);
    // The references have four decimals, so one unit in the last place is allowed.
    EXPECT_NEAR(xyz.X, c.expected.X, 0.00011);
    EXPECT_NEAR(xyz.Y, c.expected.Y, 0.00011);
    EXPECT_NEAR(xyz.Z, c.expected.Z, 0.00011);
  }
}

TEST(SpectrumToXYZ, IncompleteSpectrumGivesZeros) {
  // One value too many is refused just like one too few.
  for (size_t n : {0u, 30u, 32u}) {
    TXYZ xyz = TColors::SpectrumToXYZ(TRemission(n, 0.5), "D50", "O2");
    EXPECT_EQ(xyz.X + xyz.Y + xyz.Z, 0) << n;
  }
  TInstrumentConditions instrument;
  instrument.illuminant = "D65";
  instrument.observer = "O10";
  TXYZ viaInstrument = TColors::SpectrumToXYZ(TRemission(31, 0.5), instrument);
  EXPECT_DOUBLE_EQ(viaInstrument.X, TColors::SpectrumToXYZ(TRemission(31, 0.5), "D65", "O10").X);
  // Half the reflectance gives half of the white's Y of 100.
  EXPECT_DOUBLE_EQ(viaInstrument.Y, 50);
}

}  // namespace
}  // namespace vel
