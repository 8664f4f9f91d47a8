// The first-run road of the whole program against a fresh development
// server, taken on the pages only: the user chooses a printing standard,
// makes a press and an auto-match setting with their defaults, names a
// source folder, and a scan copied there becomes a listed job whose sheet is
// scored and shown in the report, and the sheet then gives a target set of
// its own. The test writes no document itself.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/shell/Pages2ProgramFixture.h"
#include "tests/tasks/JobWorld.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

class FirstRunProgramTest : public Pages2ProgramFixture {
 protected:
  // The sample scan, written a while ago so that the poll takes it as
  // complete.
  void CopyScan(const std::string& folder, const std::string& file) {
    const std::string temporary = home / "scan.tmp";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << ReadSample("sheet_600.svf");
    const auto past = std::chrono::system_clock::now() - 1min;
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(past.time_since_epoch()).count();
    const timespec times[2] = {{s, 0}, {s, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, temporary.c_str(), times, 0), 0);
    fs::rename(temporary, folder + "/" + file);
  }

  std::string HasOption(const std::string& select, const std::string& value) {
    return "Array.from(document.querySelectorAll(" + json(select + " option").dump() +
           ")).some(function (o) { return o.value === " + json(value).dump() + "; })";
  }
  std::string Value(const std::string& selector) {
    return Eval("document.querySelector(" + json(selector).dump() + ").value").get<std::string>();
  }
};

