// What a new user does on the target-set page of the whole program: the
// set-up, the catalogue and an imported file reach the database and the
// page lists them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <memory>

#include "tests/shell/Pages2ProgramFixture.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using Pages2TargetsetsProgramTest = Pages2ProgramFixture;

// A fresh server: the standard chosen at set-up is installed with progress
// once the program's objects are loaded, and a set chosen from the
// catalogue joins it; both are listed.
TEST_F(Pages2TargetsetsProgramTest, SetUpAndTheCatalogueInstallTargetSetsThePageLists) {
  Put("velmora-central", {{"_id", "config-report"}, {"setup_targetsets", {"sheetfed\\2013"}}});
  home.Write("home/Documents/ZQ/Import/targetset/PSO/sheetfed/2013/ISO 12647-2 -2013 coated.json",
             json::array({{{"_id", "targetset_Set-up coated"}, {"type", "targetset"}, {"name", "Set-up coated"}},
                          {{"_id", "inktarget_setup_cyan"}, {"type", "inktarget"}, {"color", "cyan"},
                           {"color_id", "cyan"}, {"targetset_id", "targetset_Set-up coated"}}})
                 .dump());
  Put("velmora-preinstalled-targetsets",
      {{"_id", "pre_gracol"}, {"type", "targetset"}, {"name", "Catalogue GRACoL"}, {"inks", json::object()}});
  const int rc = RunProgram([&] {
    Go("#/targetsets");
    // The progress bar appeared, reached the end and went away again.
    ASSERT_TRUE(Until("(function (e) { return !!e && e.hidden && e.querySelector('progress').value === 100; })"
                      "(document.getElementById('setup-progress'))",
                      120s))
        << Eval("seen").dump() << Errors();
    ASSERT_TRUE(Until(Shows("td.targetset-name", "Set-up coated"))) << Errors();

    Click("button.show-catalogue");
    ASSERT_TRUE(Until(Shows(".catalogue-name", "Catalogue GRACoL"))) << Errors();
    Click("input.catalogue-choice[value='pre_gracol']");
    Click("button.install-chosen");
    EXPECT_TRUE(Until(Shows("td.targetset-name", "Catalogue GRACoL"))) << Errors();
  });
  EXPECT_EQ(rc, 0);
}

// A target-set file imported and confirmed is listed with its ink targets;
// its name, with quotes and markup, shows as text.
TEST_F(Pages2TargetsetsProgramTest, AnImportedTargetSetFileIsListedWithItsInkTargets) {
  const std::string name = "Import \"Q\" <b>bold</b>";
  const std::string file =
      home.Write("files/import.json",
                 json::array({{{"_id", "x"}, {"type", "targetset"}, {"name", name}},
                              {{"type", "inktarget"}, {"color", "cyan"}, {"color_id", "cyan"},
                               {"lab", {{"target", {55, -37, -50}}}}, {"density", {{"target", 1.45}}}},
                              {{"type", "inktarget"}, {"color", "black"}, {"color_id", "black"},
                               {"lab", {{"target", {16, 0, 0}}}}, {"density", {{"target", 1.8}}}}})
                     .dump());
  auto targetsetDialogs = std::make_shared<TScriptedFileDialogs>();
  targetsetDialogs->Push({file});
  const int rc = RunProgram([&] {
    GlobalReportServer->SetTargetsetFileDialogs(targetsetDialogs);
    Go("#/targetsets");
    Click("button.import-file");
    ASSERT_TRUE(Until(Shows(".pending-name", name))) << Eval("seen").dump() << Errors();
    Click("button.confirm-import");
    ASSERT_TRUE(Until(Shows("td.targetset-name", name))) << Errors();
    Eval("Array.from(document.querySelectorAll('td.targetset-name')).find(function (e) { return e.textContent === " +
         json(name).dump() + "; }).click()");
    EXPECT_TRUE(Until("document.querySelectorAll('td.ink-name').length === 2")) << Texts("td.ink-name").dump();
    EXPECT_EQ(Eval("document.querySelectorAll('#pages b').length"), 0);
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace vel::test

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
