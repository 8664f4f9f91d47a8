// With the database server stopped, the pages of the whole program tell the
// user why a function failed, in the program's own words, and never show a
// failure as missing data.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tests/shell/Pages2ProgramFixture.h"

namespace vel::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using StoppedDatabasePagesTest = Pages2ProgramFixture;

TEST_F(StoppedDatabasePagesTest, ThePagesShowWhyTheyFailed) {
  Put("velmora-central", {{"_id", "targetset_ISO"}, {"type", "targetset"}, {"name", "ISO Coated v2"}});
  const std::string stopped = "Database server is stopped.";
  const int rc = RunProgram([&] {
    db.Stop();
    const auto banner = [&](const std::string& line) {
      return Until("Array.from(document.querySelectorAll('#errors div')).some(function (e) {"
                   " return e.textContent.indexOf(" + json(line).dump() + ") === 0; })",
                   30s);
    };
    struct Case {
      const char* what;
      std::function<void()> act;
      std::string line;  // the banner line starts with it
    };
    const Case cases[] = {
        {"saving a press",
         [&] {
           Go("#/presses");
           Click("button.new-press");
           ASSERT_TRUE(Until("!!document.querySelector('input.press-name-field')"));
           Type("input.press-name-field", "Stopped press");
           Click("button.save-press");
         },
         "Error calling host function: SavePress: " + stopped},
        // The spot sets are read last; the banner shows the last error.
        {"the target-set list", [&] { Go("#/targetsets"); },
         "Error calling host function: GetSpotTargetsets: " + stopped},
        {"opening a job", [&] { Eval("(host.LoadJob('Some job'), 0)"); }, "Error on job load: " + stopped},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      Eval("document.getElementById('errors-dismiss').click()");
      c.act();
      EXPECT_TRUE(banner(c.line)) << Errors();
    }
    // An empty list would read as lost target sets.
    EXPECT_EQ(Eval(Shows("p.empty", "The target sets cannot be read now; the message above says why.")), true);
    EXPECT_EQ(Eval(Shows("p.empty", "No target sets yet")), false);
    EXPECT_EQ(Errors().find("Job index document not found"), std::string::npos) << Errors();
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace vel::test
