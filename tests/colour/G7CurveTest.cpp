/*
 * Checks the G7 density curve, which gives the density above paper for tints from 0 to 100 % in
 * steps of 5. Full curves are compared with reference values, then general properties are tried
 * over several paper and solid pairs. The single-point function behind a tint works in
 * thousandths, and its result is matched with the middle of the curve. Conversions to thousandths
 * and from lightness to density close the set.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "colour/Colors.h"
#include "colour/G7Curve.h"

namespace vel {
namespace {

std::vector<double> Values(const nlohmann::ordered_json& curve) {
  std::vector<double> v;
  for (const auto& e : curve) v.push_back(e.get<double>());
  return v;
}

TEST(G7NPDC, ReferenceCurves) {
  // Reference values from a separate evaluation of the G7 formula.
  struct Case {
    TNDPC channel;
    double paper, solid;
    std::vector<double> expected;  // tints 0, 5, ..., 100 %
  };
  const Case cases[] = {
      // 10 % is 85 per mille and 20 % 175: decimal halves go to even.
      {TNDPC::ndpcK, 0.1, 1.7, {0,    0.04, 0.08, 0.13, 0.18, 0.22, 0.27, 0.32, 0.38, 0.43, 0.49,
                                0.56, 0.63, 0.7,  0.79, 0.88, 0.99, 1.11, 1.25, 1.41, 1.6}},
      {TNDPC::ndpcCMY, 0.07, 1.45, {0,    0.05, 0.1,  0.15, 0.2,  0.25, 0.3,  0.36, 0.42, 0.48, 0.54,
                                    0.6,  0.67, 0.75, 0.83, 0.91, 1.0,  1.09, 1.19, 1.29, 1.38}},
  };
  for (const auto& c : cases) {
    nlohmann::ordered_json curve = TColors::G7NPDC(c.channel, c.paper, c.solid);
    ASSERT_EQ(curve.size(), 21u);
    // Paper itself is stored as the JSON integer 0, which is written out as 0 and not 0.0.
    EXPECT_TRUE(curve[0].is_number_integer());
    EXPECT_EQ(Values(curve), c.expected);
  }
}

TEST(G7NPDC, CurveInvariants) {
  const std::pair<double, double> paperAndSolid[] = {{0.1, 1.7}, {0, 1.0}, {0.12, 2.2}, {0.05, 0.6}, {0.2, 1.55}};
  for (TNDPC channel : {TNDPC::ndpcK, TNDPC::ndpcCMY})
    for (auto [paper, solid] : paperAndSolid) {
      SCOPED_TRACE(testing::Message() << static_cast<int>(channel) << " " << paper << " " << solid);
      std::vector<double> v = Values(TColors::G7NPDC(channel, paper, solid));
      EXPECT_EQ(v.front(), 0);
      // The curve ends at solid minus paper, for example 1.55 - 0.2 = 1.35.
      EXPECT_DOUBLE_EQ(v.back(), std::nearbyint(100 * (solid - paper)) / 100);
      for (size_t j = 1; j < v.size(); ++j) {
        EXPECT_TRUE(std::isfinite(v[j]));
        // Rounding to two decimals can make neighbours equal, so a strict rise is asked only
        // between the two ends.
        EXPECT_GE(v[j], v[j - 1]) << "tint " << 5 * j;
      }
      EXPECT_GT(v[20], v[0]);
    }
}

TEST(G7NPDC, PaperEqualToSolidIsFlat) {
  std::vector<double> v = Values(TColors::G7NPDC(TNDPC::ndpcK, 0.8, 0.8));
  // Paper and solid leave no range here; each tint must give 0, not NaN.
  for (double d : v) EXPECT_EQ(d, 0);
}

TEST(G7NPDC, PointDensity) {
  // The curve's middle element is the point at 50 %.
  TNPDCPoint point{TNDPC::ndpcK, 500, 1700, 100};
  // Tint 500 is 50 %, solid 1700 is density 1.7 and paper 100 is 0.1. The result 493 means 0.493,
  // which the curve shows as 0.49.
  EXPECT_EQ(NPDCPointDensity(point), 493);
  EXPECT_DOUBLE_EQ(TColors::G7NPDC(TNDPC::ndpcK, 0.1, 1.7)[10].get<double>(), 0.49);
  point.Tint = 0;
  EXPECT_EQ(NPDCPointDensity(point), 0);
  point.Channel = static_cast<TNDPC>(5);  // any channel above 0 is the three-colour grey
  point.Tint = 500;
  TNPDCPoint grey{TNDPC::ndpcCMY, 500, 1700, 100};
  EXPECT_EQ(NPDCPointDensity(point), NPDCPointDensity(grey));
  EXPECT_EQ(NPDCPointDensity(grey), 547);

  EXPECT_EQ(DensityToMilli(1.7005), 1700);  // 1700.5: halves to even
  EXPECT_EQ(DensityToMilli(0.0625), 62);
  // NaN becomes 0, and a value too large for 32 bits stops at the largest integer.
  EXPECT_EQ(DensityToMilli(NAN), 0);
  EXPECT_EQ(DensityToMilli(1e12), INT32_MAX);
}

TEST(LStarToVisualDensity, Cases) {
  const std::pair<double, double> cases[] = {
      {100, 0}, {0, 0}, {-20, 0}, {50, 0.73}, {16, 1.68}, {95, 0.06}, {8, 2.05}};
  // For L 50 the luminance is (66 / 116)^3 = 0.184, and -log10 of it rounds to 0.73. Lightness 0
  // and below gives 0, where the logarithm would have no finite value.
  for (auto [L, density] : cases) EXPECT_DOUBLE_EQ(LStarToVisualDensity(L), density) << L;
}

}  // namespace
}  // namespace vel
