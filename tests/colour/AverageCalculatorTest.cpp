/*
 * Checks the averages, root mean squares and extremes that TAverageCalculator gives per key and
 * over all keys. Values are added first and then queried, with answers worked out by hand. Unknown
 * keys and a calculator without values must answer 0.
 */
#include <gtest/gtest.h>

#include "colour/AverageCalculator.h"

namespace vel {
namespace {

TEST(AverageCalculator, AveragesAndRootMeanSquaresPerKey) {
  TAverageCalculator calc;
  EXPECT_FALSE(calc.HasValues());
  calc.AddValue("density.1", 1.005);
  calc.AddValue("density.1", 1.015);
  calc.AddValue("rms", 3);
  calc.AddValue("rms", -4);
  calc.AddValue("single", -2);

  EXPECT_TRUE(calc.HasValues());
  EXPECT_TRUE(calc.ContainsKey("density.1"));
  EXPECT_FALSE(calc.ContainsKey("Density.1"));  // keys are exact
  EXPECT_DOUBLE_EQ(calc.CalculateAverage("density.1", 2), 1.01);
  EXPECT_DOUBLE_EQ(calc.CalculateAverage("rms", 2), -0.5);
  EXPECT_DOUBLE_EQ(calc.CalculateAverage("rms", 0), -0.0);  // -0.5 to even
  // The root of (9 + 16) / 2 is 3.5355, rounded to 3.54.
  EXPECT_DOUBLE_EQ(calc.CalculateSumOfSquaresAverage("rms", 2), 3.54);
  // Squaring drops the sign, so a lone -2 gives 2.
  EXPECT_DOUBLE_EQ(calc.CalculateSumOfSquaresAverage("single", 2), 2);
  EXPECT_DOUBLE_EQ(calc.GetMin("rms"), -4);
  EXPECT_DOUBLE_EQ(calc.GetMax("rms"), 3);
  EXPECT_DOUBLE_EQ(calc.GetMin("single"), -2);
  EXPECT_DOUBLE_EQ(calc.GetMax("single"), -2);
  // The extremes over all keys compare averages, not single values: of 1.01, -0.5 and -2 the
  // largest is 1.01, although "rms" holds a 3.
  EXPECT_DOUBLE_EQ(calc.CalculateMaxAll(), 1.01);
  EXPECT_DOUBLE_EQ(calc.CalculateMinAll(), -2);
}

TEST(AverageCalculator, UnknownKeysAndAnEmptyCalculatorGiveZero) {
  TAverageCalculator calc;
  EXPECT_EQ(calc.CalculateMaxAll(), 0);
  EXPECT_EQ(calc.CalculateMinAll(), 0);
  calc.AddValue("a", 5);
  for (const char* key : {"b", ""}) {
    EXPECT_EQ(calc.CalculateAverage(key, 2), 0);
    EXPECT_EQ(calc.CalculateSumOfSquaresAverage(key, 2), 0);
    EXPECT_EQ(calc.GetMax(key), 0);
    EXPECT_EQ(calc.GetMin(key), 0);
  }
  // One key whose average is below zero is both the largest and the smallest.
  TAverageCalculator negative;
  // The expected -3.33 also shows that these extremes come back rounded to two decimals.
  negative.AddValue("x", -3.333);
  EXPECT_DOUBLE_EQ(negative.CalculateMaxAll(), -3.33);
  EXPECT_DOUBLE_EQ(negative.CalculateMinAll(), -3.33);
}

}  // namespace
}  // namespace vel
