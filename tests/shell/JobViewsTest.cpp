// What the page is shown of the current job without the database: the units
// per side of a press, report file names from the templates, the help file
// of a page and dates in the interface's formats.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/Str.h"
#include "shell/service/JobTexts.h"
#include "shell/service/JobUnits.h"
#include "tests/common/TempFolder.h"
#include "tests/support/LocaleGuard.h"

namespace vel {
namespace {

using test::LocaleGuard;

std::vector<TPressUnit> Units(std::initializer_list<const char*> names) {
  std::vector<TPressUnit> units;
  for (const char* name : names) units.push_back(TPressUnit{name});
  return units;
}

TJson Numbers(const TJson& list) {
  TJson numbers = TJson::array();
  for (const TJson& unit : list) numbers.push_back(unit["number"]);
  return numbers;
}

TEST(JobUnits, SidesOfPerfectingAndSingleSidedPresses) {
  TPressDoc perfecting;
  perfecting.perfector_position = 4;
  perfecting.unit_perfecting =
      Units({"black", "cyan", "magenta", "yellow", "black", "NA", "magenta", "empty"});
  TPressDoc single;
  single.unit_nonperfecting = Units({"black", "", "DummyColor", "Empty", "yellow", "Pantone 185"});
  // The unused list of each press must not count.
  single.unit_perfecting = Units({"black", "cyan"});

  const struct {
    const char* name;
    const TPressDoc& press;
    const char* side;
    std::int32_t count;
    const char* numbers;
  } cases[] = {
      {"perfecting front", perfecting, "Front", 4, "[1,2,3,4]"},
      // "NA" prints but is not listed; the numbers keep the press positions.
      {"perfecting back", perfecting, "Back", 3, "[5,7]"},
      // An unnamed unit is listed but does not count.
      {"single-sided front", single, "Front", 4, "[1,2,5,6]"},
      {"single-sided back", single, "Back", 0, "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CountUnits(c.press, c.side), c.count);
    EXPECT_EQ(Numbers(BuildUnitsList(c.press, c.side)), TJson::parse(c.numbers));
  }
  EXPECT_EQ(BuildUnitsList(perfecting, "Back")[1], TJson({{"number", 7}, {"color_name", "magenta"}}));

  // A perfector position beyond the units: everything prints the front.
  TPressDoc short_press;
  short_press.perfector_position = 6;
  short_press.unit_perfecting = Units({"black", "cyan"});
  EXPECT_EQ(CountUnits(short_press, "Front"), 2);
  EXPECT_EQ(BuildUnitsList(short_press, "Back"), TJson::array());
}

TEST(ReportFileNames, TokensAreFilledAndMadeFileSafe) {
  LocaleGuard locale(LC_ALL, "en_US.UTF-8");
  ASSERT_TRUE(locale.Available());
  TReportNameParts parts{"J1", TJson::object(), "2024-05-21T14:07:32", 12};

  const struct {
    const char* nameTemplate;
    TJson language;
    const char* expected;
  } cases[] = {
      // The month/day/year date keeps its parts with "-" between them.
      {"<job>_<sheet_report>_<sheet_number>_<date>", TJson::object(), "J1_Sheet report_12_05-21-24"},
      {"<production_report> <job>", TJson::object(), "Production report J1"},
      {"<sheet_report>/<production_report>", {{"Sheet report", "Bogen"}, {"Print production report", "Auflage"}},
       "Bogen-Auflage"},
      // Only the first of each token is replaced.
      {"<job>-<job>", TJson::object(), "J1-<job>"},
      {"a:b/c", TJson::object(), "a-b-c"},
  };
  for (const auto& c : cases) {
    parts.languageDoc = c.language;
    EXPECT_EQ(ReportFileName(c.nameTemplate, parts), c.expected) << c.nameTemplate;
  }

  LocaleGuard german(LC_ALL, "de_DE.UTF-8");
  ASSERT_TRUE(german.Available());
  EXPECT_EQ(ReportFileName("<date> <time>", parts), "21.05.24 14-07-32");
  parts.reportTime = "not a time";
  EXPECT_THROW(ReportFileName("<date>", parts), EConvertError);
  EXPECT_EQ(ReportFileName("<job>", parts), "J1");
}

TEST(HelpPages, TheLanguagesOwnFileElseTheEnglishOne) {
  test::TempFolder root;
  for (const char* file : {"en/report.html", "en/jobs.html", "de/jobs.html"}) {
    std::filesystem::create_directories(std::filesystem::path(root / file).parent_path());
    std::ofstream(root / file) << "help";
  }
  const TJson index = {{"/report/home", "report.html"}, {"/jobs", "jobs.html"}, {"/escape", "../../etc/passwd"}};
  const std::string help = root.Path() + "/";
  const struct {
    const char* route;
    const char* language;
    std::string expected;
  } cases[] = {
      {"/report/home", "de", help + "en/report.html"},
      {"/jobs", "de", help + "de/jobs.html"},
      {"/jobs", "en", help + "en/jobs.html"},
      {"/jobs", "../de", help + "en/jobs.html"},
      {"/settings", "de", ""},
      {"/escape", "en", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HelpPagePath(index, help, c.language, c.route), c.expected) << c.route << " " << c.language;
  EXPECT_EQ(HelpPagePath(TJson(), help, "en", "/jobs"), "");
}

TEST(ProperDates, InTheInterfaceFormatsInUtc) {
  LocaleGuard locale(LC_ALL, "de_DE.UTF-8");
  ASSERT_TRUE(locale.Available());
  EXPECT_EQ(ProperDate("2024-05-21T14:07:32Z"), "21.05.24");
  // An offset is taken back to UTC, here into the next day.
  EXPECT_EQ(ProperDate("2024-05-21T23:30:00-02:00"), "22.05.24");
  EXPECT_EQ(ProperDateTime("2024-05-21T23:30:00-02:00"), "22.05.2024 01:30:00");
  for (const char* bad : {"", "yesterday", "2024-13-45T99:00:00"}) {
    EXPECT_THROW(ProperDate(bad), EConvertError) << bad;
    EXPECT_THROW(ProperDateTime(bad), EConvertError) << bad;
  }
}

}  // namespace
}  // namespace vel
