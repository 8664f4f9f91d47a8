#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <random>

#include "colour/ColorLibrary.h"
#include "colour/Colors.h"
#include "common/Rounding.h"

namespace vel {
namespace {

// Sharma, Wu and Dalal (2005), "The CIEDE2000 color-difference formula:
// implementation notes, supplementary test data, and mathematical
// observations", Table 1: sample 1, sample 2, published difference (4 decimals).
// Cross-checked against Little CMS 2 cmsCIE2000DeltaE.
struct TDe2000Pair {
  TLAB one, two;
  double expected;
};
const TDe2000Pair kSharmaPairs[] = {
    {{50.0000, 2.6772, -79.7751}, {50.0000, 0.0000, -82.7485}, 2.0425},
    {{50.0000, 3.1571, -77.2803}, {50.0000, 0.0000, -82.7485}, 2.8615},
    {{50.0000, 2.8361, -74.0200}, {50.0000, 0.0000, -82.7485}, 3.4412},
    {{50.0000, -1.3802, -84.2814}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -1.1848, -84.8006}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, -0.9009, -85.5211}, {50.0000, 0.0000, -82.7485}, 1.0000},
    {{50.0000, 0.0000, 0.0000}, {50.0000, -1.0000, 2.0000}, 2.3669},
    {{50.0000, -1.0000, 2.0000}, {50.0000, 0.0000, 0.0000}, 2.3669},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0009}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0010}, 7.1792},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0011}, 7.2195},
    {{50.0000, 2.4900, -0.0010}, {50.0000, -2.4900, 0.0012}, 7.2195},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0009, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0010, -2.4900}, 4.8045},
    {{50.0000, -0.0010, 2.4900}, {50.0000, 0.0011, -2.4900}, 4.7461},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 0.0000, -2.5000}, 4.3065},
    {{50.0000, 2.5000, 0.0000}, {73.0000, 25.0000, -18.0000}, 27.1492},
    {{50.0000, 2.5000, 0.0000}, {61.0000, -5.0000, 29.0000}, 22.8977},
    {{50.0000, 2.5000, 0.0000}, {56.0000, -27.0000, -3.0000}, 31.9030},
    {{50.0000, 2.5000, 0.0000}, {58.0000, 24.0000, 15.0000}, 19.4535},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.1736, 0.5854}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2972, 0.0000}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 1.8634, 0.5757}, 1.0000},
    {{50.0000, 2.5000, 0.0000}, {50.0000, 3.2592, 0.3350}, 1.0000},
    {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
    {{63.0109, -31.0961, -5.8663}, {62.8187, -29.7946, -4.0864}, 1.2630},
    {{61.2901, 3.7196, -5.3901}, {61.4292, 2.2480, -4.9620}, 1.8731},
    {{35.0831, -44.1164, 3.7933}, {35.0232, -40.0716, 1.5901}, 1.8645},
    {{22.7233, 20.0904, -46.6940}, {23.0331, 14.9730, -42.5619}, 2.0373},
    {{36.4612, 47.8580, 18.3852}, {36.2715, 50.5065, 21.2231}, 1.4146},
    {{90.8027, -2.0831, 1.4410}, {91.1528, -1.6435, 0.0447}, 1.4441},
    {{90.9257, -0.5406, -0.9208}, {88.6381, -0.8985, -0.7239}, 1.5381},
    {{6.7747, -0.2908, -2.4247}, {5.8714, -0.0985, -2.2286}, 0.6377},
    {{2.0776, 0.0795, -1.1350}, {0.9033, -0.0636, -0.5514}, 0.9082},
};

TEST(DeltaE2000, SharmaWuDalalPairsInBothOrders) {
  int n = 0;
  for (const auto& p : kSharmaPairs) {
    SCOPED_TRACE(testing::Message() << "pair " << ++n);
    // The published values have 4 decimals: a correct result is within half
    // a unit of the last place.
    EXPECT_NEAR(TColors::DeltaE2000(p.one, p.two), p.expected, 0.5e-4 + 1e-9);
    EXPECT_NEAR(TColors::DeltaE2000(p.two, p.one), p.expected, 0.5e-4 + 1e-9);
  }
  EXPECT_EQ(TColors::DeltaE2000({50, 10, -10}, {50, 10, -10}), 0);
}

