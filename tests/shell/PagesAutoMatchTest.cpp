// The auto-match page of the whole program against the development server:
// a new user creates a setting, chooses it for a source folder, and a scan
// copied into that folder becomes a listed job; editing a stored setting
// keeps the members the page does not show.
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

class PagesAutoMatchTest : public Pages2ProgramFixture {
 protected:
  void SetUp() override {
    Pages2ProgramFixture::SetUp();
    // What a scan needs besides its auto-match setting: a press, a target
    // set with its ink targets and a scoring sheet.
    Put("velmora-central", {{"_id", "press_4"}, {"type", "press"}, {"name", "XL 4"}, {"number_of_units", 4},
                            {"ink_keys", {{"count", 24}}}});
    Put("velmora-central", {{"_id", "targetset_ISO"}, {"type", "targetset"}, {"name", "ISO Coated v2"},
                            {"delta_e_formula", "CIE L*a*b*"}, {"tvi_formula", "tvi_density"}});
    Put("velmora-central", InkTarget("black", {16, 0, 0}, 1.8));
    Put("velmora-central", InkTarget("cyan", {55, -37, -50}, 1.45));
    Put("velmora-central", InkTarget("magenta", {48, 74, -3}, 1.4));
    Put("velmora-central", InkTarget("yellow", {89, -5, 93}, 1.05));
    Put("velmora-central", InkTarget("paper", {95, 0, -2}, 0.07));
    Put("velmora-central", {{"_id", "scoring_std"}, {"type", "scoring-sheet"}, {"name", "Standard"}});
    // Reading an SVF scan looks up the spot colour tolerances there.
    Put("velmora-colors", {{"_id", "spot"}, {"type", "inktarget"}, {"color_id", "spot"}});
  }

  // A scan of a sheet of the job copied into the folder, written a while
  // ago so that the poll takes it as complete.
  void CopyScan(const std::string& folder, const std::string& file, const std::string& job) {
    const std::string text = Replace(ReadSample("sheet_600.svf"), "JobName:\tCatalogue 2024-311", "JobName:\t" + job);
    const std::string temporary = home / "scan.tmp";
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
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
};

// The walk the trial could not take: no auto-match setting exists, the user
// creates one on the page, picks it for source folder 1, and a scan copied
// there becomes a job on the jobs page.
TEST_F(PagesAutoMatchTest, ASettingMadeOnThePageLetsAScanBecomeAJob) {
  const std::string folder = home / "scans/press 1";
  fs::create_directories(folder);
  Put("velmora-central", {{"_id", "config-report"}, {"folder_source_1", folder}});
  const int rc = RunProgram([&] {
    Go("#/automatch");
    EXPECT_TRUE(Until("!document.querySelector('p.automatch-empty').hidden")) << "no settings yet";
    Click("button.new-automatch");
    ASSERT_TRUE(Until(HasOption("select.automatch-press-field", "press_4") + " && " +
                      HasOption("select.automatch-targetset-field", "targetset_ISO")))
        << Errors();
    // The choices show names, not ids.
    EXPECT_EQ(Eval("document.querySelector('select.automatch-press-field option[value=\"press_4\"]').textContent"),
              "XL 4");
    // Without a press and a target set nothing is saved.
    Type("input.automatch-name-field", "Press 1 sheets");
    Click("button.save-automatch");
    EXPECT_EQ(Eval("document.querySelector('.automatch-editor p.problem').textContent"),
              "Choose a press and a target set.");
    Type("select.automatch-press-field", "press_4");
    Type("select.automatch-targetset-field", "targetset_ISO");
    Type("select.automatch-scoring-field", "scoring_std");
    Click("button.save-automatch");
    ASSERT_TRUE(Until(Shows("td.automatch-name", "Press 1 sheets"))) << Eval("seen").dump() << Errors();
    EXPECT_TRUE(Eval("seen.indexOf('loaded:automatch') >= 0").get<bool>());
    EXPECT_EQ(Eval(Shows("td.automatch-press", "XL 4")), true);

    // The folder's choice lists it now.
    Go("#/settings");
    ASSERT_TRUE(Until(HasOption("select.automatch-source-1", "automatch_Press 1 sheets"))) << Errors();
    Type("select.automatch-source-1", "automatch_Press 1 sheets");
    Click("button.save-settings");
    ASSERT_TRUE(Until("!document.querySelector('.saved').hidden")) << Errors();

    // The jobs page watches the folder; the scan's job appears.
    Go("#/jobs");
    ASSERT_TRUE(Until("!!document.getElementById('watch')"));
    if (Eval("document.getElementById('watch').checked") != true) Click("#watch");
    ASSERT_TRUE(Until("document.getElementById('watch').checked", 10s));
    CopyScan(folder, "first.svf", "Trial job");
    ASSERT_TRUE(Until("seen.indexOf('created:job') >= 0 && " + Shows("td.job-name", "Trial job"),
                      std::chrono::seconds(120)))
        << Eval("seen").dump() << Errors();
    EXPECT_EQ(Errors(), "[]");
  });
  ASSERT_EQ(rc, 0);
  const TJson stored = client->GetDocument("velmora-central", "automatch_Press 1 sheets");
  EXPECT_EQ(stored.value("type", ""), "automatch");
  EXPECT_EQ(stored.value("press", ""), "press_4");
  EXPECT_EQ(stored.value("targetset", ""), "targetset_ISO");
  EXPECT_EQ(stored.value("scoring", ""), "scoring_std");
  EXPECT_EQ(stored.value("tvi_curve", ""), "C");
  EXPECT_EQ(client->GetDocument("velmora-central", "config-report").value("automatch_source_1", ""),
            "automatch_Press 1 sheets");
}

// Editing a stored setting changes what the page shows and keeps the
// colour bar's tints and members the page does not know; its id stays.
TEST_F(PagesAutoMatchTest, EditingKeepsWhatThePageDoesNotShow) {
  const TJson raster = {{"HighLight", 3}, {"Quarter", 20}, {"Half", 50}, {"TriQuarter", 70}, {"Shadow", 0}};
  Put("velmora-central", {{"_id", "automatch_Old"}, {"type", "automatch"}, {"name", "Old"}, {"press", "press_4"},
                          {"targetset", "targetset_ISO"}, {"tvi_curve", "D"}, {"raster", raster},
                          {"site_note", "kept"}});
  const int rc = RunProgram([&] {
    Go("#/automatch");
    ASSERT_TRUE(Until(Shows("td.automatch-name", "Old"))) << Errors();
    Click("tr.automatch button.edit");
    ASSERT_TRUE(Until("!document.querySelector('.automatch-editor').hidden"));
    EXPECT_EQ(Eval("document.querySelector('select.automatch-press-field').value"), "press_4");
    EXPECT_EQ(Eval("document.querySelector('select.automatch-tvi-curve-field').value"), "D");
    Type("input.automatch-name-field", "Renamed");
    Type("select.automatch-scoring-field", "scoring_std");
    Click("button.save-automatch");
    ASSERT_TRUE(Until(Shows("td.automatch-name", "Renamed"))) << Errors();
  });
  ASSERT_EQ(rc, 0);
  const TJson stored = client->GetDocument("velmora-central", "automatch_Old");
  EXPECT_EQ(stored.value("name", ""), "Renamed");
  EXPECT_EQ(stored.value("scoring", ""), "scoring_std");
  EXPECT_EQ(stored.value("tvi_curve", ""), "D");
  EXPECT_EQ(stored.value("raster", TJson()), raster);
  EXPECT_EQ(stored.value("site_note", ""), "kept");
}

}  // namespace
}  // namespace vel::test
