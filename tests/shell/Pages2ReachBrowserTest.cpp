// The trend chart, the job score in the frame, the language without a text
// file and the desktop commands, in a real WebKit view with the real bridge;
// the natives they call answer from a script of the test.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include <map>
#include <set>
#include <vector>

#include "shell/commands/NativeTable.h"
#include "tests/shell/NativeArguments.h"
#include "tests/shell/ScriptedPagesFixture.h"

namespace vel::test {
namespace {

using nlohmann::json;

struct TScript {
  std::map<std::string, std::vector<TJson>> answers;  // a queue per name; the last answer stays
  std::map<std::string, std::vector<json>> calls;
};
TScript* theScript = nullptr;

TNativeResult Scripted(TNativeCall& call) {
  const std::string name(call.Name());
  theScript->calls[name].push_back(json::parse(ArgumentsOf(call).dump()));
  auto found = theScript->answers.find(name);
  if (found == theScript->answers.end() || found->second.empty()) return std::nullopt;
  TJson answer = found->second.front();
  if (found->second.size() > 1) found->second.erase(found->second.begin());
  return answer;
}

const std::set<std::string> kScriptedNames = {
    "GetLanguage", "GetHelpPage", "GetInitErrors", "GetJobsTrendData", "ProperDate", "GetConfigDoc",
    "GetAutoMatch", "SetLanguage", "ShowOSK", "OpenInBrowser", "PerformV3Upgrade", "CheckNeededTargetsetSetup",
    "GetCurrentJob", "GetMeasurementsScoring", "GetAllSides", "GetScoring"};

std::vector<TNativeRow> PageTable() {
  std::vector<TNativeRow> rows(NativeTable().begin(), NativeTable().end());
  for (auto& row : rows)
    if (kScriptedNames.count(std::string(row.name))) row.handler = Scripted;
  return rows;
}

TJson Text(const json& value) { return TJson(value.dump()); }

class Pages2ReachBrowserTest : public ScriptedPagesFixture {
 protected:
  Pages2ReachBrowserTest() : ScriptedPagesFixture(PageTable(), 1200, 800) {}

  void SetUp() override {
    theScript = &script;
    Answer("GetLanguage", Text(json::object()));
    Answer("GetHelpPage", TJson(""));
    Answer("GetCurrentJob", Text(json::object()));
    Answer("GetScoring", Text(json::object()));
    Answer("GetAutoMatch", Text(json::object()));
    Answer("GetConfigDoc", Text({{"_id", "config-report"}, {"language", "en"}}));
    Answer("PerformV3Upgrade", TJson(false));
    ScriptedPagesFixture::SetUp();
  }
  void TearDown() override {
    ScriptedPagesFixture::TearDown();
    theScript = nullptr;
  }

  void Answer(const std::string& name, TJson answer) { script.answers[name] = {std::move(answer)}; }
  const std::vector<json>& Calls(const std::string& name) { return script.calls[name]; }

  TScript script;
};

json Row(const std::string& job, const std::string& time, const json& score, const std::string& colour) {
  return {{"id", job}, {"key", time}, {"value", score}, {"doc", {{"_id", job}, {"current_scoring_color", colour}}}};
}

// Showing the page asks for a new reading; "trenddata:refresh" draws what
// the program then has. Jobs without a score are left out.
TEST_F(Pages2ReachBrowserTest, TheTrendChartDrawsTheScoredJobs) {
  Answer("ProperDate", TJson("1.12.2026"));
  script.answers["GetJobsTrendData"] = {
      Text(json::array({Row("B <b>x</b>", "2026-12-02T08:00:00", 60, "warn"),
                        Row("A", "2026-12-01T08:00:00", 90, "success"),
                        Row("Unscored", "2026-12-03T08:00:00", nullptr, "")})),
      Text(json::array({Row("C", "2026-12-03T08:00:00", 40, "error"), Row("B", "2026-12-02T08:00:00", 60, "warn"),
                        Row("A", "2026-12-01T08:00:00", 90, "success")}))};
  Open("#/trend");
  ASSERT_TRUE(Until("document.querySelectorAll('circle.trend-point').length === 2"));
  EXPECT_EQ(Texts("circle.trend-point title"), json::array({"A: 90", "B <b>x</b>: 60"}));
  EXPECT_EQ(Eval("document.querySelectorAll('.trend b').length"), 0);
  EXPECT_EQ(Eval("document.querySelector('circle.trend-point').getAttribute('fill')"), "#2e7d32");
  EXPECT_EQ(Texts(".trend-count"), json::array({"Jobs with a score: 2"}));
  Broadcast("trenddata:refresh");
  ASSERT_TRUE(Until("document.querySelectorAll('circle.trend-point').length === 3"));
  EXPECT_EQ(Calls("GetJobsTrendData"), (std::vector<json>{json::array({false}), json::array({true})}));
  EXPECT_EQ(Calls("ProperDate").front(), json::array({"2026-12-01T08:00:00"}));
}

// The job's score in the frame follows the program's broadcasts on every
// page.
TEST_F(Pages2ReachBrowserTest, TheFrameShowsTheJobScore) {
  Open("#/trend");
  ASSERT_TRUE(Until("!!vel.router.current()"));
  EXPECT_EQ(Eval("document.getElementById('job-score')"), json());
  Broadcast("recalculating:score:0");
  ASSERT_TRUE(Until("!!document.getElementById('job-score') && !document.getElementById('job-score').hidden"));
  EXPECT_EQ(Eval("document.getElementById('job-score').textContent"), "Job score: being worked out\u2026");
  Broadcast("newjobscore:87:success");
  ASSERT_TRUE(Until("!!document.querySelector('#job-score .score-success')"));
  EXPECT_EQ(Eval("document.querySelector('#job-score .score').textContent"), "87");
  Broadcast("cleared:currentjob");
  EXPECT_TRUE(Until("document.getElementById('job-score').hidden"));
}

// A language without its text file is named on the page; one with its file
// is not.
TEST_F(Pages2ReachBrowserTest, ALanguageWithoutItsTextFileIsNamed) {
  Open("#/settings");
  ASSERT_TRUE(Until("!!document.querySelector('select.language')"));
  EXPECT_EQ(Eval("document.querySelector('.language-missing').hidden"), true);
  Type("select.language", "fr");
  ASSERT_TRUE(Until("!document.querySelector('.language-missing').hidden"));
  EXPECT_EQ(Eval("document.querySelector('.language-missing').textContent"),
            "There is no text file for this language; the pages stay in English. (Fran\u00e7ais)");
  Answer("GetLanguage", Text({{"Settings", "Einstellungen"}}));
  Type("select.language", "de");
  EXPECT_TRUE(Until("document.querySelector('.language-missing').hidden"));
  EXPECT_EQ(Calls("SetLanguage"), (std::vector<json>{json::array({"fr"}), json::array({"de"})}));
}

// The keyboard is at hand on every page; the job's database opens from the
// settings.
TEST_F(Pages2ReachBrowserTest, TheDesktopCommandsAreReachable) {
  Open("#/settings");
  ASSERT_TRUE(Until("!!document.querySelector('button.open-job-database')"));
  Click("#keyboard");
  Click("button.open-job-database");
  EXPECT_EQ(Calls("ShowOSK").size(), 1u);
  EXPECT_EQ(Calls("OpenInBrowser"), std::vector<json>{json::array({"raw_database"})});
}

}  // namespace
}  // namespace vel::test
