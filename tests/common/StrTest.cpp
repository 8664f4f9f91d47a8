/*
 * Checks the text helpers against tables of inputs and expected results: number conversion, dates,
 * XML declarations, file and resource reading, and locale formats. The number tests are
 * parameterised by locale and go through a fixture that sets LC_NUMERIC before each test body; the
 * remaining tests stand alone. Several inputs are malformed on purpose, and the expected answer is
 * then a default value, an unchanged text or an exception, depending on the helper. The file test
 * works in its own temporary folder, which it removes at the end.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "common/Str.h"
#include "tests/support/LocaleGuard.h"

using vel::FloatToDotString;
using vel::TStr;

namespace {

// Each number case runs under a dot-decimal and a comma-decimal locale: the
// answers must not depend on LC_NUMERIC.
class NumberLocales : public ::testing::TestWithParam<const char*> {
 protected:
  // A missing locale fails the test instead of skipping it, since a skipped comma locale would
  // hide the very errors these cases look for. After a failure here GoogleTest does not run the
  // test body.
  void SetUp() override {
    guard_ = std::make_unique<vel::test::LocaleGuard>(LC_NUMERIC, GetParam());
    if (!guard_->Available()) GTEST_FAIL() << "locale " << GetParam() << " not installed (scripts/setup generates it)";
  }
  // Held by the fixture so that the guard lives through the test body, not just through SetUp.
  std::unique_ptr<vel::test::LocaleGuard> guard_;
};

// A single point or comma is taken as the decimal sign, so "1,5" gives 1.5. Text with both, such
// as "1.234,5", is ambiguous and gives the default, here 3. Outer blanks are accepted, inner ones
// are not. Defaults like 7 and 9 differ from any plausible result, so falling back is visible.
TEST_P(NumberLocales, ToDoubleSafe) {
  struct Case {
    const char* text;
    double def;
    double want;
  } cases[] = {
      {"1.5", 0, 1.5},        {"1,5", 0, 1.5},       {"-2,25", 0, -2.25},     {"abc", 0, 0},
      {"", 0, 0},             {"", 7, 7},            {"-99999", 0, -99999},   {"1.234,5", 3, 3},
      {"1,234.5", 3, 3},      {"12", 0, 12},         {" 4.5 ", 0, 4.5},       {"1e3", 0, 1000},
      {"1,5e-1", 0, 0.15},    {"+3", 0, 3},          {"1.2.3", -1, -1},       {"5.", 0, 5},
      {".5", 0, 0.5},         {"inf", 9, 9},         {"nan", 9, 9},           {"0x10", 9, 9},
      {"1 000", 9, 9},        {"-99999,0", 1, -99999},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(TStr(c.text).ToDoubleSafe(c.def), c.want) << '"' << c.text << '"';
}

// Zeros are filled up for 7 ("7.00") and 1.5 ("1.50"), but not for 10, 12.5 or -1.5. With 0
// decimals nothing is rounded away: 62.5 stays, and a third keeps 15 digits. A value that rounds
// to zero loses its sign, so -0.001 gives "0.00".
TEST_P(NumberLocales, FloatToDotString) {
  struct Case {
    double value;
    int decimals;
    const char* want;
  } cases[] = {
      {0.5, 2, "0.50"},   {10, 2, "10"},     {7, 2, "7.00"},       {0.125, 2, "0.12"},  {0.135, 2, "0.14"},
      {12.5, 2, "12.5"},  {1.5, 2, "1.50"},  {-1.5, 2, "-1.5"},    {62.5, 0, "62.5"},   {2.675, 1, "2.7"},
      {1.0 / 3, 0, "0.333333333333333"},     {1234567.891, 2, "1234567.89"},            {0, 2, "0.00"},
      {-0.001, 2, "0.00"}, {1e20, 0, "1E20"}, {0.00001, 0, "1E-5"},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatToDotString(c.value, c.decimals), c.want) << c.value << "/" << c.decimals;
}

INSTANTIATE_TEST_SUITE_P(Locales, NumberLocales, ::testing::Values("C", "de_DE.UTF-8", "C.UTF-8"));

TEST(Str, MembershipTests) {
  EXPECT_TRUE(TStr("cyan").IsCMYK());
  EXPECT_FALSE(TStr("Cyan").IsCMYK());
  EXPECT_FALSE(TStr("cm").IsCMYK());
  EXPECT_TRUE(TStr("b").IsOneOf({"a", "b"}));
  EXPECT_FALSE(TStr("").IsOneOf({"a", "b"}));

  // The test runs from the text to the list: the text must be a non-empty beginning of an entry.
  // "MY" matches because "MYIRO" starts with it, while the longer "MYIRO 2" does not.
  struct Case {
    const char* text;
    bool want;
  } starts[] = {{"MYIRO", true}, {"MY", true}, {"MYIRO 2", false}, {"", false}, {"my", false}};
  for (const auto& c : starts) EXPECT_EQ(TStr(c.text).StartsWith({"MYIRO"}), c.want) << c.text;

  EXPECT_EQ(TStr("abc").RemoveLastChar(), "ab");
  EXPECT_EQ(TStr("ab\xC3\xA9").RemoveLastChar(), "ab");  // a whole character
  EXPECT_EQ(TStr("").RemoveLastChar(), "");
}

TEST(Str, IsoDates) {
  const vel::TDateTime t = vel::EncodeDateTime({2017, 5, 3, 10, 11, 12, 345});
  EXPECT_EQ(TStr::GetISODate(t, false), "2017-05-03T10:11:12");
  EXPECT_EQ(TStr::GetISODate(t, true), "2017-05-03T10:11:12.345");

  // Times with an offset are converted to UTC: 12:11:12+02:00 becomes 10:11:12, and 23:30 at
  // -01:00 passes midnight into the next day. Without an offset the time is taken as it stands.
  struct Case {
    const char* text;
    vel::DateTimeParts want;
  } cases[] = {
      {"2017-05-03T10:11:12", {2017, 5, 3, 10, 11, 12, 0}},
      {"2017-05-03T10:11:12Z", {2017, 5, 3, 10, 11, 12, 0}},
      {"2017-05-03T10:11:12.345", {2017, 5, 3, 10, 11, 12, 345}},
      {"2017-05-03T12:11:12+02:00", {2017, 5, 3, 10, 11, 12, 0}},
      {"2017-05-03T00:30:00-01:00", {2017, 5, 3, 1, 30, 0, 0}},
      {"2017-05-03T23:30:00-01:00", {2017, 5, 4, 0, 30, 0, 0}},
      {"2017-05-03", {2017, 5, 3, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    // Both sides are turned back into ISO text with milliseconds, so a mismatch prints as readable
    // dates.
    const auto got = vel::DecodeDateTime(TStr::GetDateFromISO(c.text));
    EXPECT_EQ(TStr::GetISODate(vel::EncodeDateTime(got), true), TStr::GetISODate(vel::EncodeDateTime(c.want), true))
        << c.text;
  }
  for (const char* bad : {"", "yesterday", "2017-13-01T00:00:00", "2017-02-30", "2017-05-03T10", "2017-05-03T10:11:12x"})
    EXPECT_THROW(TStr::GetDateFromISO(bad), vel::EConvertError) << bad;
}

TEST(Str, CleanXmlRemovesOnlyTheFirstDeclaration) {
  EXPECT_EQ(TStr::CleanXML("<?xml version=\"1.0\"?><a/><?xml version=\"1.0\"?>"), "<a/><?xml version=\"1.0\"?>");
  EXPECT_EQ(TStr::CleanXML("<a/>"), "<a/>");
  EXPECT_EQ(TStr::CleanXML("x<?xml a?>y"), "xy");
  EXPECT_EQ(TStr::CleanXML("<?xmlfoo?>"), "<?xmlfoo?>");  // a blank must follow "xml"
}

TEST(Str, CleanXmlViewCopiesOnlyWhenTheDeclarationIsInside) {
  struct Case {
    std::string_view source;
    std::string_view expected;
    bool inBuffer;  // else a view into the source
  };
  // A declaration at the very start can be cut off by moving the view forward. One further in,
  // even just behind a byte-order mark, leaves two pieces that have to be joined in the buffer.
  const Case cases[] = {
      {"<a/>", "<a/>", false},
      {"<?xml version=\"1.0\"?>\n<a/>", "\n<a/>", false},
      {"<?xml a?>", "", false},
      {"x<?xml a?>y", "xy", true},
      {"\xef\xbb\xbf<?xml a?><a/>", "\xef\xbb\xbf<a/>", true},
      {"<?xml a\n?><?xml b?><a/>", "<?xml a\n?><a/>", true},  // the first runs over a line end
      {"<?xml a", "<?xml a", false},                           // never closed
  };
  for (const Case& c : cases) {
    // Declared before the view, which may point into it and must not outlive it.
    std::string buffer;
    const std::string_view got = TStr::CleanXMLView(c.source, buffer);
    EXPECT_EQ(got, c.expected) << c.source;
    EXPECT_EQ(got, TStr::CleanXML(c.source)) << c.source;
    // The end position counts as inside the source: for "<?xml a?>" the result is an empty view
    // placed just behind the last character.
    const bool inSource = got.data() >= c.source.data() && got.data() <= c.source.data() + c.source.size();
    EXPECT_EQ(!inSource, c.inBuffer) << c.source;
    if (c.inBuffer) {
      EXPECT_EQ(got.data(), buffer.data()) << c.source;
    }
  }
}

TEST(Str, ReadAndWriteFiles) {
  // The process id keeps test programs running at the same time out of each other's folder.
  const auto dir = std::filesystem::temp_directory_path() / ("velstr-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "a.txt").string();

  // The literal is split before the "e" because a hex escape would otherwise take that letter as a
  // further digit.
  TStr("Gr\xC3\xBC\xC3\x9F" "e\n").WriteUnicodeSafe(path);
  EXPECT_EQ(TStr::ReadUnicodeSafe(path), "Gr\xC3\xBC\xC3\x9F" "e\n");

  {  // Windows-1252 bytes, cut at the first zero byte
    // The explicit length of 11 carries the zero byte and three letters after it into the file.
    // Byte 80 is the euro sign in Windows-1252, hence E2 82 AC in the result. The temporary stream
    // closes at the end of the statement, so the data is written before the read.
    std::ofstream(path, std::ios::binary) << std::string("Gr\xFC\xDF" "e \x80\0tail", 11);
  }
  EXPECT_EQ(TStr::ReadUnicodeSafe(path), "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC");

  {  // a byte-order mark stays as U+FEFF
    std::ofstream(path, std::ios::binary) << "\xEF\xBB\xBFx";
  }
  EXPECT_EQ(TStr::ReadUnicodeSafe(path), "\xEF\xBB\xBFx");

  try {
    TStr::ReadUnicodeSafe((dir / "missing.txt").string());
    FAIL() << "no exception";
  } catch (const vel::EGeneralError& e) {
    // Searching backwards from position 0 tests only the beginning, so the reason after the colon
    // may vary by system.
    EXPECT_EQ(std::string(e.what()).rfind("Error reading file " + (dir / "missing.txt").string() + ": ", 0), 0u)
        << e.what();
  }
  std::filesystem::remove_all(dir);
}

TEST(Str, ReadTextResourceJoinsLinesWithCrLf) {
  // The CIE white points ship as a resource; any name case finds it.
  const std::string text = TStr::ReadTextResource("WhitePoints");
  EXPECT_EQ(text.rfind("illuminant,observer,X,Y,Z\r\n", 0), 0u);
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // Two line ends in a row would mean an empty line or a doubled final line end.
  EXPECT_EQ(text.find("\r\n\r\n"), std::string::npos);
  EXPECT_EQ(TStr::ReadTextResource("cie/whitepoints.csv"), text);
  EXPECT_THROW(TStr::ReadTextResource("no_such_resource"), vel::EGeneralError);
}

TEST(Str, LocaleDateAndTimeFormats) {
  struct Case {
    const char* locale;
    const char* shortDate;
    const char* longDate;
    const char* time;
  } cases[] = {
      {"C", "MM/DD/YY", "MM/DD/YY", "HH:mm:ss"},
      {"en_US.UTF-8", "MM/DD/YY", "MM/DD/YYYY", "T"},
      {"de_DE.UTF-8", "DD.MM.YY", "DD.MM.YYYY", "HH:mm:ss"},
  };
  for (const auto& c : cases) {
    vel::test::LocaleGuard guard(LC_TIME, c.locale);
    // Unlike the number tests, a locale that is not installed is passed over here.
    if (!guard.Available()) continue;
    EXPECT_EQ(TStr::GetDateFormat(false), c.shortDate) << c.locale;
    EXPECT_EQ(TStr::GetDateFormat(true), c.longDate) << c.locale;
    EXPECT_EQ(TStr::GetTimeFormat(), c.time) << c.locale;
  }
}

}  // namespace