TEST_F(FirstRunProgramTest, FromAFreshInstallToAScoredSheet) {
  const std::string folder = home / "scans/press 1";
  fs::create_directories(folder);
  std::string jobDb;
  const int rc = RunProgram([&] {
    // The jobs page says what to set up first.
    Go("#/jobs");
    ASSERT_TRUE(Until("!document.querySelector('.first-run-guide').hidden")) << Errors();
    EXPECT_EQ(Eval("Array.from(document.querySelectorAll('.first-run-guide a')).map(function (a) { "
                   "return a.getAttribute('href'); })"),
              json({"#/targetsets", "#/presses", "#/automatch", "#/settings"}));

    // The target-set page offers the printing standards.
    Click(".first-run-guide a[href='#/targetsets']");
    ASSERT_TRUE(Until("vel.router.current().route === '#/targetsets' && "
                      "!!document.querySelector('input.standard-choice')"))
        << Errors();
    Click("button.install-standards");
    EXPECT_EQ(Eval("document.querySelector('.standards-part .problem').textContent"),
              "Choose at least one printing standard.");
    Eval("(document.querySelector('input.standard-choice').checked = true, 0)");
    EXPECT_EQ(Value("input.standard-choice"), "sheetfed\\2007");
    Click("button.install-standards");
    ASSERT_TRUE(Until("seen.indexOf('setup:done') >= 0 && " + Shows("td.targetset-name", "PSO Coated v2"), 120s))
        << Eval("seen").dump() << Errors();
    EXPECT_TRUE(Eval("seen.indexOf('setup:targetsets') >= 0").get<bool>());
    EXPECT_TRUE(Eval("seen.some(function (id) { return id.indexOf('setupprogress:') === 0; })").get<bool>());

    // A press with the program's defaults.
    Go("#/presses");
    Click("button.new-press");
    ASSERT_TRUE(Until("!document.querySelector('.press-editor').hidden")) << Errors();
    Type("input.press-name-field", "Press 1");
    Click("button.save-press");
    ASSERT_TRUE(Until(Shows("td.press-name", "Press 1"))) << Errors();

    // An auto-match setting: the installed target set and the default
    // scoring sheet are offered, the sheet already chosen.
    Go("#/automatch");
    Click("button.new-automatch");
    ASSERT_TRUE(Until(HasOption("select.automatch-targetset-field", "targetset_PSO Coated v2") + " && " +
                      HasOption("select.automatch-scoring-field", "scoring_Standard")))
        << Errors();
    EXPECT_EQ(Value("select.automatch-scoring-field"), "scoring_Standard");
    EXPECT_EQ(Eval("document.querySelector('select.automatch-scoring-field option[value=\"scoring_Standard\"]')"
                   ".textContent"),
              "Standard");
    const std::string press = Eval("Array.from(document.querySelectorAll('select.automatch-press-field option'))"
                                   ".map(function (o) { return o.value; }).filter(String)[0]")
                                  .get<std::string>();
    Type("input.automatch-name-field", "Press 1 sheets");
    Type("select.automatch-press-field", press);
    Type("select.automatch-targetset-field", "targetset_PSO Coated v2");
    Click("button.save-automatch");
    ASSERT_TRUE(Until(Shows("td.automatch-name", "Press 1 sheets"))) << Errors();

    // The source folder and its setting.
    Go("#/settings");
    dialogs.Push({folder});
    Click("button.browse-1");
    ASSERT_TRUE(Until("document.querySelector('input.folder-source-1').value !== '' && " +
                      HasOption("select.automatch-source-1", "automatch_Press 1 sheets")))
        << Errors();
    Type("select.automatch-source-1", "automatch_Press 1 sheets");
    Click("button.save-settings");
    ASSERT_TRUE(Until("!document.querySelector('.saved').hidden")) << Errors();

    // Watching: the guide steps aside; the scan becomes a listed job.
    Go("#/jobs");
    ASSERT_TRUE(Until("!!document.getElementById('watch')"));
    EXPECT_EQ(Eval("document.querySelectorAll('.first-run-guide li.done').length"), 4) << Errors();
    if (Eval("document.getElementById('watch').checked") != true) Click("#watch");
    ASSERT_TRUE(Until("document.getElementById('watch').checked", 10s));
    CopyScan(folder, "sheet 7.svf");
    ASSERT_TRUE(Until("seen.indexOf('created:job') >= 0 && " + Shows("td.job-name", "Catalogue 2024-311"), 120s))
        << Eval("seen").dump() << Errors();
    ASSERT_TRUE(Until("document.querySelector('.first-run-guide').hidden", 20s));
    EXPECT_EQ(Errors(), "[]");

    // The report shows the sheet's score.
    Click("tr.job button.open");
    ASSERT_TRUE(Until("vel.router.current().route === '#/report/home' && "
                      "Array.from(document.querySelectorAll('td.sheet-score')).some(function (c) { "
                      "return Number(c.textContent) > 0; })",
                      60s))
        << Errors();
    jobDb = Eval("JSON.parse(host.GetCurrentJob()).index.db_name").get<std::string>();

    // The measured sheet of the open job becomes a target set; a second
    // one of the same name is refused.
    Go("#/targetsets");
    ASSERT_TRUE(Until("!!document.querySelector('button.make-sheet-targetset')")) << Errors();
    EXPECT_EQ(Value("select.sheet-number"), "7");
    EXPECT_EQ(Value("input.sheet-targetset-name"), "Catalogue 2024-311 7");
    Click("button.make-sheet-targetset");
    ASSERT_TRUE(Until(Shows("td.targetset-name", "Catalogue 2024-311 7"))) << Eval("seen").dump() << Errors();
    Click("button.make-sheet-targetset");
    EXPECT_TRUE(Until("seen.indexOf('targetset:exists') >= 0")) << Errors();
  });
  ASSERT_EQ(rc, 0);

  // What the pages left in the databases.
  const TJson set = client->GetDocument("velmora-targetsets", "targetset_PSO Coated v2");
  EXPECT_EQ(set["inks"]["cyan"]["lab"]["target"], TJson::parse("[55,-37,-50]"));
  for (const char* colour : {"black", "cyan", "magenta", "yellow", "paper", "cm", "cy", "my"})
    EXPECT_TRUE(client->IsDocumentAvailable("velmora-colors", colour)) << colour;
  const TJson standard = client->GetDocument("velmora-central", "scoring_Standard");
  EXPECT_EQ(standard["color_codes"], TJson::parse("[68,58,0]"));
  ASSERT_FALSE(jobDb.empty());
  EXPECT_TRUE(client->IsDocumentAvailable(jobDb, "measurement_7"));
  EXPECT_EQ(client->GetDocument(jobDb, "scoring")["name"], "Standard");
  const TJson sheet = client->GetDocument(jobDb, "scoring_7");
  ASSERT_TRUE(sheet["total"].is_number()) << sheet.dump().substr(0, 300);
  EXPECT_GT(sheet["total"].get<double>(), 0);
  const TJson fromSheet = client->GetDocument("velmora-targetsets", "Catalogue 2024-311 7");
  EXPECT_EQ(fromSheet.value("name", ""), "Catalogue 2024-311 7");
  ASSERT_TRUE(fromSheet["inks"].is_object());
  EXPECT_TRUE(fromSheet["inks"].contains("cyan")) << fromSheet.dump().substr(0, 300);
  // The standard's files were installed where the installation reads them.
  EXPECT_TRUE(fs::exists(home / "home/Documents/ZQ/Import/targetset/PSO/sheetfed/2007/PSO_Coated_v2.json"));
}

}  // namespace
}  // namespace vel::test
