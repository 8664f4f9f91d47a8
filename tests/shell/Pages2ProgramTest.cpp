// What a new user does on the settings and press pages of the whole program
// reaches the database and comes back to the page, also after a restart.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "tests/shell/Pages2ProgramFixture.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using Pages2ProgramTest = Pages2ProgramFixture;

// Source folders, watching from start-up and the language survive a restart,
// and so does a member of the configuration the page does not know.
TEST_F(Pages2ProgramTest, SettingsSurviveARestart) {
  Put("velmora-central", {{"_id", "config-report"}, {"site_note", {{"kept", "by the test"}}}});
  Put("velmora-central", {{"_id", "automatch_Sheetfed"}, {"type", "automatch"}, {"name", "Sheetfed"}});
  const std::string folder = home / "scans/press 1";
  fs::create_directories(folder);
  int rc = RunProgram([&] {
    Go("#/settings");
    ASSERT_TRUE(Until("document.querySelectorAll('select.automatch-source-1 option').length === 2")) << Errors();
    // The dialog cancelled, then a folder chosen.
    dialogs.Push({});
    Click("button.browse-1");
    EXPECT_EQ(Eval("document.querySelector('input.folder-source-1').value"), "");
    dialogs.Push({folder});
    Click("button.browse-1");
    EXPECT_EQ(Eval("document.querySelector('input.folder-source-1').value"), folder);
    Type("select.automatch-source-1", "automatch_Sheetfed");
    Click("input.startup-watch");
    Type("select.language", "de");
    ASSERT_TRUE(Until("seen.indexOf('new:language') >= 0")) << Errors();
    // The watch switch and the language are stored by the program's own
    // commands; saving waits until they are.
    ASSERT_TRUE(Until("(function (c) { return c.startup_watch === true && c.language === 'de'; })"
                      "(JSON.parse(host.GetConfigDoc()))"));
    Click("button.save-settings");
    EXPECT_TRUE(Until("!document.querySelector('.saved').hidden")) << Errors();
  });
  ASSERT_EQ(rc, 0);
  const TJson stored = client->GetDocument("velmora-central", "config-report");
  EXPECT_EQ(stored.value("site_note", TJson()), TJson({{"kept", "by the test"}}));

  rc = RunProgram([&] {
    Go("#/settings");
    ASSERT_TRUE(Until("document.querySelector('input.folder-source-1').value !== ''")) << Errors();
    EXPECT_EQ(Eval("document.querySelector('input.folder-source-1').value"), folder);
    EXPECT_EQ(Eval("document.querySelector('select.automatch-source-1').value"), "automatch_Sheetfed");
    EXPECT_EQ(Eval("document.querySelector('input.startup-watch').checked"), true);
    EXPECT_EQ(Eval("document.querySelector('select.language').value"), "de");
    Click("button.save-settings");
    EXPECT_TRUE(Until("!document.querySelector('.saved').hidden")) << Errors();
  });
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(client->GetDocument("velmora-central", "config-report").value("site_note", TJson()),
            TJson({{"kept", "by the test"}}));
}

// A new press with the four units it starts with is saved and listed; the
// page's help is at hand.
TEST_F(Pages2ProgramTest, ANewPressWithFourUnitsIsSavedAndListed) {
  const int rc = RunProgram([&] {
    Go("#/presses");
    // The page's help, installed with the program, is the one it opens.
    Click("#help");
    EXPECT_TRUE(Until("/\\/help\\/en\\/help_presses\\.html$/.test(document.getElementById('help-frame').src)"))
        << Eval("document.getElementById('help-frame').src").dump();
    const std::string help = Eval("decodeURIComponent(document.getElementById('help-frame').src.slice(7))");
    EXPECT_TRUE(fs::is_regular_file(help)) << help;
    Click("#help-close");
    Click("button.new-press");
    ASSERT_TRUE(Until("document.querySelectorAll('tr.unit').length === 4")) << Errors();
    Type("input.press-name-field", "Pages press");
    Click("button.save-press");
    ASSERT_TRUE(Until(Shows("td.press-name", "Pages press"))) << Eval("seen").dump() << Errors();
    EXPECT_EQ(Eval("Array.from(document.querySelectorAll('tr.press')).find(function (r) {"
                   " return r.querySelector('td.press-name').textContent === 'Pages press'; })"
                   ".querySelector('td.press-units').textContent"),
              "4");
  });
  EXPECT_EQ(rc, 0);
  const TJson press = client->GetDocument("velmora-central", "press_Pages press");
  EXPECT_EQ(press.value("number_of_units", 0), 4);
  EXPECT_EQ(press["unit_nonperfecting"].size(), 4u);
}

}  // namespace
}  // namespace vel::test
