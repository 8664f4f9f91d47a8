// The printable report page of the user interface, printed to PDF by the real
// print task (Node, headless Chromium) from a sample job on the development
// database server; the PDF's text shows what the page laid out.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "common/KnownFolders.h"
#include "documents/DesignInstall.h"
#include "tasks/ParallelPrintJobPDF.h"
#include "tests/common/TempFolder.h"
#include "tests/tasks/PrintWorld.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;

// Sheet n's measuring time: the text the page shows, and as stored.
std::string SheetTime(int n) {
  char text[32];
  std::snprintf(text, sizeof text, "2026-11-02 %02d:%02d", 9 + n / 60, n % 60);
  return text;
}
std::string SheetTimeStored(int n) {
  std::string iso = SheetTime(n);
  iso[10] = 'T';
  return iso + ":00Z";
}

int Occurrences(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class ReportPrintablePageTest : public TaskServerFixture {
 protected:
  void SetUp() override {
    TaskServerFixture::SetUp();
    TTaskSettings::SetBodyPauses(false);
    if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome = old;
    ::setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
    // The page files as the program installs them.
    const std::string ui = TKnownFolders::AppData() + "ui/";
    fs::create_directories(ui);
    for (const char* name : {"print.html", "printable.js", "printable-page.css", "report-page.css", "view.js",
                             "reporttable.js", "charts.js", "reportdata.js", "reportsheet.js"})
      fs::copy_file(std::string(VEL_SOURCE_DIR) + "/resources/ui/" + name, ui + name);
  }
  void TearDown() override {
    TTaskSettings::SetBodyPauses(true);
    if (oldDataHome.empty())
      ::unsetenv("XDG_DATA_HOME");
    else
      ::setenv("XDG_DATA_HOME", oldDataHome.c_str(), 1);
    TaskServerFixture::TearDown();
  }

  // A scored job: its status, production report and score sheets 1 to
  // sheets (sheet n scores 60 + n % 40).
  std::string SampleJob(int sheets) {
    const std::string db = NewDatabase();
    InstallDesignDocument(*client, db, TDesignDoc::CreateReportDesign());
    Put(db, {{"_id", "status"}, {"name", "Job Alpha 7"}, {"customer", "Northwind Print"},
                              {"created", "2026-11-02T08:15:00Z"}, {"ok_sheet_number_front", 1},
                              {"most_recent_sheet", sheets}});
    Put(
        db, TJson::parse(R"({"_id": "report", "type": "production-report", "name": "Job Alpha 7",
          "measurements_count": )" + std::to_string(sheets) + R"(, "total": 87, "total_color": "green",
          "solids": {"cmyk": {"score": 91, "score_color": "green"}},
          "dotgain": {"score": 78, "score_color": "yellow",
                      "named": {"Cyan": {"chart": {"50": 16.4, "25": 12.3, "75": 11.9}, "score": 88}}},
          "paper": {"paper": {"score": 95, "deltaE": 0.9, "density": 0.07, "LAB": {"L": 94.8, "a": 0.6, "b": -2.1}}},
          "inkAverage": {"Cyan": {"score": 90, "deltaE": 1.8, "density": 1.45, "LAB": {"L": 55.1, "a": -37.2, "b": -50.3},
                                  "score_consistency": 93}}})"));
    TJson docs = TJson::array();
    for (int n = 1; n <= sheets; ++n)
      docs.push_back({{"_id", "scoring_" + std::to_string(n)}, {"side", "Front"}, {"total", 60 + n % 40},
                      {"timestamp", SheetTimeStored(n)},
                      {"solids", {{"cmyk", {{"score", 70 + n % 20}}}}}});
    client->SaveBulk(db, docs);
    return db;
  }

  // Prints the report with the print task; its last message.
  TJson Print(const std::string& db, const std::string& report, int number, const std::string& layout = "") {
    const auto messages = RunTask(std::make_shared<TParallelPrintJobPDF>(),
                                  {{"AppName", "velmora-report"}, {"DBName", db}, {"Width", 1050}, {"Height", 1485},
                                   {"JobName", "Job Alpha 7"}, {"Config", "{}"}, {"Template", layout},
                                   {"Report", report}, {"Number", number}, {"HostIP", ""}, {"Email", false}});
    return LastMessage(messages);
  }

  TempFolder dataHome;
  std::string oldDataHome;
};

TEST_F(ReportPrintablePageTest, TheProductionReportShowsTheJobItsScoresAndColourTables) {
  const std::string db = SampleJob(3);
  const TJson done = Print(db, "Print report", 0);
  ASSERT_EQ(done.value("status", ""), "done") << done.dump();
  const std::string merged = done.value("pdf", "");
  ASSERT_EQ(PdfPageCount(merged), 1);
  const std::string text = PdfText(merged);
  for (const char* expected : {"Job Alpha 7", "Production report", "score 87", "Page 1 of 1", "Northwind Print",
                               "Solids", "91", "Tone value increase", "78", "Cyan", "1.45", "55.1", "-37.2",
                               "-50.3", "16.4", "12.3", "11.9", "Paper", "94.8"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  for (int sheet = 1; sheet <= 3; ++sheet) EXPECT_NE(text.find(SheetTime(sheet)), std::string::npos) << sheet;
  // The tone value columns in the order of their tints.
  EXPECT_LT(text.find("25 %"), text.find("50 %"));
  EXPECT_LT(text.find("50 %"), text.find("75 %"));
  // Every sheet's score.
  for (const char* sheetScore : {"61", "62", "63"}) EXPECT_NE(text.find(sheetScore), std::string::npos) << sheetScore;
}

TEST_F(ReportPrintablePageTest, ALongReportContinuesItsTablesOnFurtherPages) {
  const std::string db = SampleJob(150);
  const TJson done = Print(db, "Print report", 0);
  ASSERT_EQ(done.value("status", ""), "done") << done.dump();
  const std::string merged = done.value("pdf", "");
  const int pages = PdfPageCount(merged);
  ASSERT_GE(pages, 3);
  std::string all;
  for (int n = 1; n <= pages; ++n) {
    const std::string text = PdfText(merged, n);
    EXPECT_NE(text.find("Job Alpha 7"), std::string::npos) << "page " << n;
    EXPECT_NE(text.find("Page " + std::to_string(n) + " of " + std::to_string(pages)), std::string::npos) << text;
    all += text;
  }
  EXPECT_NE(all.find("Sheet scores (continued)"), std::string::npos);
  // Each sheet once, none lost at a page break.
  for (int sheet = 1; sheet <= 150; ++sheet) EXPECT_EQ(Occurrences(all, SheetTime(sheet)), 1) << sheet;
}

TEST_F(ReportPrintablePageTest, ASheetReportShowsThatSheetsScores) {
  const std::string db = SampleJob(5);
  // Sheet 5 measured cyan on unit 2 of the job's press, against its target.
  Put(db, {{"_id", "press"}, {"name", "Press 4"},
           {"unit_nonperfecting", {{{"color_name", "black"}}, {{"color_name", "cyan"}}}}});
  Put(db, {{"_id", "inktarget_cyan"}, {"color", "cyan"}, {"color_id", "cyan"}, {"unit_number", 2},
           {"lab", {{"target", {55.0, -37.0, -50.0}}}}, {"delta_e", {{"tolerance", {5.0}}}},
           {"density", {{"target", 1.45}, {"tolerance", {0.1}}}}});
  TJson sheet = client->GetDocument(db, "scoring_5");
  sheet["solids"]["2"] = {{"LAB", {{"L", 56.04}, {"a", -36.0}, {"b", -48.96}}}, {"deltaE", 1.61}, {"density", 1.47},
                          {"ink", "cyan"}};
  Put(db, sheet);
  struct Case {
    int number;
    std::string expected;  // in the PDF, or the task's error
    bool error;
  };
  for (const Case& c : {Case{5, "Sheet report 5", false}, Case{9, "Sheet 9 has no score", true}}) {
    SCOPED_TRACE(c.number);
    const TJson last = Print(db, "Sheet report", c.number);
    if (c.error) {
      EXPECT_TRUE(last.value("error", false));
      EXPECT_EQ(last.value("status", ""), c.expected);
      continue;
    }
    ASSERT_EQ(last.value("status", ""), "done") << last.dump();
    const std::string text = PdfText(last.value("pdf", ""));
    // The sheet as the report page shows it: the unit by its ink, target
    // and measured values.
    for (const std::string& expected :
         {c.expected, std::string("Job Alpha 7"), std::string("score 65"), std::string("Solids"), std::string("75"),
          std::string("cyan"), std::string("55.0"), std::string("-37.0"), std::string("56.0"), std::string("-49.0"),
          std::string("1.6"), std::string("1.45"), std::string("1.47"), std::string("Press 4")})
      EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("Production report"), std::string::npos);
  }
}

// The printout layout the user chose prints the sections it switches on;
// without one every section but the signature is printed.
TEST_F(ReportPrintablePageTest, ThePrintoutLayoutPrintsTheSectionsItSwitchesOn) {
  const std::string db = SampleJob(3);
  EnsureDatabase("velmora-central");
  Put("velmora-central",
      {{"_id", "pdf_config"},
       {"pdf_printouts", {{{"name", "Short"}, {"summary", true}, {"tvi_graphs", true}, {"signature", true}}}}});
  struct Case {
    std::string layout;
    std::vector<std::string> shown, hidden;
  };
  for (const Case& c :
       {Case{"Short", {"Scores", "Tone value increase curves", "Signature", "Checked by", "Colour"},
             {"Sheet scores", "Production summary", "Northwind Print"}},
        Case{"_none", {"Scores", "Sheet scores", "Production summary", "Tone value increase curves", "Colour"},
             {"Signature"}}}) {
    SCOPED_TRACE(c.layout);
    const TJson done = Print(db, "Print report", 0, c.layout);
    ASSERT_EQ(done.value("status", ""), "done") << done.dump();
    const std::string text = PdfText(done.value("pdf", ""));
    for (const std::string& shown : c.shown) EXPECT_NE(text.find(shown), std::string::npos) << shown << "\n" << text;
    for (const std::string& hidden : c.hidden) EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << "\n" << text;
  }
  // A layout that is gone is not replaced by another: the print fails with
  // its name.
  const TJson gone = Print(db, "Print report", 0, "Gone");
  EXPECT_TRUE(gone.value("error", false)) << gone.dump();
  EXPECT_EQ(gone.value("status", ""), "The printout layout \"Gone\" does not exist");
}

}  // namespace
}  // namespace vel::test
