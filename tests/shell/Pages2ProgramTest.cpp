// The whole program with its window and pages on a virtual display, run in
// this process so that the test can read the page and answer its file
// dialogs, against a database server of its own: what a new user does on
// the target-set, settings and press pages reaches the database and comes
// back to the page, also after a restart.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/Settings.h"
#include "couch/CouchDBIndy.h"
#include "couch/CouchErrors.h"
#include "shell/FileDialogs.h"
#include "shell/Shell.h"
#include "shell/service/ReportServer.h"
#include "tasks/TaskSettings.h"
#include "tests/common/TempFolder.h"
#include "tests/shell/WebKitTestSupport.h"
#include "tests/support/TestDbServer.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

WebKitWebView* FindWebView(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  WebKitWebView* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* c = children; c && !found; c = c->next) found = FindWebView(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

WebKitWebView* ProgramView() {
  WebKitWebView* view = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w && !view; w = w->next) view = FindWebView(GTK_WIDGET(w->data));
  g_list_free(windows);
  return view;
}

class Pages2ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(home / "run");
    fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
    for (const auto& [name, value] :
         {std::pair{"HOME", home / "home"}, {"XDG_RUNTIME_DIR", home / "run"}, {"XDG_DATA_HOME", home / "data"},
          {"XDG_CONFIG_HOME", home / "config"}, {"VELMORA_SETTINGS", home / "settings.json"}})
      ::setenv(name, value.c_str(), 1);
    home.Write("settings.json", json{{"database_url", db.Url()}, {"database_password", db.Password()}}.dump());
    SystemSettings settings;
    settings.databaseUrl = db.Url();
    settings.databasePassword = db.Password();
    settings.databaseStartCommand = {"/bin/false"};
    TSettings::Set(settings);
    TTaskSettings::SetBodyPauses(false);
    TTaskSettings::SetEndPauses(false);
    client = std::make_unique<TCouchDBIndy>(db.Url());
    for (const char* name : {"velmora-central", "velmora-jobs-report"}) {
      try {
        client->CreateDatabase(name);
      } catch (const ECouchError_DbExists&) {
      }
    }
  }
  void TearDown() override {
    TTaskSettings::SetBodyPauses(true);
    TTaskSettings::SetEndPauses(true);
  }

  void Put(const std::string& database, TJson doc) {
    try {
      client->CreateDatabase(database);
    } catch (const ECouchError_DbExists&) {
    }
    client->SaveDocument(database, doc);
  }

  // Runs the program; body runs once the start page is up and the file
  // dialogs are the test's, then the program is asked to end.
  int RunProgram(std::function<void()> body) {
    struct Call {
      Pages2ProgramTest* test;
      std::function<void()> body;
    } call{this, std::move(body)};
    g_idle_add(
        +[](gpointer data) -> gboolean {
          auto* c = static_cast<Call*>(data);
          c->test->view = nullptr;
          if (RunLoopUntil([&] { return (c->test->view = ProgramView()) != nullptr; }) &&
              c->test->Until("typeof vel === 'object' && !!vel.router.current()", 60s)) {
            GlobalReportServer->SetFolderPicker(&c->test->dialogs);
            GlobalReportServer->SetTargetsetFileDialogs(c->test->targetsetDialogs);
            c->test->Eval("(window.seen = [], window.addEventListener('message', function (e) { seen.push(e.data); }), 0)");
            c->body();
          } else {
            ADD_FAILURE() << "the program's page did not start";
          }
          if (GlobalReportServer) GlobalReportServer->QuitApp();
          return G_SOURCE_REMOVE;
        },
        &call);
    std::string name = "QDReport";
    char* argv[] = {name.data(), nullptr};
    return TShell::Run(1, argv);
  }

  json Eval(const std::string& expression) {
    const std::string text = EvalText(
        view, "JSON.stringify((function () { try { return " + expression + "; } catch (e) { return null; } })())");
    return text.empty() || text == "undefined" ? json() : json::parse(text);
  }
  bool Until(const std::string& expression, std::chrono::seconds limit = 60s) {
    return RunLoopUntil([&] { return Eval(expression) == true; }, limit);
  }
  json Texts(const std::string& selector) {
    return Eval("Array.from(document.querySelectorAll(" + json(selector).dump() +
                ")).map(function (e) { return e.textContent; })");
  }
  void Go(const std::string& route) {
    Eval("(location.hash = " + json(route).dump() + ", 0)");
    ASSERT_TRUE(Until("location.hash === " + json(route).dump() + " && vel.router.current().route === " +
                      json(route).dump()));
  }
  void Click(const std::string& selector) { Eval("document.querySelector(" + json(selector).dump() + ").click()"); }
  void Type(const std::string& selector, const std::string& value) {
    Eval("(function (f) { f.value = " + json(value).dump() +
         "; f.dispatchEvent(new Event('change')); return 0; })(document.querySelector(" + json(selector).dump() +
         "))");
  }
  // The page shows a row whose cell (selector) holds the text.
  std::string Shows(const std::string& selector, const std::string& text) {
    return "Array.from(document.querySelectorAll(" + json(selector).dump() +
           ")).some(function (e) { return e.textContent === " + json(text).dump() + "; })";
  }
  std::string Errors() { return Texts("#errors div").dump(); }

  TempFolder home;
  TestDbServer db;
  std::unique_ptr<TCouchDBIndy> client;  // once the settings carry the password
  TScriptedFileDialogs dialogs;
  std::shared_ptr<TScriptedFileDialogs> targetsetDialogs = std::make_shared<TScriptedFileDialogs>();
  WebKitWebView* view = nullptr;
};

// A fresh server: the standard chosen at set-up is installed with progress
// once the program's objects are loaded, and a set chosen from the
// catalogue joins it; both are listed.
TEST_F(Pages2ProgramTest, SetUpAndTheCatalogueInstallTargetSetsThePageLists) {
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
TEST_F(Pages2ProgramTest, AnImportedTargetSetFileIsListedWithItsInkTargets) {
  const std::string name = "Import \"Q\" <b>bold</b>";
  const std::string file =
      home.Write("files/import.json",
                 json::array({{{"_id", "x"}, {"type", "targetset"}, {"name", name}},
                              {{"type", "inktarget"}, {"color", "cyan"}, {"color_id", "cyan"},
                               {"lab", {{"target", {55, -37, -50}}}}, {"density", {{"target", 1.45}}}},
                              {{"type", "inktarget"}, {"color", "black"}, {"color_id", "black"},
                               {"lab", {{"target", {16, 0, 0}}}}, {"density", {{"target", 1.8}}}}})
                     .dump());
  const int rc = RunProgram([&] {
    Go("#/targetsets");
    targetsetDialogs->Push({file});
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

// A new press with the four units it starts with is saved and listed.
TEST_F(Pages2ProgramTest, ANewPressWithFourUnitsIsSavedAndListed) {
  const int rc = RunProgram([&] {
    Go("#/presses");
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

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
