// The whole program with its window and pages on a virtual display, run in
// this process so that the test can read the page: a database server of its
// own, source folder 1 set in the report configuration, sample scans copied
// into it. The walk a user takes: the scan's job appears in the jobs list,
// opens to its report with sheet 1 and its score, a second scan adds sheet
// 2; a job named like markup shows as text; with the server stopped the
// report keeps what it shows and the error banner says why.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <webkit2/webkit2.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "common/Settings.h"
#include "couch/CouchDBIndy.h"
#include "couch/CouchErrors.h"
#include "shell/Shell.h"
#include "tasks/TaskSettings.h"
#include "tests/common/TempFolder.h"
#include "tests/shell/ProgramHome.h"
#include "tests/shell/WebKitTestSupport.h"
#include "tests/support/TestDbServer.h"
#include "tests/tasks/JobWorld.h"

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

// The program's browser, once its window is up.
WebKitWebView* ProgramView() {
  WebKitWebView* view = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w && !view; w = w->next) view = FindWebView(GTK_WIDGET(w->data));
  g_list_free(windows);
  return view;
}

class PagesProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseProgramHome(home, db);

    // What a scan meets: its auto-match setting, press, target set with ink
    // targets and scoring sheet; source folder 1 with that auto-match.
    TCouchDBIndy client(db.Url());
    for (const char* name : {"velmora-central", "velmora-colors"}) {
      try {
        client.CreateDatabase(name);
      } catch (const ECouchError_DbExists&) {
      }
    }
    const auto put = [&](TJson doc) { client.SaveDocument("velmora-central", doc); };
    put({{"_id", "am1"}, {"type", "automatch"}, {"name", "Sheetfed"}, {"press", "press_4"},
         {"targetset", "targetset_ISO"}, {"scoring", "scoring_std"}});
    put({{"_id", "press_4"}, {"type", "press"}, {"name", "XL 4"}, {"number_of_units", 4},
         {"ink_keys", {{"count", 24}}}});
    put({{"_id", "targetset_ISO"}, {"type", "targetset"}, {"name", "ISO Coated v2"},
         {"delta_e_formula", "CIE L*a*b*"}, {"tvi_formula", "tvi_density"}});
    put(InkTarget("black", {16, 0, 0}, 1.8));
    put(InkTarget("cyan", {55, -37, -50}, 1.45));
    put(InkTarget("magenta", {48, 74, -3}, 1.4));
    put(InkTarget("yellow", {89, -5, 93}, 1.05));
    put(InkTarget("paper", {95, 0, -2}, 0.07));
    put({{"_id", "scoring_std"}, {"type", "scoring"}, {"name", "Standard"}});
    put({{"_id", "config-report"}, {"folder_source_1", source}, {"automatch_source_1", "am1"}});
    TJson spot = {{"_id", "spot"}, {"type", "inktarget"}, {"color_id", "spot"}};
    client.SaveDocument("velmora-colors", spot);
  }
  void TearDown() override {
    TTaskSettings::SetBodyPauses(true);
    TTaskSettings::SetEndPauses(true);
  }

  // Runs the program; body runs once its main loop runs, then the program
  // is asked to end.
  int RunProgram(std::function<void()> body) {
    struct Call {
      std::function<void()> body;
    } call{std::move(body)};
    g_idle_add(
        +[](gpointer data) -> gboolean {
          static_cast<Call*>(data)->body();
          if (GlobalReportServer) GlobalReportServer->QuitApp();
          return G_SOURCE_REMOVE;
        },
        &call);
    std::string name = "QDReport";
    char* argv[] = {name.data(), nullptr};
    return TShell::Run(1, argv);
  }

  json Eval(const std::string& expression) {
    const std::string text =
        EvalText(view, "JSON.stringify((function () { try { return " + expression + "; } catch (e) { return null; } })())");
    return text.empty() || text == "undefined" ? json() : json::parse(text);
  }
  bool Until(const std::string& expression, std::chrono::seconds limit = 120s) {
    return RunLoopUntil([&] { return Eval(Condition(expression)) == true; }, limit);
  }
  json Texts(const std::string& selector) {
    return Eval("Array.from(document.querySelectorAll(" + json(selector).dump() +
                ")).map(function (e) { return e.textContent; })");
  }

  // A scan of the job's sheet copied into the source folder, written a
  // while ago so that the poll takes it as complete.
  void CopyScan(const std::string& file, const std::string& job, int sheet) {
    std::string text = Replace(ReadSample("sheet_600.svf"), "JobName:\tCatalogue 2024-311", "JobName:\t" + job);
    text = Replace(text, "SheetNumber:\t7", "SheetNumber:\t" + std::to_string(sheet));
    const std::string temporary = home / ("scan.tmp");
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
    const auto past = std::chrono::system_clock::now() - 1min;
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(past.time_since_epoch()).count();
    const timespec times[2] = {{s, 0}, {s, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, temporary.c_str(), times, 0), 0);
    fs::create_directories(source);
    fs::rename(temporary, source + "/" + file);
  }

  TempFolder home;
  TestDbServer db;
  std::string source = home / "scans/press 1";
  WebKitWebView* view = nullptr;
};

