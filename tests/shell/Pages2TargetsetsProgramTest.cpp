// What a new user does on the target-set page of the whole program: the
// set-up and the catalogue reach the database and the page lists them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "tests/shell/Pages2ProgramFixture.h"

namespace vel::test {
namespace {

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

}  // namespace
}  // namespace vel::test
