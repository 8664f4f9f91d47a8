/*
 * Checks the conversion between calendar parts and a count of days from 30 December 1899, in both
 * directions.
 */
#include <gtest/gtest.h>

#include "common/DateTime.h"

namespace {

TEST(DateTime, DaysSince1899AndBack) {
  struct Case {
    vel::DateTimeParts parts;
    // Before day 0 the time still counts away from zero: 29 December at 06:00 is -1.25, not -0.75.
    double value;
  } cases[] = {
      {{1899, 12, 30, 0, 0, 0, 0}, 0.0},
      {{1900, 1, 1, 0, 0, 0, 0}, 2.0},
      {{2017, 5, 3, 12, 0, 0, 0}, 42858.5},
      {{1899, 12, 29, 6, 0, 0, 0}, -1.25},
      {{2000, 2, 29, 18, 0, 0, 0}, 36585.75},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(vel::EncodeDateTime(c.parts), c.value);
    const auto back = vel::DecodeDateTime(c.value);
    EXPECT_EQ(back.year, c.parts.year);
    EXPECT_EQ(back.month, c.parts.month);
    EXPECT_EQ(back.day, c.parts.day);
    EXPECT_EQ(back.hour, c.parts.hour);
  }
  const auto ms = vel::DecodeDateTime(vel::EncodeDateTime({2021, 12, 31, 23, 59, 59, 999}));
  EXPECT_EQ(ms.millisecond, 999);
  EXPECT_EQ(ms.day, 31);
  // 2021 is no leap year, so the date is refused, not moved to 1 March.
  EXPECT_THROW(vel::EncodeDateTime({2021, 2, 29, 0, 0, 0, 0}), std::invalid_argument);
}

}  // namespace
