/*
 * Turns remission spectra, read from 400 nm upwards in 10 nm steps, into densities and compares
 * the results with figures worked out separately. Small builders supply flat, notched and rising
 * spectra. The tests climb from single filter weights, through the weighted density of one filter,
 * to rounded K, C, M, Y sets and their values relative to paper. The last two tests take the other
 * route, a bell-shaped window centred on the strongest absorption. Numbers proved in the lower
 * steps serve as expectations in the higher ones, so a wrong weight shows up in several tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "colour/Colors.h"
#include "common/Rounding.h"

namespace vel {
namespace {

constexpr int kStatusE = 0, kStatusT = 1;
// The filters feed the process inks in the order K, C, M, Y: visual gives K, red C, green M and
// blue Y.
constexpr int kVisual = 0, kRed = 1, kGreen = 2, kBlue = 3;

TRemission Flat(double value) { return TRemission(31, value); }

// 1 everywhere except a deep notch from 430 to 470 nm (a yellow-like absorption).
TRemission BlueNotch() {
  // Index is (nm - 400) / 10, so 430 to 470 nm are elements 3 to 7.
  TRemission s = Flat(1.0);
  for (int nm = 430; nm <= 470; nm += 10) s[(nm - 400) / 10] = 0.05;
  return s;
}

// Rises from 0.02 at 400 nm to 0.92 at 700 nm. It never touches zero, and as the remission differs
// at each wavelength, the four filters give clearly different densities.
TRemission Ramp() {
  TRemission s;
  for (int i = 0; i < 31; ++i) s.push_back(0.02 + 0.03 * i);
  return s;
}

TEST(StatusDensity, WeightsAreTheLinearIsoProducts) {
  // 10^(P - 5) to 5 decimals, zero outside each filter's range.
  struct Case {
    int status, filter, nm;
    double weight;
  };
  const Case cases[] = {
      {kStatusE, kVisual, 400, 0.00001}, {kStatusT, kVisual, 570, 1.0},   {kStatusE, kRed, 560, 0},
      {kStatusE, kRed, 600, 1.0},        {kStatusT, kRed, 700, 0.0005},     {kStatusE, kGreen, 470, 0},
      {kStatusT, kGreen, 500, 0.2799},   {kStatusE, kGreen, 500, 0.2799},  {kStatusT, kBlue, 460, 1.0},
      {kStatusE, kBlue, 440, 1.0},       {kStatusE, kBlue, 540, 0.00001},  {kStatusT, kBlue, 550, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.status << "/" << c.filter << "/" << c.nm);
    EXPECT_DOUBLE_EQ(TColors::weightingDensity(c.status, c.filter, (c.nm - 400) / 10), c.weight);
  }
  // Status 2 and index 31 (710 nm) lie one past the valid ranges; both must read as weight 0.
  EXPECT_EQ(TColors::weightingDensity(2, 0, 0), 0);
  EXPECT_EQ(TColors::weightingDensity(0, 0, 31), 0);
}

// The red filter has no weight where the notch lies, so it sees a remission of 1 and density 0.
// For blue under status T the weighted mean is about 0.42, and -log10(0.42) is about 0.377.
TEST(StatusDensity, HandComputedSums) {
  // Expected: -log10(sum w x r / sum w) computed separately from the
  // logarithmic ISO products.
  struct Case {
    const char* name;
    TRemission spectrum;
    int status, filter;
    double density;
  };
  const Case cases[] = {
      {"notch T blue", BlueNotch(), kStatusT, kBlue, 0.37685198655237945},
      {"notch E blue", BlueNotch(), kStatusE, kBlue, 0.550065383309779},
      {"notch visual", BlueNotch(), kStatusE, kVisual, 0.0032117713129205527},
      {"notch red", BlueNotch(), kStatusT, kRed, 0},
      {"ramp visual", Ramp(), kStatusT, kVisual, 0.2705126078136912},
      {"ramp red", Ramp(), kStatusE, kRed, 0.18659772087696078},
      {"ramp green", Ramp(), kStatusT, kGreen, 0.3774836257210648},
      {"ramp T blue", Ramp(), kStatusT, kBlue, 0.6967056798385096},
      {"ramp E blue", Ramp(), kStatusE, kBlue, 0.8284725268745401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(TColors::SpectrumToDensity(c.spectrum, c.status, c.filter), c.density, 1e-12);
  }
}

TEST(StatusDensity, FailuresGiveZero) {
  // With a flat spectrum the weights cancel: -log10(0.1 x sum w / sum w) is 1 for both statuses
  // and all four filters.
  for (int status : {0, 1})
    for (int filter : {0, 1, 2, 3}) EXPECT_NEAR(TColors::SpectrumToDensity(Flat(0.1), status, filter), 1.0, 1e-12);

  // Blue of status T has no weight from 550 nm on, so zeros up to 540 nm (index 14) make the
  // weighted sum 0. Its logarithm would be infinite; 0 is expected instead.
  TRemission noBlue = Flat(0.5);
  for (int i = 0; i <= 14; ++i) noBlue[i] = 0;  // 400..540 nm
  EXPECT_EQ(TColors::SpectrumToDensity(noBlue, kStatusT, kBlue), 0);

  // A negative sum has no logarithm, and one NaN at 600 nm spoils the whole sum; both must end as
  // 0 and not as NaN.
  TRemission negative = Flat(-0.2);
  TRemission broken = Flat(0.5);
  broken[20] = NAN;
  // Three values are accepted: both sums then run over the covered wavelengths alone, so blue
  // still gives exactly 1. Red would be 0 / 0 there and gives 0.
  TRemission onlyBlueEnd(3, 0.1);  // 400..420 nm: no red weights at all
  EXPECT_EQ(TColors::SpectrumToDensity(negative, kStatusE, kVisual), 0);
  EXPECT_EQ(TColors::SpectrumToDensity(broken, kStatusE, kVisual), 0);
  EXPECT_EQ(TColors::SpectrumToDensity(onlyBlueEnd, kStatusE, kRed), 0);
  EXPECT_NEAR(TColors::SpectrumToDensity(onlyBlueEnd, kStatusE, kBlue), 1.0, 1e-12);
  EXPECT_EQ(TColors::SpectrumToDensity({}, kStatusE, kVisual), 0);
  EXPECT_EQ(TColors::SpectrumToDensity(Flat(0.1), 2, kVisual), 0);
  EXPECT_EQ(TColors::SpectrumToDensity(Flat(0.1), kStatusE, 4), 0);
}

// The filter name is compared exactly. "ISO_T" and "StatusT" select status T, while "iso_t" and an
// empty name end at status E. Yellow tells them apart: 0.3769 rounds to 0.38 and 0.5501 to 0.55.
TEST(StatusDensity, CMYKDensityFollowsTheDensityFilter) {
  TInstrumentConditions instrument;
  struct Case {
    const char* filter;
    double yellow;
  };
  const Case cases[] = {{"ISO_T", 0.38}, {"StatusT", 0.38}, {"ISO_E", 0.55}, {"iso_t", 0.55}, {"", 0.55}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter);
    instrument.density_filter = c.filter;
    TCMYK d = TColors::SpectrumToCMYKDensity(BlueNotch(), instrument);
    EXPECT_DOUBLE_EQ(d.Y, c.yellow);
    // The notch barely reaches the visual filter: 0.0032 rounds to 0.
    EXPECT_DOUBLE_EQ(d.K, 0);
    EXPECT_DOUBLE_EQ(d.C, 0);
  }
  instrument.density_filter = "ISO_T";
  TRemission shortRamp = Ramp();
  shortRamp.resize(15);  // 400..540 nm
  TCMYK partial = TColors::SpectrumToCMYKDensity(shortRamp, instrument);
  EXPECT_DOUBLE_EQ(partial.Y, RoundHalfEven(TColors::SpectrumToDensity(shortRamp, kStatusT, kBlue), 2));
  EXPECT_DOUBLE_EQ(partial.C, 0);  // no red weight below 570 nm
  EXPECT_GT(partial.K, 0);
  TCMYK ramp = TColors::SpectrumToCMYKDensity(Ramp(), instrument);
  EXPECT_DOUBLE_EQ(ramp.K, 0.27);
  EXPECT_DOUBLE_EQ(ramp.C, 0.19);
  EXPECT_DOUBLE_EQ(ramp.M, 0.38);
  EXPECT_DOUBLE_EQ(ramp.Y, 0.7);
}

// One instrument object is changed step by step and never reset, so each block also runs under the
// settings of the blocks before it. Moving a block changes what the later ones check.
TEST(StatusDensity, InstrumentPathsRelativeToPaper) {
  TInstrumentConditions instrument;
  instrument.density_filter = "ISO_T";
  instrument.white_paper_remission = Flat(0.9);
  TRemission sample = Ramp();
  const double paperDensity = -std::log10(0.9);  // 0.0458, rounds to 0.05

  TCMYK absolute = TColors::SpectrumToCMYKDensity(sample, instrument);
  TCMYK debug = TColors::SpectrumToCMYKDensityXRiteDebug(sample, instrument);
  // The debug path subtracts the unrounded paper density and rounds once: 0.2705 - 0.0458 = 0.2248
  // gives 0.22.
  EXPECT_NEAR(debug.K, RoundHalfEven(0.2705126078136912 - paperDensity, 2), 1e-12);
  EXPECT_NEAR(debug.Y, RoundHalfEven(0.6967056798385096 - paperDensity, 2), 1e-12);

  TCMYK xrite = TColors::SpectrumToCMYKDensityXRite(sample, instrument);
  EXPECT_DOUBLE_EQ(xrite.K, debug.K);
  // C, M and Y are differences of two rounded densities, for cyan 0.19 - 0.05 = 0.14. K follows
  // the debug path.
  EXPECT_DOUBLE_EQ(xrite.C, absolute.C - 0.05);
  EXPECT_DOUBLE_EQ(xrite.M, absolute.M - 0.05);
  EXPECT_DOUBLE_EQ(xrite.Y, absolute.Y - 0.05);

  // The measurement condition selects nothing different.
  for (const char* mode : {"M1", "M2", "M3"}) {
    instrument.scan_mode = mode;
    EXPECT_DOUBLE_EQ(TColors::SpectrumToCMYKDensityXRiteDebug(sample, instrument).K, debug.K);
  }
  instrument.density_polarization_filter = true;
  EXPECT_DOUBLE_EQ(TColors::SpectrumToCMYKDensityXRite(sample, instrument).K, xrite.K);

  // Stored paper densities K, C, M, Y replace the paper's spectrum for C, M, Y.
  instrument.white_paper_kcmy = {0.2, 0.1, 0.02, 0.03};
  // The ramp now gives C 0.19 - 0.1 = 0.09, M 0.38 - 0.02 = 0.36 and Y 0.7 - 0.03 = 0.67.
  TCMYK stored = TColors::SpectrumToCMYKDensityXRite(sample, instrument);
  EXPECT_DOUBLE_EQ(stored.C, absolute.C - 0.1);
  EXPECT_DOUBLE_EQ(stored.M, absolute.M - 0.02);
  EXPECT_DOUBLE_EQ(stored.Y, absolute.Y - 0.03);

  // A sample lighter than the paper takes the paper's black.
  TCMYK lighter = TColors::SpectrumToCMYKDensityXRite(Flat(0.95), instrument);
  // Density 0.0223 is below the paper's 0.0458. K is then the stored 0.2 itself, not a difference
  // that would be negative.
  EXPECT_DOUBLE_EQ(lighter.K, 0.2);

  // Against absolute white nothing is subtracted.
  instrument.density_white_reference = "Absolute";
  TCMYK plain = TColors::SpectrumToCMYKDensityXRite(sample, instrument);
  TCMYK plainDebug = TColors::SpectrumToCMYKDensityXRiteDebug(sample, instrument);
  // The stored paper densities are still set here, so the white reference has to override them.
  EXPECT_DOUBLE_EQ(plain.C, absolute.C);
  EXPECT_DOUBLE_EQ(plain.K, absolute.K);
  EXPECT_DOUBLE_EQ(plainDebug.Y, absolute.Y);
}

TEST(SpectralDensity, WindowAroundTheAbsorptionPeak) {
  EXPECT_DOUBLE_EQ(TColors::SpectrumToSpectralDensity(Flat(0.1)), 1.0);

  // A single zero reads as 0.0001 (density 4) and dominates a spectrum of 1s:
  // at 550 nm the whole window lies inside, so the density is 4 / sum of g.
  TRemission dip = Flat(1.0);
  dip[15] = 0;
  // The window spans ten steps, 100 nm, to each side with centre weight 1. The sum is 6.6987, so
  // the dip reads 4 / 6.6987 = 0.597, rounded to 0.6.
  const double windowSum = 1 + 2 * (0.93239 + 0.75578 + 0.53259 + 0.32628 + 0.17377 + 0.08046 + 0.03239 + 0.01133 +
                                    0.00345 + 0.00091);
  EXPECT_DOUBLE_EQ(TColors::SpectrumToSpectralDensity(dip), std::nearbyint(400 / windowSum) / 100);

  // At 400 nm only the half inside 400..700 nm counts, renormalised.
  TRemission edge = Flat(1.0);
  edge[0] = 0;
  // Adding 1 before halving keeps the centre weight whole: (6.6987 + 1) / 2 = 3.849, and 4 / 3.849
  // rounds to 1.04.
  const double halfSum = (windowSum + 1) / 2;
  EXPECT_DOUBLE_EQ(TColors::SpectrumToSpectralDensity(edge), std::nearbyint(400 / halfSum) / 100);

  // Two equal peaks: the first one is the centre.
  TRemission twoDips = Flat(1.0);
  twoDips[0] = 0;
  twoDips[30] = 0;
  // Centred on 400 nm the window ends at 500 nm, so the second zero at 700 nm adds nothing.
  EXPECT_DOUBLE_EQ(TColors::SpectrumToSpectralDensity(twoDips), TColors::SpectrumToSpectralDensity(edge));
}

TEST(SpectralDensity, MissingRemission) {
  for (size_t n : {0u, 30u}) {
    try {
      TColors::SpectrumToSpectralDensity(TRemission(n, 0.5));
      // Reached when the call returns normally; it records the failure and lets the loop go on to
      // the next length.
      ADD_FAILURE() << "no exception for " << n << " values";
    } catch (const EMissingRemission& e) {
      EXPECT_STREQ(e.what(), "Missing remission");
    }
  }
  // A NaN in a spectrum of full length is not a missing remission: the result is 0 and nothing is
  // thrown.
  TRemission broken = Flat(0.5);
  broken[3] = NAN;
  EXPECT_EQ(TColors::SpectrumToSpectralDensity(broken), 0);
}

}  // namespace
}  // namespace vel
