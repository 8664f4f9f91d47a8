/*
 * Checks the TColors parsers that turn blank or delimiter separated text into colour values,
 * remission curves, grey lists and screen positions. Most tests run a table of texts against
 * expected values. They fix how a wrong item count, a bad number, extra blanks and rounding are
 * answered: with zeros or shorter results, not with errors.
 */
#include <gtest/gtest.h>

#include "colour/Colors.h"

namespace vel {
namespace {

struct CmykCase {
  const char* text;
  // Places to round to; -1 keeps the number as parsed, as 1.23456 shows.
  int decimals;
  TCMYK expected;
};

// Four items fill the channels in order and a single one fills all four. Three or five items give
// zeros throughout, while one unreadable item among four costs only its own channel.
TEST(ColorParsers, MapCMYKToObject) {
  const CmykCase cases[] = {
      {"1.2 1.3 1.4 1.5", 2, {1.2, 1.3, 1.4, 1.5}},
      {"1.2", 2, {1.2, 1.2, 1.2, 1.2}},
      {"1.2  1.3", 2, {0, 0, 0, 0}},              // two blanks make three items
      {"1,25 0.125 x 62.5", 2, {1.25, 0.12, 0, 62.5}},  // comma decimal, halves to even, bad number 0
      {"0.125 1.375 2.5 62.5", 0, {0, 1, 2, 62}},
      {"1.23456 0 0 0", -1, {1.23456, 0, 0, 0}},
      {"1 2 3 4 5", 2, {0, 0, 0, 0}},
      {"", 2, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TCMYK r = TColors::MapCMYKToObject(c.text, c.decimals);
    EXPECT_DOUBLE_EQ(r.C, c.expected.C);
    EXPECT_DOUBLE_EQ(r.M, c.expected.M);
    EXPECT_DOUBLE_EQ(r.Y, c.expected.Y);
    EXPECT_DOUBLE_EQ(r.K, c.expected.K);
  }
}

struct LabCase {
  const char* text;
  int decimals;
  TLAB expected;
};

// Outer blanks are trimmed, but a double blank inside still makes an extra item and so gives
// zeros. At one decimal, halves go to even: 50.25 becomes 50.2 and 3.75 becomes 3.8.
TEST(ColorParsers, MapLABToObject) {
  const LabCase cases[] = {
      {"50.25 -1.2345 3.5", -1, {50.25, -1.2345, 3.5}},
      {"50.25 -1.25 3.75", 1, {50.2, -1.2, 3.8}},
      {"  50 1 2\t", 2, {50, 1, 2}},  // trimmed
      {"50 1", 2, {0, 0, 0}},
      {"50  1 2", 2, {0, 0, 0}},
      {"abc 1 2", 2, {0, 1, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TLAB r = TColors::MapLABToObject(c.text, c.decimals);
    EXPECT_DOUBLE_EQ(r.L, c.expected.L);
    EXPECT_DOUBLE_EQ(r.a, c.expected.a);
    EXPECT_DOUBLE_EQ(r.b, c.expected.b);
  }
}

TEST(ColorParsers, MapXYZAndLCHAreNotTrimmedOrRounded) {
  TXYZ xyz = TColors::MapXYZToObject("41.2345 21.26 1,93");
  EXPECT_DOUBLE_EQ(xyz.X, 41.2345);
  EXPECT_DOUBLE_EQ(xyz.Y, 21.26);
  EXPECT_DOUBLE_EQ(xyz.Z, 1.93);
  TXYZ padded = TColors::MapXYZToObject(" 41 21 1");  // leading blank: four items
  // The sum stands in for three separate checks against 0.
  EXPECT_DOUBLE_EQ(padded.X + padded.Y + padded.Z, 0);

  TLCH lch = TColors::MapLCHToObject("50 20.123 270");
  EXPECT_DOUBLE_EQ(lch.L, 50);
  EXPECT_DOUBLE_EQ(lch.C, 20.123);
  EXPECT_DOUBLE_EQ(lch.h, 270);
  TLCH few = TColors::MapLCHToObject("50 20");
  EXPECT_DOUBLE_EQ(few.L + few.C + few.h, 0);
}

// Joins consecutive integers, so that a value tells its place in the list. Starting at 380 nm in
// steps of 10, value 3 belongs to 400 nm and 33 to 700 nm, which shows what the cut kept.
std::string Numbers(int first, int count, char delimiter) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += delimiter;
    text += std::to_string(first + i);
  }
  return text;
}

TEST(ColorParsers, MapRemissionToArrayCutsToFourHundredToSevenHundred) {
  struct Case {
    std::string text;
    char delimiter;
    int start;
    size_t size;
    double first, last;
  };
  const Case cases[] = {
      {"[" + Numbers(1, 33, ';') + "]", ';', 380, 31, 3, 33},  // 380 and 390 nm dropped
      {"  " + Numbers(1, 31, ' ') + " ", ' ', 400, 31, 1, 31},
      {Numbers(1, 36, ','), ',', 400, 31, 1, 31},  // beyond 700 nm dropped
      {Numbers(1, 2, ','), ',', 380, 0, 0, 0},     // nothing left after 390 nm
      {"[0,5;0.25]", ';', 400, 2, 0.5, 0.25},
      {"[0.1;;0.3]", ';', 400, 3, 0.1, 0.3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    TRemission r = TColors::MapRemissionToArray(c.text, c.delimiter, c.start, true);
    ASSERT_EQ(r.size(), c.size);
    // front() and back() are undefined on an empty vector, so the case with nothing left ends
    // here. The ASSERT above likewise stops the test before a wrong size can reach them.
    if (c.size == 0) continue;
    EXPECT_DOUBLE_EQ(r.front(), c.first);
    EXPECT_DOUBLE_EQ(r.back(), c.last);
  }
  // With false as the last argument the blank middle item reads as 0. The table passes true and
  // checks only the size and the ends of the same text.
  EXPECT_DOUBLE_EQ(TColors::MapRemissionToArray("[0.1;;0.3]", ';', 400, false)[1], 0);
}

TEST(ColorParsers, GraysAndScreenPositions) {
  EXPECT_EQ(TColors::GraysToArray("25 50 x 75"), (TGrayArray{25, 50, 0, 75}));
  // An item that cannot be read keeps its place as 0, so the later greys do not move up. This
  // holds for the gap between two blanks as well.
  EXPECT_EQ(TColors::GraysToArray("25  50"), (TGrayArray{25, 0, 50}));
  // Only whole numbers count: 2.5 reads as 0, not 2, while a sign is accepted.
  EXPECT_EQ(TColors::GraysToArray("2.5 -3 +4"), (TGrayArray{0, -3, 4}));

  struct Case {
    const char* text;
    char delimiter;
    int tvi, gray;
  };
  // The two positions can differ: "50/40/0" gives tvi 40, from the last item that is not "0", but
  // gray 50.
  const Case cases[] = {
      {"0/40/0", '/', 40, 40},
      {"50/40/0", '/', 40, 50},
      {"0/0/0", '/', 0, 0},
      {"", '/', 0, 0},
      {"70-x", '-', 0, 70},  // the last item that is not "0" is not a number
      {"-5/00", '/', 0, 0},  // "00" is not exactly "0"
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(TColors::GetTVIPositionFromScreen(c.text, c.delimiter), c.tvi);
    EXPECT_EQ(TColors::GetGrayPositionFromScreen(c.text, c.delimiter), c.gray);
  }
}

TEST(ColorParsers, MapSeparationArrayToString) {
  EXPECT_EQ(TColors::MapSeparationArrayToString({1, -2, 30}), "1 -2 30");
  EXPECT_EQ(TColors::MapSeparationArrayToString({}), "");
}

}  // namespace
}  // namespace vel