// The quicker rounded CIEDE2000 answers exactly as the formula rounded, or
// not at all: random pairs far apart, a step apart (as a best-match walk
// compares its films with a set point), near neutral, on opposite hues and
// about hue 0 / 360, to 4, 2 and 0 decimals; and the published pairs.
TEST(DeltaE2000, QuickRoundedAnswersAsTheFormulaRounded) {
  std::mt19937 random(2000);
  std::uniform_real_distribution<double> unit(0, 1);
  auto check = [](const TLAB& m, const TLAB& r) {
    for (int decimals : {4, 2, 0}) {
      const std::optional<double> quick = colorlib::QuickRoundedDeltaE2000(m, r, decimals);
      if (quick) {
        ASSERT_EQ(*quick, RoundHalfEven(colorlib::DeltaE2000(m, r), decimals))
            << m.L << " " << m.a << " " << m.b << " / " << r.L << " " << r.a << " " << r.b << ", " << decimals;
      }
    }
  };
  auto hue = [&](double chroma, double degrees) {
    return TLAB{100 * unit(random), chroma * std::cos(degrees * std::numbers::pi / 180),
                chroma * std::sin(degrees * std::numbers::pi / 180)};
  };
  for (int n = 0; n < 40000; ++n) {
    const TLAB r{100 * unit(random), 256 * (unit(random) - 0.5), 256 * (unit(random) - 0.5)};
    const double near = n % 2 == 0 ? 0.05 : 3;
    const TLAB step{r.L + near * (unit(random) - 0.5), r.a + near * (unit(random) - 0.5),
                    r.b + near * (unit(random) - 0.5)};
    check(TLAB{100 * unit(random), 256 * (unit(random) - 0.5), 256 * (unit(random) - 0.5)}, r);
    check(step, r);
    check(TLAB{r.L, 0.5 * (unit(random) - 0.5), 0.5 * (unit(random) - 0.5)}, r);
    const double h = 360 * unit(random), c = 100 * unit(random);
    check(hue(c, h), hue(100 * unit(random), h + 180 + 4 * (unit(random) - 0.5)));
    check(hue(c, 4 * (unit(random) - 0.5)), hue(100 * unit(random), 4 * (unit(random) - 0.5)));
  }
  for (const auto& p : kSharmaPairs) {
    check(p.one, p.two);
    check(p.two, p.one);
  }
}

// Weighted formulas where the reference sets the weights: measured, reference,
// DE94, CMC(1:2), CMC(1:1). DE94 values computed independently (Python, from
// the CIE 116-1995 formula with kL 1, K1 0.045, K2 0.015); CMC values from
// Little CMS 2 cmsCMCdeltaE with the reference as its first (standard) argument.
struct TWeightedPair {
  TLAB measured, reference;
  double de94, cmc12, cmc11;
};
const TWeightedPair kWeightedPairs[] = {
    {{50, 2.5, 0}, {56, -27, -3}, 17.201408, 14.011742, 17.905088},
    {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.357619, 1.138690, 1.401240},
    {{35, 40, -20}, {37, 35, -25}, 4.661821, 4.679209, 4.719935},
    {{10, 1, 1}, {12, 2, 3}, 2.780841, 4.165489, 4.716715},  // reference L below 16
    {{80, -5, 80}, {78, -2, 75}, 2.660067, 2.285960, 2.709992},
    {{50, 0, -30}, {48, 3, -33}, 3.037775, 3.073304, 3.331456},
};

TEST(WeightedDeltaE, CIE94AndCMCAgainstIndependentValues) {
  for (const auto& p : kWeightedPairs) {
    SCOPED_TRACE(testing::Message() << p.measured.L << " " << p.measured.a << " " << p.measured.b);
    EXPECT_NEAR(TColors::DeltaE94(p.measured, p.reference), p.de94, 1e-6);
    EXPECT_NEAR(TColors::DeltaE_CMC(p.measured, p.reference, 1, 2), p.cmc12, 1e-6);
    EXPECT_NEAR(TColors::DeltaE_CMC(p.measured, p.reference, 1, 1), p.cmc11, 1e-6);
  }
  // By hand: a lightness step is unweighted in DE94; a chroma step of 5 at
  // reference chroma 30 is divided by SC = 1 + 0.045 x 30 = 2.35.
  EXPECT_DOUBLE_EQ(TColors::DeltaE94({52, 0, 0}, {50, 0, 0}), 2);
  EXPECT_NEAR(TColors::DeltaE94({50, 35, 0}, {50, 30, 0}), 5 / 2.35, 1e-12);
}

