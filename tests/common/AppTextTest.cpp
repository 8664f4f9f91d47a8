// Date, time, version and size texts of TApp, and TSortedMany.
#include <gtest/gtest.h>

#include <clocale>

#include "common/App.h"
#include "common/SortedMany.h"
#include "tests/support/LocaleGuard.h"

using vel::TApp;

// A converted date ends in T, ready for a time to follow, whereas a date already in ISO form comes
// back as it was, with or without T. The day is checked against the calendar: 29 February passes
// in 2020 and fails in 2019.
TEST(AppText, EnsureISODate) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"5/3/2017", "2017-05-03T"},          // month/day/year
      {"12/31/1999", "1999-12-31T"},
      {"2/29/2020", "2020-02-29T"},
      {"2017-05-03", "2017-05-03"},         // already ISO: unchanged
      {"2017-05-03T10:11:12", "2017-05-03T10:11:12"},
      {"13/45/2017", ""},                   // not a date: empty, never today
      {"2/29/2019", ""},
      {"0/1/2017", ""},
      {"a/b/c", ""},
      {"5/3", ""},
      {"5/3/2017/1", ""},
      {"2017-05", ""},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TApp::EnsureISODate(c.in), c.out) << c.in;
}

// Hours after noon gain 12, so 1 PM becomes 13, but 12 PM stays 12 and 12 AM becomes 00. The
// marker needs a space before it, and all three parts must be present when there is one.
TEST(AppText, Ensure24HoursTime) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"1:5:7 PM", "13:05:07"},
      {"11:59:59 PM", "23:59:59"},
      {"12:05:00 PM", "12:05:00"},  // just after noon
      {"12:05:00 AM", "00:05:00"},  // just after midnight
      {"9:08:07 AM", "09:08:07"},
      {"10:11:12", "10:11:12"},     // no AM/PM: unchanged
      {"", ""},
      {"10:11 AM", ""},             // unreadable: empty, never now
      {"x:11:12 PM", ""},
      {"10:-1:12 PM", ""},
      {"10:11:12PM", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(TApp::Ensure24HoursTime(c.in), c.out) << c.in;
}

TEST(AppText, LogFileName) {
  // Fixed widths, such as 007 for 7 milliseconds, make names in one folder sort by time. The
  // moment passes through a day count held as a double, so the milliseconds must survive that
  // conversion.
  const struct {
    vel::DateTimeParts at;
    const char* out;
  } cases[] = {
      {{2017, 5, 3, 10, 11, 12, 345}, "/var/log/zq/20170503-101112-345_print.log"},
      {{2017, 1, 2, 1, 2, 3, 7}, "/var/log/zq/20170102-010203-007_print.log"},
      {{2020, 12, 31, 23, 59, 59, 0}, "/var/log/zq/20201231-235959-000_print.log"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TApp::LogFileName("/var/log/zq", "print", "log", vel::EncodeDateTime(c.at)), c.out);
}

// The fourth number is left out when it is 0; the third is always shown.
TEST(AppText, VersionText) {
  EXPECT_EQ(TApp::VersionText(3, 2, 0, 0), "3.2.0");
  EXPECT_EQ(TApp::VersionText(3, 2, 0, 15), "3.2.0.15");
  EXPECT_EQ(TApp::VersionText(10, 0, 7, 0), "10.0.7");
}

TEST(AppText, BytesToDisplay) {
  // From KB upwards three significant digits are shown: 1.00, 10.0, 100. The unit is chosen before
  // rounding, so 1048575 bytes, just under 1 MB, read 1,024 KB. GB is the largest unit, even for
  // 2048 of them. The int64_t is needed because 5 << 30 doesn't fit a 32-bit int.
  const struct {
    int64_t bytes;
    const char* en;  // en_US: "," groups thousands, "." is the decimal point
    const char* de;  // de_DE: the other way round
  } cases[] = {
      {0, "0 bytes", "0 bytes"},
      {500, "500 bytes", "500 bytes"},
      {1023, "1,023 bytes", "1.023 bytes"},
      {1024, "1.00 KB", "1,00 KB"},
      {1536, "1.50 KB", "1,50 KB"},
      {10 * 1024, "10.0 KB", "10,0 KB"},
      {100 * 1024, "100 KB", "100 KB"},
      {1023 * 1024, "1,023 KB", "1.023 KB"},
      {1048575, "1,024 KB", "1.024 KB"},
      {1048576, "1.00 MB", "1,00 MB"},
      {int64_t{55} * 1048576, "55.0 MB", "55,0 MB"},
      {int64_t{5} << 30, "5.00 GB", "5,00 GB"},
      {int64_t{150} << 30, "150 GB", "150 GB"},
      {int64_t{2048} << 30, "2,048 GB", "2.048 GB"},
  };
  {
    // Each guard has its own block, so it is gone before the next locale is set.
    vel::test::LocaleGuard locale(LC_NUMERIC, "en_US.utf8");
    // A missing locale fails the test instead of skipping it, so the gap can't go unnoticed.
    if (!locale.Available()) GTEST_FAIL() << "en_US.utf8 not installed (scripts/setup generates it)";
    for (const auto& c : cases) EXPECT_EQ(TApp::BytesToDisplay(c.bytes), c.en) << c.bytes;
  }
  {
    vel::test::LocaleGuard locale(LC_NUMERIC, "de_DE.utf8");
    if (!locale.Available()) GTEST_FAIL() << "de_DE.utf8 not installed (scripts/setup generates it)";
    for (const auto& c : cases) EXPECT_EQ(TApp::BytesToDisplay(c.bytes), c.de) << c.bytes;
  }
}

TEST(SortedMany, KeepsTheSmallestValuesInArrivalOrder) {
  // In the first case 5, 1 and 4 fill the three places as 1, 4, 5. The second 1 goes behind its
  // equal and pushes out 5, leaving keys 11, 13, 12. An equal value doesn't displace one in a full
  // list, as the case of size 1 shows. Unused places read 99999 with key 0.
  const struct {
    int size;
    std::vector<double> values;  // stored with keys 10, 11, 12, ...
    std::vector<double> expectValues;
    std::vector<int> expectKeys;
  } cases[] = {
      {3, {5, 1, 4, 1}, {1, 1, 4}, {11, 13, 12}},       // equal values keep arrival order
      {3, {3, 2, 1, 0}, {0, 1, 2}, {13, 12, 11}},
      {3, {7}, {7, 99999, 99999}, {10, 0, 0}},          // unused places stay empty
      {2, {99999, 100000}, {99999, 99999}, {0, 0}},     // not below the empty value
      {1, {2, 1, 1}, {1}, {11}},
      {0, {1, 2}, {}, {}},
  };
  for (const auto& c : cases) {
    vel::TSortedMany many(c.size);
    for (size_t i = 0; i < c.values.size(); ++i) many.StoreNumber(c.values[i], 10 + static_cast<int>(i));
    EXPECT_EQ(many.MinValues(), c.expectValues) << "case of size " << c.size;
    for (size_t i = 0; i < c.expectKeys.size(); ++i) EXPECT_EQ(many.GetKey(static_cast<int>(i)), c.expectKeys[i]);
    // The size is the first index out of range, so an empty list already throws for 0.
    EXPECT_THROW(many.GetKey(c.size), std::out_of_range);
  }
}
