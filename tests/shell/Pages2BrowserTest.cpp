// The target-set, settings and press pages in a real WebKit view on a
// virtual display, installed as the program installs them and talking to the
// real bridge. The natives they call answer from a script of the test, so
// each case can check exactly what the page sends: a configuration saved
// with the members the page does not know, a cancelled folder dialog, an
// imported file confirmed set by set, a new press's units.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "common/EmbeddedResources.h"
#include "shell/commands/NativeTable.h"
#include "shell/host/IHostServer.h"
#include "shell/service/ReportResources.h"
#include "tests/shell/NativeArguments.h"
#include "tests/shell/ScriptedPagesFixture.h"

namespace vel::test {
namespace {

using nlohmann::json;

// What the scripted natives answer (a queue per name: the last answer
// stays) and what they were called with.
struct TScript {
  std::map<std::string, std::vector<TJson>> answers;  // no entry: undefined
  std::map<std::string, std::vector<json>> calls;
};
TScript* theScript = nullptr;

TNativeResult Scripted(TNativeCall& call) {
  const std::string name(call.Name());
  theScript->calls[name].push_back(ArgumentsOf(call));
  auto found = theScript->answers.find(name);
  if (found == theScript->answers.end() || found->second.empty()) return std::nullopt;
  TJson answer = found->second.front();
  if (found->second.size() > 1) found->second.erase(found->second.begin());
  return answer;
}

const std::set<std::string> kScriptedNames = {
    "GetLanguage", "GetHelpPage", "GetCurrentJob", "GetMeasurementsScoring", "GetAllSides", "GetScoring",
    "GetTargetsets", "GetSpotTargetsets", "GetInktargets", "GetInktarget", "SaveTargetset", "SaveInktarget",
    "DeleteTargetset", "GetPreinstalledTargetsets", "ImportTargetsetsFromPreinstalled", "ImportData",
    "GetPendingImport", "CheckNeededTargetsetSetup", "GetConfigDoc", "GetAutoMatch", "SaveConfigDoc",
    "BrowseForConfigFolder", "SaveAutoStartWatch", "SetLanguage", "SetActiveMonitor", "GetPresses", "GetPress",
    "SavePress", "GetInitErrors"};

std::vector<TNativeRow> PageTable() {
  std::vector<TNativeRow> rows(NativeTable().begin(), NativeTable().end());
  for (auto& row : rows)
    if (kScriptedNames.count(std::string(row.name))) row.handler = Scripted;
  return rows;
}

// Answers of rows whose result is JSON text travel as text; those of rows
// whose result is a JSON object or array travel as the value itself.
TJson Text(const json& value) { return TJson(value.dump()); }
TJson Value(const json& value) { return TJson::parse(value.dump()); }

class Pages2BrowserTest : public ScriptedPagesFixture {
 protected:
  Pages2BrowserTest() : ScriptedPagesFixture(PageTable(), 1200, 800) {}

  void SetUp() override {
    theScript = &script;
    Answer("GetLanguage", Text(json::object()));
    Answer("GetHelpPage", TJson(""));
    Answer("GetCurrentJob", Text(json::object()));
    Answer("GetScoring", Text({{"Standard", {{"_id", "scoring_Standard"}, {"name", "Standard"}}}}));
    Answer("GetTargetsets", Value(json::object()));
    Answer("GetSpotTargetsets", Value(json::object()));
    Answer("GetInktargets", Text(json::array()));
    Answer("GetPreinstalledTargetsets", Value(json::array()));
    Answer("GetAutoMatch", Text(json::object()));
    Answer("GetPresses", Text(json::object()));
    ScriptedPagesFixture::SetUp();
  }
  void TearDown() override {
    ScriptedPagesFixture::TearDown();
    theScript = nullptr;
  }

  void Answer(const std::string& name, TJson answer) { script.answers[name] = {std::move(answer)}; }

  const std::vector<json>& Calls(const std::string& name) { return script.calls[name]; }
  json Last(const std::string& name) { return Calls(name).empty() ? json() : Calls(name).back(); }
  // The JSON text argument i of the last call, parsed.
  json LastDoc(const std::string& name, std::size_t i = 0) {
    const json args = Last(name);
    return args.is_array() && args.size() > i ? json::parse(args[i].get<std::string>()) : json();
  }