TEST(WeightedDeltaE, SwappingTheArgumentsChangesDE94AndCMCButNotDE2000) {
  for (const auto& p : kWeightedPairs) {
    SCOPED_TRACE(testing::Message() << p.measured.L << " " << p.measured.a << " " << p.measured.b);
    EXPECT_GT(std::fabs(TColors::DeltaE94(p.reference, p.measured) - p.de94), 1e-3);
    EXPECT_GT(std::fabs(TColors::DeltaE_CMC(p.reference, p.measured, 1, 2) - p.cmc12), 1e-3);
    EXPECT_NEAR(TColors::DeltaE2000(p.reference, p.measured), TColors::DeltaE2000(p.measured, p.reference), 1e-12);
  }
}

TEST(DeltaE, DispatchesByFormulaNameAndFallsBackToDeltaE76) {
  const TLAB m{50, 10, 10}, r{52, 13, 16};
  EXPECT_EQ(TColors::DeltaE76(m, r, -2), 7.0);
  EXPECT_EQ(TColors::DeltaE76({50, 0, 0}, {50, 1, 1}, -3), 1.414);
  EXPECT_EQ(TColors::DeltaE76({50, 0, 0}, {50, 1, 1}, 0), 1);

  const TLAB m2{60.2574, -34.0099, 36.2677}, r2{60.4626, -34.1751, 39.4387};
  const double de76 = 3.18;  // sqrt(0.2052^2 + 0.1652^2 + 3.171^2) = 3.1820
  struct Case {
    const char* formula;
    double expected;  // rounded to 4 decimals
  };
  const Case cases[] = {
      {"CIE 2000", 1.2644},   {"CIE 94", 1.3576},  {"CMC", 1.1387},         // CMC with l 1, c 2
      {"CIE L*a*b*", de76},   {"", de76},          {"cie 2000", de76},      // names are exact
      {"CIE2000", de76},      {"DIN99", de76},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.formula);
    EXPECT_DOUBLE_EQ(TColors::DeltaE(m2, r2, c.formula, -4), c.expected);
  }
  // DeltaE 76 is taken with 2 decimals before the final rounding.
  EXPECT_DOUBLE_EQ(TColors::DeltaE(m2, r2, "CIE L*a*b*", -1), 3.2);
  EXPECT_DOUBLE_EQ(TColors::DeltaE(m2, r2, "CIE 2000", -2), 1.26);
}

TEST(DeltaH, HueDifferenceWithItsZeroTargetRuleAndNegativeRadicand) {
  struct Case {
    double ma, mb, ta, tb, expected;
  };
  const Case cases[] = {
      {3, 4, 0, 5, 3.15},          // target a of exactly 0 counts as 0.01
      {3, 4, 0.0000001, 5, 3.16},  // a tiny target a is taken as it is
      {3, 4, 3, 4, 0},
      {-20, 30, -25, 28, 5.18},
      // Same hue, where rounding leaves a radicand just below 0.
      {0.13, 0.1781, 0.1, 0.137, -1},
      {std::numeric_limits<double>::infinity(), 0, 1, 1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ma << " " << c.mb << " / " << c.ta << " " << c.tb);
    EXPECT_DOUBLE_EQ(TColors::DeltaH(c.ma, c.mb, c.ta, c.tb), c.expected);
  }
}

TEST(DeltaAB, RoundsToOneDecimal) {
  EXPECT_DOUBLE_EQ(TColors::DeltaAB(1, 1, 2, 2), 1.4);
  EXPECT_DOUBLE_EQ(TColors::DeltaAB(0, 0, 3, 4), 5);
  EXPECT_DOUBLE_EQ(TColors::DeltaAB(0, 0, 0.25, 0), 0.2);  // half to even
}

}  // namespace
}  // namespace vel
