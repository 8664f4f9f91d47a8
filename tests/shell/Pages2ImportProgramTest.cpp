// The target-set page of the whole program: a target-set file imported and
// confirmed on the page is listed with its ink targets.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>

#include "tests/shell/Pages2ProgramFixture.h"

namespace vel::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using Pages2ImportProgramTest = Pages2ProgramFixture;

// A target-set file imported and confirmed is listed with its ink targets;
// its name, with quotes and markup, shows as text.
TEST_F(Pages2ImportProgramTest, AnImportedTargetSetFileIsListedWithItsInkTargets) {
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