  TScript script;
};

// The configuration is saved from what the program answers when saving, in
// the page's fields only: members the page does not know and changes made
// meanwhile by the program's own commands survive.
TEST_F(Pages2BrowserTest, SettingsAreSavedFromTheProgramsConfigurationInTheirFieldsOnly) {
  const json config = {{"_id", "config-report"}, {"_rev", "1-a"}, {"folder_source_1", "/scans/one"},
                       {"folder_source_2", ""}, {"automatch_source_1", "automatch_Sheetfed"},
                       {"template_sheet_report", "<job>_<sheet_number>"}, {"startup_watch", false},
                       {"language", "en"}, {"active_monitor", 1}, {"site_note", {{"kept", true}}}};
  Answer("GetConfigDoc", Text(config));
  Answer("GetAutoMatch", Text({{"Sheetfed", {{"_id", "automatch_Sheetfed"}, {"name", "Sheetfed"}}},
                               {"Web <b>A</b>", {{"_id", "automatch_Web"}, {"name", "Web <b>A</b>"}}}}));
  Answer("SaveConfigDoc", TJson("2-b"));
  Open("#/settings");
  ASSERT_TRUE(Until("!!document.querySelector('input.folder-source-1')"));
  EXPECT_EQ(Eval("document.querySelector('input.folder-source-1').value"), "/scans/one");
  EXPECT_EQ(Eval("document.querySelector('select.automatch-source-1').value"), "automatch_Sheetfed");
  EXPECT_EQ(Texts("select.automatch-source-2 option"), json::array({"None", "Sheetfed", "Web <b>A</b>"}));
  EXPECT_EQ(Eval("document.querySelector('input.monitor').value"), "1");

  // Browse: a cancelled dialog (empty answer) keeps the field; a chosen
  // folder replaces it. The dialog opens at the field's folder.
  Answer("BrowseForConfigFolder", TJson(""));
  Click("button.browse-1");
  EXPECT_EQ(Last("BrowseForConfigFolder"), json::array({"/scans/one"}));
  EXPECT_EQ(Eval("document.querySelector('input.folder-source-1').value"), "/scans/one");
  Answer("BrowseForConfigFolder", TJson("/scans/two 'b'"));
  Click("button.browse-2");
  EXPECT_EQ(Eval("document.querySelector('input.folder-source-2').value"), "/scans/two 'b'");
  Type("select.automatch-source-2", "automatch_Web");
  Type("input.template_production_report", "<job>_prod");
  // A new language builds the page again; the edits not saved yet stay.
  Eval("(document.querySelector('.settings').id = 'before', 0)");
  Broadcast("new:language");
  ASSERT_TRUE(Until("!!document.querySelector('.settings') && !document.getElementById('before')"));
  EXPECT_EQ(Eval("document.querySelector('input.folder-source-2').value"), "/scans/two 'b'");
  EXPECT_EQ(Eval("document.querySelector('select.automatch-source-2').value"), "automatch_Web");

  // Meanwhile the watch switch went through its own command.
  json meanwhile = config;
  meanwhile["_rev"] = "1-c";
  meanwhile["startup_watch"] = true;
  Answer("GetConfigDoc", Text(meanwhile));
  Click("input.startup-watch");
  EXPECT_EQ(Last("SaveAutoStartWatch"), json::array({true}));

  Click("button.save-settings");
  ASSERT_EQ(Calls("SaveConfigDoc").size(), 1u);
  json expected = meanwhile;
  expected["folder_source_2"] = "/scans/two 'b'";
  expected["automatch_source_2"] = "automatch_Web";
  expected["automatch_source_3"] = "";
  expected["folder_source_3"] = "";
  expected["template_production_report"] = "<job>_prod";
  EXPECT_EQ(LastDoc("SaveConfigDoc"), expected);
  EXPECT_EQ(Eval("document.querySelector('.saved').hidden"), false);

  // Language and monitor act at once.
  Type("select.language", "de");
  EXPECT_EQ(Last("SetLanguage"), json::array({"de"}));
  Type("input.monitor", "2");
  Click("button.set-monitor");
  EXPECT_EQ(Last("SetActiveMonitor"), json::array({2}));
  // A failed save (undefined) does not claim success.
  script.answers.erase("SaveConfigDoc");
  Click("button.save-settings");
  EXPECT_EQ(Calls("SaveConfigDoc").size(), 2u);
  EXPECT_EQ(Eval("document.querySelector('.saved').hidden"), true);
}

// Names from target files show as text; an imported file waits for the
// user, who imports the sets chosen (those whose name is taken start
// unchosen): each target set first, then its ink targets.
TEST_F(Pages2BrowserTest, AnImportedFileIsStoredSetBySetOnceConfirmed) {
  const std::string odd = "Coated \"v2\" <b>bold</b>";
  Answer("GetTargetsets", Value({{odd, {{"_id", "targetset_odd"}, {"_rev", "3-x"}, {"name", odd}}}}));
  Open("#/targetsets");
  ASSERT_TRUE(Until("document.querySelectorAll('td.targetset-name').length === 1"));
  EXPECT_EQ(Texts("td.targetset-name"), json::array({odd}));
  EXPECT_EQ(Eval("document.querySelectorAll('#pages b').length"), 0);
  EXPECT_EQ(Eval("document.querySelector('.first-run').hidden"), true);

  // The chosen set's ink targets: one kept in the set, one of its own.
  Answer("GetInktargets",
         Text(json::array(
             {{{"key", {"targetset_odd", "cyan"}}, {"value", {{"_id", "targetset_odd"}}},
               {"doc", {{"_id", "inktarget_cyan"}, {"color", "Cyan <i>"}, {"color_id", "cyan"},
                        {"lab", {{"target", {55, -37, -50}}}}, {"density", {{"target", 1.45}}}}}},
              {{"key", {"targetset_odd", "black"}}, {"value", json::object()},
               {"doc", {{"_id", "targetset_odd"}, {"inks", {{"black", {{"color", "Black"}, {"color_id", "black"}}}}}}}}})));
  Eval("document.querySelector('td.targetset-name').click()");
  EXPECT_EQ(Last("GetInktargets"), json::array({"targetset_odd"}));
  EXPECT_EQ(Texts("td.ink-name"), json::array({"Cyan <i>", "Black"}));

  // Editing the cyan aim saves the program's own document of it, changed.
  Answer("GetInktarget", Value({{"_id", "inktarget_cyan"}, {"_rev", "1-i"}, {"color_id", "cyan"},
                               {"targetset_id", "targetset_odd"}, {"lab", {{"target", {55, -37, -50}}}},
                               {"density", {{"target", 1.45}, {"tolerance", 0.1}}}}));
  Eval("document.querySelector('tr.inktarget').click()");
  EXPECT_EQ(Last("GetInktarget"), json::array({"targetset_odd", "cyan"}));
  Type("input.ink-l", "56.5");
  Type("input.ink-density", "1.5");
  Click("button.save-ink");
  EXPECT_EQ(LastDoc("SaveInktarget"),
            json({{"_id", "inktarget_cyan"}, {"_rev", "1-i"}, {"color_id", "cyan"}, {"targetset_id", "targetset_odd"},
                  {"lab", {{"target", {56.5, -37, -50}}}}, {"density", {{"target", 1.5}, {"tolerance", 0.1}}}}));

  // A target-set file: its CxF templates would go over the chosen set,
  // named by its name.
  Click("button.import-file");
  EXPECT_EQ(Last("ImportData"), json::array({"targetsets", "Coated \"v2\" <b>bold</b>"}));
  const json fresh = {{"_id", "targetset_Fresh"}, {"type", "targetset"}, {"name", "Fresh"}};
  const json taken = {{"_id", "targetset_Old"}, {"type", "targetset"}, {"name", "Old"}, {"duplicate_name", true}};
  const json ink1 = {{"_id", "inktarget_targetset_Fresh_cyan"}, {"targetset_id", "targetset_Fresh"}, {"color", "cyan"}};
  const json ink2 = {{"_id", "inktarget_targetset_Fresh_black"}, {"targetset_id", "targetset_Fresh"}, {"color", "black"}};
  Answer("GetPendingImport", Text({{"targetsets", {{"Fresh", fresh}, {"Old", taken}}},
                                   {"inktargets", {{"Fresh", {ink1, ink2}}, {"Old", json::array()}}}}));
  Broadcast("targetset:importready");
  ASSERT_TRUE(Until("document.querySelectorAll('.pending li').length === 2"));
  EXPECT_EQ(Last("GetPendingImport"), json::array({"targetsets"}));
  EXPECT_EQ(Texts(".pending-name"), json::array({"Fresh", "Old"}));
  EXPECT_EQ(Eval("Array.from(document.querySelectorAll('input.pending-choice')).map(function (b) { return b.checked; })"),
            json::array({true, false}));

  Answer("SaveTargetset", TJson("Fresh"));
  Click("button.confirm-import");
  ASSERT_EQ(Calls("SaveTargetset").size(), 1u);
  json stored = fresh;
  EXPECT_EQ(LastDoc("SaveTargetset"), stored);
  ASSERT_EQ(Calls("SaveInktarget").size(), 3u);  // the edited aim, then the two imported inks
  EXPECT_EQ(json::parse(Calls("SaveInktarget")[1][0].get<std::string>()), ink1);
  EXPECT_EQ(json::parse(Calls("SaveInktarget")[2][0].get<std::string>()), ink2);
  EXPECT_EQ(Eval("document.querySelector('.pending-part').hidden"), true);

  // Deleting asks first and names the set by its id and revision.
  Click("tr.targetset button.delete");
  EXPECT_TRUE(Calls("DeleteTargetset").empty());
  Click(".confirm .confirm-yes");
  EXPECT_EQ(Last("DeleteTargetset"), json::array({odd, "targetset_odd", "3-x", false}));
  EXPECT_EQ(hostServer.quits, 0);
}

// Without target sets the page offers the catalogue; the first-run set-up
// is asked for once (the program starts it when its objects are loaded) and
// shows its progress on every page.
TEST_F(Pages2BrowserTest, FirstRunOffersTheCatalogueAndShowsTheSetUpProgress) {
  Answer("CheckNeededTargetsetSetup", Value(true));
  Answer("GetPreinstalledTargetsets",
         Value(json::array({{{"_id", "pre_iso"}, {"name", "ISO Coated v2"}}, {{"_id", "pre_gra"}, {"name", "GRACoL"}}})));
  Open("#/targetsets");
  ASSERT_TRUE(Until("document.querySelectorAll('.catalogue li').length === 2"));
  EXPECT_EQ(Eval("document.querySelector('.first-run').hidden"), false);
  EXPECT_EQ(Texts(".catalogue-name"), json::array({"ISO Coated v2", "GRACoL"}));
  Eval("document.querySelectorAll('input.catalogue-choice')[1].click()");
  Type("select.catalogue-scoring", "Standard");
  Click("button.install-chosen");
  EXPECT_EQ(LastDoc("ImportTargetsetsFromPreinstalled"), json({{"selected", {"pre_gra"}}, {"scoring", "Standard"}}));

  Answer("GetTargetsets", Value({{"GRACoL", {{"_id", "targetset_GRACoL"}, {"name", "GRACoL"}}}}));
  Broadcast("loaded:targetsets");
  EXPECT_TRUE(Until("document.querySelectorAll('td.targetset-name').length === 1"));
  EXPECT_EQ(Eval("document.querySelector('.first-run').hidden"), true);

  Eval("(location.hash = '#/jobs', 0)");
  Broadcast("initialized");
  Broadcast("initialized");
  Settle();
  EXPECT_EQ(Calls("CheckNeededTargetsetSetup").size(), 1u);
  Broadcast("setup:targetsets");
  EXPECT_TRUE(Until("(function (e) { return !!e && !e.hidden; })(document.getElementById('setup-progress'))"));
  struct Step {
    std::string id;
    json value;
  };
  for (const Step& step : std::vector<Step>{{"setupprogress:40", 40}, {"setupprogress:100", 100}, {"setupprogress:x", 100}}) {
    Broadcast(step.id);
    Settle();
    EXPECT_EQ(Eval("document.querySelector('#setup-progress progress').value"), step.value) << step.id;
  }
  Broadcast("setup:done");
  EXPECT_TRUE(Until("document.getElementById('setup-progress').hidden"));
}

// A new press from the program's defaults: its units resized and their
// sides shown as the perfector position gives them; saved with the members
// the page does not edit.
TEST_F(Pages2BrowserTest, ANewPressIsSavedWithItsUnits) {
  const json units = json::array({{{"color_name", "black"}}, {{"color_name", "cyan"}}, {{"color_name", "magenta"}},
                                  {{"color_name", "yellow"}, {"regulation_strength", 3}}});
  Answer("GetPress", Text({{"type", "press"}, {"name", ""}, {"number_of_units", 0}, {"perfector_position", 0},
                           {"ink_keys", {{"count", 32}}}, {"xray_scale", 0.05}, {"machine_type", "sheet-fed"},
                           {"unit_perfecting", units}, {"unit_nonperfecting", units}}));
  Answer("SavePress", TJson("XL <4>"));
  Open("#/presses");
  ASSERT_TRUE(Until("!!document.querySelector('button.new-press')"));
  Click("button.new-press");
  EXPECT_EQ(Last("GetPress"), json::array({"_new"}));
  EXPECT_EQ(Eval("document.querySelectorAll('tr.unit').length"), 4);
  EXPECT_EQ(Eval("document.querySelector('input.press-unit-count').value"), "4");

  // No name: nothing is saved.
  Click("button.save-press");
  EXPECT_TRUE(Calls("SavePress").empty());
  EXPECT_NE(Eval("document.querySelector('.problem').textContent"), "");

  Type("input.press-name-field", "XL <4>");
  Type("input.press-unit-count", "5");
  EXPECT_EQ(Eval("document.querySelectorAll('tr.unit').length"), 5);
  Type("tr.unit:last-child input.unit-ink", "pantone 123");
  Type("tr.unit:last-child input.unit-ink-perfecting", "black");
  Type("input.press-perfector-field", "2");
  EXPECT_EQ(Texts("td.unit-side"), json::array({"Front", "Front", "Back", "Back", "Back"}));

  Click("button.save-press");
  ASSERT_EQ(Calls("SavePress").size(), 1u);
  EXPECT_EQ(Last("SavePress")[1], "");
  json expectedUnits = units;
  json perfecting = units;
  expectedUnits.push_back({{"color_name", "pantone 123"}});
  perfecting.push_back({{"color_name", "black"}});
  EXPECT_EQ(LastDoc("SavePress"),
            json({{"type", "press"}, {"name", "XL <4>"}, {"number_of_units", 5}, {"perfector_position", 2},
                  {"ink_keys", {{"count", 32}}}, {"xray_scale", 0.05}, {"machine_type", "sheet-fed"},
                  {"unit_perfecting", perfecting}, {"unit_nonperfecting", expectedUnits}}));
  EXPECT_EQ(Eval("document.querySelector('.press-editor').hidden"), true);
}

// Every page of the navigation has its help page, and the help pages are
// installed beside the program's data without replacing the user's.
TEST_F(Pages2BrowserTest, EveryPageHasItsInstalledHelp) {
  Open("#/jobs");
  const json routes = Eval("vel.router.pages().map(function (p) { return p.route.replace(/^#\\//, ''); })");
  const json index = json::parse(std::string(*FindEmbeddedResource("lang/help_move.json")));
  const std::string appData = folder / "appdata/";
  std::filesystem::create_directories(appData + "help/en");
  std::ofstream(appData + "help/en/help_jobs.html") << "mine";
  EXPECT_GE(TReportResources::InstallHelp(appData), 1);
  for (const auto& route : routes) {
    SCOPED_TRACE(route.dump());
    ASSERT_TRUE(index.contains(route.get<std::string>()));
    EXPECT_TRUE(std::filesystem::is_regular_file(appData + "help/en/" + index[route.get<std::string>()].get<std::string>()));
  }
  std::stringstream mine;
  mine << std::ifstream(appData + "help/en/help_jobs.html").rdbuf();
  EXPECT_EQ(mine.str(), "mine");
  EXPECT_EQ(TReportResources::InstallHelp(appData), 0);
}

}  // namespace
}  // namespace vel::test
