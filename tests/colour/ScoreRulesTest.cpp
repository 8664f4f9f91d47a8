// The grading rules of the score sheet: three-tier scores, colour codes,
// totals and tolerance arrays.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "colour/ScoringCalculator.h"

namespace vel {
namespace {

using TResult = TScoringCalculator::TScoringResult;

// Shared, read-only rules for the tests below, which pass them to the static calculator functions.
// Position i in "values" holds the points for meeting position i of the tolerances, so the first
// value is also the most a category can give. The categories differ on purpose: one is disabled,
// one informative, one worth 0 points and one has a single value. Changing a number here shifts
// the expected results of several tests.
const TJson kScoring = TJson::parse(R"({
  "cmyk_deltae": {"enabled": true, "visible": true, "informative": false, "values": [10, 5, 0]},
  "half_dotgain": {"enabled": true, "visible": true, "informative": false, "values": [3, 1, 0]},
  "paper_ab": {"enabled": false, "visible": true, "informative": false, "values": [3, 1, 0]},
  "wdl_k": {"enabled": true, "visible": false, "informative": true, "values": [4, 3, 0]},
  "no_points": {"enabled": true, "values": [0, 0, 0]},
  "short_values": {"enabled": true, "values": [6]},
  "color_codes": [68, 58, 0]
})");

// One row of the grading table: the inputs first, then the expected result. Rows are filled by
// position, so a new member has to go in the same place in every row. The name becomes part of the
// test name, so it must be unique and hold only letters and digits.
struct TScoreCase {
  const char* name;
  const char* category;
  std::vector<double> tolerances;
  double measured;
  double target;
  double scoreTotal;
  double scoreReached;
  int score;
  const char* color;
};

class ScoreValue : public testing::TestWithParam<TScoreCase> {};

TEST_P(ScoreValue, GradesOnThreeTiers) {
  const TScoreCase& c = GetParam();
  // The tolerances come from the row and the points from the rules, so either list can be the
  // shorter one.
  const TResult r = TScoringCalculator::ScoreValue(kScoring, c.category, c.tolerances, c.measured, c.target);
  EXPECT_EQ(r.scoreTotal, c.scoreTotal);
  EXPECT_EQ(r.scoreReached, c.scoreReached);
  EXPECT_EQ(r.score, c.score);
  EXPECT_EQ(r.score_color, c.color);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScoreValue,
    testing::Values(
        TScoreCase{"FirstTier", "cmyk_deltae", {1.5, 3, 5}, 1.4, 0, 10, 10, 100, "success"},
        TScoreCase{"SecondTier", "cmyk_deltae", {1.5, 3, 5}, 2.5, 0, 10, 5, 50, "error"},
        TScoreCase{"ThirdTierIsWorthNothing", "cmyk_deltae", {1.5, 3, 5}, 3.2, 0, 10, 0, 0, "error"},
        TScoreCase{"NoTierMet", "cmyk_deltae", {1.5, 3, 5}, 7, 0, 10, 0, 0, "error"},
        TScoreCase{"BoundIncludedWithZeroTarget", "cmyk_deltae", {1.5, 3, 5}, 1.5, 0, 10, 10, 100, "success"},
        // 0.1 + 0.2 is 0.30000000000000004: equal to the tolerance 0.3.
        TScoreCase{"NearlyEqualCountsAsEqual", "cmyk_deltae", {0.3, 1, 2}, 0.1 + 0.2, 0, 10, 10, 100, "success"},
        TScoreCase{"JustAboveIsNotEqual", "cmyk_deltae", {0.3, 1, 2}, 0.3000001, 0, 10, 5, 50, "error"},
        TScoreCase{"NegativeWithZeroTargetMeetsFirstTier", "cmyk_deltae", {1.5, 3, 5}, -4, 0, 10, 10, 100,
                   "success"},
        TScoreCase{"UpperBoundAroundTarget", "half_dotgain", {2, 4, 6}, 16.0, 14, 3, 3, 100, "success"},
        TScoreCase{"LowerBoundAroundTarget", "half_dotgain", {2, 4, 6}, 12.0, 14, 3, 3, 100, "success"},
        TScoreCase{"BelowTargetSecondTier", "half_dotgain", {2, 4, 6}, 11.9, 14, 3, 1, 33, "error"},
        // Around a target, a value under the target minus the tolerance fails.
        TScoreCase{"FarBelowTarget", "half_dotgain", {2, 4, 6}, 7.9, 14, 3, 0, 0, "error"},
        TScoreCase{"MissingTiersReadAsZero", "cmyk_deltae", {1}, 2, 0, 10, 0, 0, "error"},
        TScoreCase{"MissingValuesReadAsZero", "short_values", {1, 2, 3}, 1.5, 0, 6, 0, 0, "error"},
        TScoreCase{"DisabledCategory", "paper_ab", {1, 2, 3}, 0.5, 0, 0, 0, 0, "error"},
        TScoreCase{"MissingCategory", "spot_deltae", {1, 2, 3}, 0.5, 0, 0, 0, 0, "error"},
        TScoreCase{"InformativeIsStillGraded", "wdl_k", {1, 2, 3}, 0.5, 0, 4, 4, 100, "success"},
        TScoreCase{"NothingToReach", "no_points", {1, 2, 3}, 0.5, 0, 0, 0, 0, "error"}),
    [](const testing::TestParamInfo<TScoreCase>& info) { return std::string(info.param.name); });

// Thresholds are inclusive lower bounds: 58 is still "warn" and 57 is not.
TEST(ScoreColor, ThresholdsOfTheScoringDocument) {
  EXPECT_EQ(TScoringCalculator::ScoreColor(kScoring, 68), "success");
  EXPECT_EQ(TScoringCalculator::ScoreColor(kScoring, 60), "warn");
  EXPECT_EQ(TScoringCalculator::ScoreColor(kScoring, 58), "warn");
  EXPECT_EQ(TScoringCalculator::ScoreColor(kScoring, 57), "error");
}

TEST(ScoreColor, MissingThresholdsAreNeverReached) {
  // Without colour codes even a full score is no success.
  EXPECT_EQ(TScoringCalculator::ScoreColor(TJson::object(), 100), "error");
  // A lone threshold serves as the success bound. With no second one there is no "warn" range, so
  // 80 falls straight to "error".
  EXPECT_EQ(TScoringCalculator::ScoreColor(TJson{{"color_codes", {90}}}, 100), "success");
  EXPECT_EQ(TScoringCalculator::ScoreColor(TJson{{"color_codes", {90}}}, 80), "error");
}

// The total is updated in place, and its percentage comes from the summed points, not from
// averaging scores: 5 of 5 and 0 of 3 give 5 of 8, where averaging 100 and 0 would give 50.
TEST(AddToTotal, SumsPointsAndRecomputesScoreAndColour) {
  TResult total;
  TResult a;
  a.scoreTotal = 5;
  a.scoreReached = 5;
  TResult b;
  b.scoreTotal = 3;
  b.scoreReached = 0;
  TScoringCalculator::AddToTotal(kScoring, a, total);
  EXPECT_EQ(total.score, 100);
  EXPECT_EQ(total.score_color, "success");
  TScoringCalculator::AddToTotal(kScoring, b, total);
  EXPECT_EQ(total.scoreTotal, 8);
  EXPECT_EQ(total.scoreReached, 5);
  EXPECT_EQ(total.score, 62);  // 62.5 rounds half to even
  // 62 lies between the thresholds 58 and 68, so the colour drops from the earlier "success".
  EXPECT_EQ(total.score_color, "warn");
  // A default result adds nothing.
  TScoringCalculator::AddToTotal(kScoring, TResult{}, total);
  EXPECT_EQ(total.score, 62);
}

// Counting depends on the category being present and not informative; the enabled flag plays no
// part. An informative category can therefore be graded, as wdl_k is above, and still stay out of
// a total.
TEST(IsCategoryCounted, InformativeAndMissingCategoriesAreNotCounted) {
  EXPECT_TRUE(TScoringCalculator::IsCategoryCounted(kScoring, "cmyk_deltae"));
  EXPECT_TRUE(TScoringCalculator::IsCategoryCounted(kScoring, "paper_ab"));  // disabled, still adds its 0
  EXPECT_FALSE(TScoringCalculator::IsCategoryCounted(kScoring, "wdl_k"));
  EXPECT_FALSE(TScoringCalculator::IsCategoryCounted(kScoring, "spot_deltae"));
}

TEST(GetTargetArray, ToleranceArraysOfTheInkTargets) {
  const TJson targets = TJson::parse(R"({
    "1": {"deltae": [5, 6]},
    "2": {"deltae": [1, 2, 3, 4]},
    "3": {"deltae": []},
    "4": {"deltae": [2.5]},
    "5": {"deltae": [1, "x"]},
    "6": {"deltae": 3}
  })");
  using V = std::vector<double>;
  // Two tolerances are extended to three by repeating the last, so the third tier is as wide as
  // the second.
  EXPECT_EQ(TScoringCalculator::GetTargetArray(targets, "1", "deltae"), (V{5, 6, 6}));
  EXPECT_EQ(TScoringCalculator::GetTargetArray(targets, "2", "deltae"), (V{1, 2, 3, 4}));
  EXPECT_EQ(TScoringCalculator::GetTargetArray(targets, "3", "deltae"), (V{0, 0, 0}));
  // A single tolerance is not extended. ScoreValue reads the absent tiers as 0, so a value beyond
  // 2.5 gets no wider second chance.
  EXPECT_EQ(TScoringCalculator::GetTargetArray(targets, "4", "deltae"), (V{2.5}));
  // One entry that is not a number discards the whole array, including the valid 1.
  EXPECT_EQ(TScoringCalculator::GetTargetArray(targets, "5", "deltae"), (V{0, 0, 0}));
  EXPECT_EQ(TScoringCalculator::GetTargetArray(targets, "6", "deltae"), (V{0, 0, 0}));
  // An unknown ink, like the null document below, gives three zeros instead of an error, so
  // callers need no check beforehand.
  EXPECT_EQ(TScoringCalculator::GetTargetArray(targets, "7", "deltae"), (V{0, 0, 0}));
  EXPECT_EQ(TScoringCalculator::GetTargetArray(TJson(), "1", "deltae"), (V{0, 0, 0}));
}

}  // namespace
}  // namespace vel
