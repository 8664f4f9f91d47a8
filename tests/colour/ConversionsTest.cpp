/*
 * Checks the choice of a leading density channel and the conversions between CIELAB, LCh, XYZ, RGB
 * and CMYK in TColors. Expected values come from hand calculation, known white points or the
 * formula repeated in the test. The cases lean on the edges: ties, hue wrap, values near black,
 * broken components, clipping and rounding of halves.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "colour/Colors.h"
#include "common/Rounding.h"

namespace vel {
namespace {

// K wins a tie with the other channels, and C comes before M: with C, M and K all at 1.4 the
// answer is "K", with only C and M at 1.5 it is "C".
TEST(DensityChoices, MaxDensityKeepsTheEarlierLetterOnTies) {
  struct Case {
    TCMYK cmyk;
    const char* expected;
  };
  const Case cases[] = {
      {{1.4, 1.4, 1.0, 1.4}, "K"}, {{1.5, 1.5, 1.0, 1.0}, "C"}, {{0.1, 1.2, 1.3, 0.2}, "Y"},
      {{0, 0, 0, 0}, "K"},         {{-1, -1, -1, -2}, "C"},
  };
  for (const auto& c : cases) EXPECT_EQ(TColors::MaxDensity(c.cmyk), c.expected);
}

// Ties go the other way than in MaxDensity: C, M and K at 1.4 give "C" here. Without a density
// above 0 there is no channel, and the value is 0.
TEST(DensityChoices, DominantDensity) {
  struct Case {
    TCMYK cmyk;
    double value;
    const char* channel;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 0, ""},          {{-0.2, -0.1, 0, -1}, 0, ""},      {{1.4, 1.4, 1.0, 1.4}, 1.4, "C"},
      {{0.1, 1.2, 1.3, 0.2}, 1.3, "Y"}, {{0, 0, 0, 0.05}, 0.05, "K"},     {{-1, 0.5, 0, 0}, 0.5, "M"},
  };
  for (const auto& c : cases) {
    TDominantDensity d = TColors::DominantDensity(c.cmyk);
    EXPECT_DOUBLE_EQ(d.Value, c.value);
    EXPECT_EQ(d.Channel, c.channel);
  }
  TCMYK cmyk{1, 2, 3, 4};
  EXPECT_EQ(TColors::SpectralDensityFromChannel(cmyk, "M"), 2);
  // A letter that names no channel answers the K density.
  EXPECT_EQ(TColors::SpectralDensityFromChannel(cmyk, "x"), 4);
}

// Chroma and hue are rounded to two decimals. For a 1.005 and b 0.001 the chroma is 1.0050005,
// just above the half, so it becomes 1.01; the hue of 0.057 degrees becomes 0.06.
TEST(Conversions, LABToLChHueAngles) {
  struct Case {
    double a, b, C, h;
  };
  const Case cases[] = {
      {0, -10, 10, 270},       {10, 0, 10, 0},     {0, 0, 0, 0},          {-10, 0, 10, 180},
      {3, 4, 5, 53.13},        {0, 10, 10, 90},    {10, -0.00001, 10, 0},  // 359.99999 rounds to 360, which is 0
      {1.005, 0.001, 1.01, 0.06},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
    TLCH lch = TColors::LABToLCh({50, c.a, c.b});
    EXPECT_DOUBLE_EQ(lch.L, 50);
    EXPECT_NEAR(lch.C, c.C, 1e-12);
    EXPECT_NEAR(lch.h, c.h, 1e-12);
    EXPECT_GE(lch.h, 0);
    // The upper bound is strict: a hue that rounds up to 360 must come back as 0.
    EXPECT_LT(lch.h, 360);
  }
}

TEST(Conversions, LChToLABRoundTrip) {
  TLAB lab = TColors::LChToLAB({60, 30, 135});
  EXPECT_DOUBLE_EQ(lab.L, 60);
  // 30 x cos 135 degrees is -21.2132, rounded to two decimals.
  EXPECT_DOUBLE_EQ(lab.a, -21.21);
  EXPECT_DOUBLE_EQ(lab.b, 21.21);
  TLCH back = TColors::LABToLCh(lab);
  // a and b were already rounded, so the way back is only close to the start: 21.21 x 1.41421 is
  // 29.9955.
  EXPECT_NEAR(back.C, 30, 0.01);
  EXPECT_NEAR(back.h, 135, 0.01);
}

TEST(Conversions, LABToXYZUsesTheD65White) {
  TXYZ white = TColors::LABToXYZ({100, 0, 0});
  EXPECT_NEAR(white.X, 95.047, 1e-9);
  EXPECT_NEAR(white.Y, 100, 1e-9);
  EXPECT_NEAR(white.Z, 108.883, 1e-9);
  // Near black the linear segment applies: L 5 gives Y = (5/116) / 7.787 x 100.
  EXPECT_NEAR(TColors::LABToXYZ({5, 0, 0}).Y, 100 * (5.0 / 116) / 7.787, 1e-9);
}

TEST(Conversions, XYZToLABWithTheFixedD50White) {
  TLAB white = TColors::XYZToLAB({96.43, 100, 82.52}, -2);
  EXPECT_DOUBLE_EQ(white.L, 100);
  EXPECT_DOUBLE_EQ(white.a, 0);
  EXPECT_DOUBLE_EQ(white.b, 0);
  // Middle grey; the cube root without the linear segment near black.
  TLAB grey = TColors::XYZToLAB({18.42 * 0.9643, 18.42, 18.42 * 0.8252}, -4);
  // X, Y and Z are the same share of the white, 0.1842, so a and b vanish and L depends on that
  // one cube root. The tolerance is half a unit of the fourth decimal.
  EXPECT_NEAR(grey.L, 116 * std::cbrt(0.1842) - 16, 0.00005);
  EXPECT_NEAR(grey.a, 0, 0.00005);
  TLAB dark = TColors::XYZToLAB({0.1, 0.1, 0.1}, -2);
  // The cube root of 0.001 is 0.1, so L is 11.6 - 16 = -4.4. A negative L is kept, not raised to
  // 0.
  EXPECT_DOUBLE_EQ(dark.L, RoundHalfEven(116 * std::cbrt(0.001) - 16, 2));
}

// The digit is a power of ten: -2 rounds to hundredths, -4 to ten-thousandths and 1 to tens, which
// takes an L of about 53 to 50.
TEST(Conversions, XYZToLABRoundingDigit) {
  TXYZ xyz{41.24, 21.26, 1.93};
  TLAB two = TColors::XYZToLAB(xyz, -2), four = TColors::XYZToLAB(xyz, -4);
  EXPECT_NEAR(two.L, four.L, 0.005);
  // A value rounded to hundredths is whole once multiplied by 100, so rounding it again must
  // change nothing.
  EXPECT_DOUBLE_EQ(two.L * 100, std::nearbyint(two.L * 100));
  EXPECT_DOUBLE_EQ(four.b * 1e4, std::nearbyint(four.b * 1e4));
  EXPECT_DOUBLE_EQ(TColors::XYZToLAB(xyz, 1).L, 50);  // to tens
}

// Only X is broken in these cases, so L must still follow from Y = 50, and a must equal the one
// for X = 0.
TEST(Conversions, XYZToLABOfNegativeOrBrokenComponentsIsTheValueForZero) {
  const TXYZ bad[] = {{-1, 50, 40}, {NAN, 50, 40}, {INFINITY, 50, 40}};
  TLAB zero = TColors::XYZToLAB({0, 50, 40}, -2);
  for (const auto& xyz : bad) {
    TLAB lab = TColors::XYZToLAB(xyz, -2);
    EXPECT_TRUE(std::isfinite(lab.a));
    EXPECT_DOUBLE_EQ(lab.a, zero.a);
    EXPECT_DOUBLE_EQ(lab.L, zero.L);
  }
  TLAB allNegative = TColors::XYZToLAB({-1, -1, -1}, -2, "D65", "O10");
  // With each component counted as 0 the cube roots are 0, which leaves 116 x 0 - 16 for L and no
  // difference for a.
  EXPECT_DOUBLE_EQ(allNegative.L, -16);
  EXPECT_DOUBLE_EQ(allNegative.a, 0);
}

// XYZ is on the scale where white has Y = 100. Results outside 0 to 255 are clipped per channel,
// so the other channels keep their values.
TEST(Conversions, XYZToRGB) {
  struct Case {
    TXYZ xyz;
    TRGB rgb;
  };
  const Case cases[] = {
      {{95.047, 100, 108.883}, {255, 255, 255}},
      {{0, 0, 0}, {0, 0, 0}},
      {{41.24, 21.26, 1.93}, {255, 0, 0}},         // sRGB red primary
      {{20.5169, 21.5861, 23.5035}, {128, 128, 128}},  // sRGB grey 128
      {{200, 200, 200}, {255, 255, 255}},          // clipped above
      {{0, 50, 0}, {0, 248, 0}},                   // negative red and blue clipped at 0
  };
  for (const auto& c : cases) {
    TRGB rgb = TColors::XYZToRGB(c.xyz);
    EXPECT_EQ(rgb.R, c.rgb.R);
    EXPECT_EQ(rgb.G, c.rgb.G);
    EXPECT_EQ(rgb.B, c.rgb.B);
  }
}

TEST(Conversions, CMYKToRGB) {
  struct Case {
    TCMYK cmyk;
    double target;
    TRGB rgb;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, 1.5, {255, 255, 255}},
      {{1.5, 0, 0, 0}, 1.5, {0, 255, 255}},
      {{0.75, 0, 3, 0}, 1.5, {128, 255, 0}},  // 127.5 goes to even 128; coverage capped at 1
      {{0, 0, 0, 0.5}, 0, {128, 128, 128}},  // target 0 counts as 1
      {{-0.5, 0, 0, 0}, 1, {255, 255, 255}},  // a negative density is no coverage beyond white
  };
  for (const auto& c : cases) {
    TRGB rgb = TColors::CMYKToRGB(c.cmyk, c.target);
    EXPECT_EQ(rgb.R, c.rgb.R);
    EXPECT_EQ(rgb.G, c.rgb.G);
    EXPECT_EQ(rgb.B, c.rgb.B);
  }
  // -3 is -4 lessened by 25 percent.
  EXPECT_DOUBLE_EQ(TColors::AdjustABForGrayBalance(-4, 25), -3);
}

}  // namespace
}  // namespace vel
