// The number routines' fast paths against the C library's exact conversions.
#include "convert/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace vel::qdc {
namespace {

// The reference every formatting result is held against. The longest text asked of it, 1e300 with
// six decimals, takes 301 + 1 + 6 = 308 characters, so the buffer never cuts one short.
std::string Printf(double value, int decimals) {
  char buf[512];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  return buf;
}

// Builds text in the form IsPlainFixed has to accept: an optional minus, one to nine integer
// digits and exactly the given number of decimals, with no point when that number is 0. "-0.00"
// can come up too.
std::string PlainText(std::mt19937_64& rng, int decimals) {
  const int integerDigits = std::uniform_int_distribution<int>(1, 9)(rng);
  std::string s = rng() % 2 ? "-" : "";
  // Only a lone integer digit may be 0. Longer numbers start with 1 to 9, because a spare leading
  // zero as in "00.50" is not plain and would break the round trip of the last test.
  s += static_cast<char>('0' + (integerDigits == 1 ? rng() % 10 : 1 + rng() % 9));
  for (int i = 1; i < integerDigits; ++i) s += static_cast<char>('0' + rng() % 10);
  if (decimals) s += '.';
  for (int i = 0; i < decimals; ++i) s += static_cast<char>('0' + rng() % 10);
  return s;
}

TEST(Text, FixedFormattingMatchesPrintf) {
  // Halfway cases (exact and by binary representation), signs, the ends of
  // the fast path and values beyond it.
  const double values[] = {0.0,   -0.0,     0.125,  0.375,       2.675,      1.005,       -1.005,
                           0.5,   1.5,      2.5,    -2.5,        0.0049999,  -0.001,      999999999.995,
                           1e9,   -1e9,     4.35,   1e15 + 0.5,  123456.785, 0.0000005,   1e300,
                           -1e22, 70.77,    -29.0,  8.345,       1.0 / 3.0,  4503599627370495.5};
  for (double v : values)
    for (int decimals = 0; decimals <= 6; ++decimals)
      EXPECT_EQ(FormatFixed(v, decimals), Printf(v, decimals)) << v << " " << decimals;

  std::mt19937_64 rng(7);
  for (int i = 0; i < 200000; ++i) {
    // Drawing the exponent rather than the value spreads the numbers evenly over the magnitudes;
    // drawn directly, nearly all would be large.
    const double magnitude = std::pow(10.0, std::uniform_real_distribution<double>(-7, 12)(rng));
    const double v = (rng() % 2 ? -1 : 1) * magnitude * std::uniform_real_distribution<double>(1, 10)(rng);
    const int decimals = static_cast<int>(rng() % 7);
    ASSERT_EQ(FormatFixed(v, decimals), Printf(v, decimals)) << v << " " << decimals;
  }
  // Values a little off a halfway point of their decimals.
  for (int i = 0; i < 200000; ++i) {
    const int decimals = static_cast<int>(rng() % 7);
    const double scale = std::pow(10.0, decimals);
    const double k = std::floor(std::uniform_real_distribution<double>(0, 1e8)(rng));
    // With two decimals and k = 123 this is 123.5 / 100 = 1.235, midway between 1.23 and 1.24,
    // then moved by at most 1e-5 of the last decimal. Inexact scaling would round such values to
    // the wrong side.
    const double v = (k + 0.5 + std::uniform_real_distribution<double>(-1e-5, 1e-5)(rng)) / scale;
    ASSERT_EQ(FormatFixed(v, decimals), Printf(v, decimals)) << v << " " << decimals;
  }
}

TEST(Text, ReadDoubleMatchesStrtod) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},           {"abc", 0},     {"+-5", 0},       {"-", 0},
      {" \t12.5x", 12.5}, {"+3.25", 3.25}, {"1e3", 1000},    {"2.5E-1", 0.25},
      {".5", 0.5},       {"-.5", -0.5},  {"1.2.3", 1.2},   {"12345678901234567890", 12345678901234567890.0},
      {"0.1000000000000000055511151231257827", 0.1},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadDouble(c.text), c.value) << c.text;
  // EXPECT_EQ holds -0.0 equal to 0.0, so the sign needs a check of its own.
  EXPECT_TRUE(std::signbit(ReadDouble("-0")));

  std::mt19937_64 rng(11);
  for (int i = 0; i < 200000; ++i) {
    std::string s = PlainText(rng, static_cast<int>(rng() % 7));
    // Without a decimal point the zeros change the value, which does no harm since both sides read
    // the same string. The longest has 9 + 6 + 7 = 22 digits.
    if (rng() % 4 == 0) s += std::string(rng() % 8, '0');  // more digits than the fast path takes
    ASSERT_EQ(ReadDouble(s), std::strtod(s.c_str(), nullptr)) << s;
  }
}

TEST(Text, PlainDecimalsAreCopiedAsTheyWouldBeWritten) {
  struct Case {
    const char* text;
    bool plain;
  } cases[] = {
      {"70.77", true},   {"-0.00", true},  {"0.00", true},    {"999999999.99", true}, {"5.00", true},
      {"-0.01", true},   {"00.50", false}, {"+1.00", false},  {"1.5", false},         {"1.500", false},
      {".50", false},    {"1e2", false},   {" 1.00", false},  {"1.00 ", false},       {"1234567890.00", false},
      {"", false},       {"-", false},     {"1.0x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsPlainFixed(c.text, 2), c.plain) << c.text;

  // The extent of the string comes from the return value, so the buffer needs no terminating zero.
  auto hundredth = [](std::string_view s) {
    char buf[kMaxFixedLength];
    return std::string(buf, WriteHundredthOfPlainFixed(buf, s));
  };
  // Moving the point two places must give the same text as the arithmetic: "70.77" becomes
  // "0.7077", and "-0.00" keeps its sign as "-0.0000".
  for (const char* text : {"70.77", "-0.00", "0.00", "5.00", "-0.01", "170.77", "999999999.99", "12.34"})
    EXPECT_EQ(hundredth(text), FormatFixed(ReadDouble(text) * 0.01, 4)) << text;

  std::mt19937_64 rng(13);
  for (int i = 0; i < 200000; ++i) {
    const int decimals = static_cast<int>(rng() % 7);
    const std::string s = PlainText(rng, decimals);
    ASSERT_TRUE(IsPlainFixed(s, decimals)) << s;
    // At most 9 + 6 = 15 significant digits occur, which a double carries there and back
    // unchanged.
    ASSERT_EQ(FormatFixed(ReadDouble(s), decimals), s);
    if (decimals == 2) {
      ASSERT_EQ(hundredth(s), FormatFixed(ReadDouble(s) * 0.01, 4)) << s;
    }
  }
}

}  // namespace
}  // namespace vel::qdc