TEST_F(PagesProgramTest, AScanBecomesAJobWithItsSheetsAndTheReportOutlivesTheServer) {
  const std::string evil = "<img src=x onerror=host.QuitApp()>";
  const int rc = RunProgram([&] {
    ASSERT_TRUE(RunLoopUntil([&] { return (view = ProgramView()) != nullptr; }));
    ASSERT_TRUE(Until("typeof vel === 'object' && location.hash === '#/report/home'", 60s));
    Eval("(window.seen = [], window.addEventListener('message', function (e) { seen.push(e.data); }), 0)");

    // The jobs page switches the hot folder on; the scan's job appears.
    Eval("(location.hash = '#/jobs', 0)");
    ASSERT_TRUE(Until("!!document.getElementById('watch')"));
    if (Eval("document.getElementById('watch').checked") != true) Eval("document.getElementById('watch').click()");
    ASSERT_TRUE(Until("document.getElementById('watch').checked", 10s));
    CopyScan("first.svf", "Pages job", 1);
    ASSERT_TRUE(Until("seen.indexOf('created:job') >= 0 && Array.from(document.querySelectorAll('td.job-name'))"
                      ".some(function (e) { return e.textContent === 'Pages job'; })"))
        << Eval("seen").dump() << Texts("#errors div").dump();

    // Opened: its report with sheet 1 and its score.
    Eval("Array.from(document.querySelectorAll('tr.job')).find(function (r) {"
         " return r.querySelector('td.job-name').textContent === 'Pages job'; }).querySelector('button.open').click()");
    ASSERT_TRUE(Until("location.hash === '#/report/home' && "
                      "document.querySelector('.job-title').textContent === 'Pages job' && "
                      "document.querySelectorAll('td.sheet-number').length === 1 && "
                      "document.querySelector('td.sheet-score').textContent !== ''"))
        << Texts("td.sheet-number").dump() << Texts("#errors div").dump();
    EXPECT_EQ(Texts("td.sheet-number"), json::array({"1"}));
    EXPECT_EQ(Eval("document.querySelector('.sheet-detail h3').textContent"), "Sheet 1");

    // A second scan of the job adds sheet 2.
    Eval("(seen = [], 0)");
    CopyScan("second.svf", "Pages job", 2);
    ASSERT_TRUE(Until("seen.indexOf('report:updated') >= 0 && "
                      "document.querySelectorAll('td.sheet-number').length === 2"))
        << Eval("seen").dump() << Texts("#errors div").dump();
    EXPECT_EQ(Texts("td.sheet-number"), json::array({"1", "2"}));
    EXPECT_NE(Texts("td.sheet-score")[1], "");

    // A job named like markup is listed as text; nothing of it runs.
    Eval("(location.hash = '#/jobs', 0)");
    CopyScan("third.svf", evil, 1);
    ASSERT_TRUE(Until("Array.from(document.querySelectorAll('td.job-name')).some(function (e) {"
                      " return e.textContent === " + json(evil).dump() + "; })"))
        << Texts("#errors div").dump();
    RunLoopFor(1s);
    EXPECT_EQ(Eval("document.querySelectorAll('img').length"), 0);
    ASSERT_NE(ProgramView(), nullptr) << "the program ended";

    // The server stops: the report keeps its sheets, the banner tells.
    Eval("(location.hash = '#/report/home', 0)");
    ASSERT_TRUE(Until("document.querySelectorAll('td.sheet-number').length === 2"));
    Eval("document.getElementById('errors-dismiss').click()");
    db.Stop();
    Eval("(window.postMessage('report:updated', '*'), 0)");
    EXPECT_TRUE(Until("!document.getElementById('error-banner').hidden && "
                      "Array.from(document.querySelectorAll('#errors div')).some(function (e) {"
                      " return /Error loading sheet report|Database server is stopped/.test(e.textContent); })",
                      60s))
        << Texts("#errors div").dump();
    EXPECT_EQ(Eval("document.querySelector('.job-title').textContent"), "Pages job");
    EXPECT_EQ(Texts("td.sheet-number"), json::array({"1", "2"}));
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace vel::test
