// The browser host with a real WebKit view on a virtual display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <regex>
#include <thread>

#include "common/Settings.h"
#include "shell/host/Chrome.h"
#include "shell/host/WebKitView.h"
#include "tests/common/TempFolder.h"
#include "tests/shell/ScriptedHttpServer.h"
#include "tests/shell/WebKitTestSupport.h"

namespace vel::test {
namespace {

// Records every message and console warning the page receives.
constexpr const char* kListeningPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><script>
window.received = [];
window.warned = [];
window.addEventListener("message", function (e) { window.received.push(e.data); });
console.warn = function (m) { window.warned.push(m); };
</script></head><body>page</body></html>)";

// Gives each test a GTK window around a real WebKit view and a TChrome that has no browser yet. A
// test calls UseBrowser itself, so it can change the extension folder or register scripts first.
// Pages are files written into the temporary folder, and results are read back by evaluating
// script in the page while the main loop runs.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    view = std::make_shared<TWebKitView>(window, false);
    gtk_widget_show_all(window);
    chrome.SetExtensionFolder(folder / "ui");
  }
  void TearDown() override {
    // The host lets go of the view first, then the fixture drops its own reference, and the window
    // goes last. Two tests never call UseBrowser, so FreeBrowser must also cope with having no
    // browser.
    chrome.FreeBrowser();
    view.reset();
    gtk_widget_destroy(window);
  }

  // Polls the page until the array in `expression` holds at least `count` strings, because
  // messages arrive only while the main loop runs. The outcome of the wait is ignored: after a
  // timeout the strings received so far are returned, and the caller's comparison shows what is
  // missing. JSON carries quotes and line breaks back intact.
  std::vector<std::string> Strings(const std::string& expression, size_t count) {
    std::vector<std::string> values;
    RunLoopUntil([&] {
      values = nlohmann::json::parse(EvalText(view->View(), "JSON.stringify(" + expression + ")"))
                   .get<std::vector<std::string>>();
      return values.size() >= count;
    });
    return values;
  }

  // Declared first and so destroyed last, after the host and the view that use its files.
  TempFolder folder;
  GtkWidget* window = nullptr;
  std::shared_ptr<TWebKitView> view;
  TChrome chrome;
};

TEST_F(BrowserTest, TextReachesThePageUnchanged) {
  chrome.UseBrowser(view);
  ASSERT_TRUE(WaitForLoad(view->View(), FileUrl(folder.Write("ui/index.html", kListeningPage))));

  // Each text would break a carelessly built script: quotes and backslashes end or alter a string
  // literal, a raw line break is illegal in one, U+2028 and U+2029 count as line ends in older
  // JavaScript, and `</script>` closes an inline script.
  const std::vector<std::string> ids = {
      "report:updated",          "import:cgats:say \"hi\"",  "done:cgats:C:\\temp\\x", "line\nbreak",
      "sep\u2028ara\u2029tors",  "</script><b>x</b>",        "')+alert(1)+('",         "grün",
  };
  for (const auto& id : ids) chrome.Broadcast(id);
  EXPECT_EQ(Strings("window.received", ids.size()), ids);

  const std::string logged = "say \"hi\"\n";
  chrome.ConsoleLog(logged);
  EXPECT_THAT(Strings("window.warned", 1), ::testing::ElementsAre(logged));

  const std::string payload = R"({"name":"a \"b\" \\ </script>","n":[1,2]})";
  chrome.Commit("target\"set", payload);
  // A commit arrives through the same message event as the broadcasts, so it is the ninth entry
  // after the eight ids.
  const auto received = Strings("window.received", ids.size() + 1);
  ASSERT_EQ(received.size(), ids.size() + 1);
  const auto committed = nlohmann::json::parse(received.back());
  // Both sides are parsed, so spacing and key order do not matter. The quote in the target name
  // must be escaped inside the key, while the payload goes in as a JSON object and not as a
  // string.
  EXPECT_EQ(committed, nlohmann::json::parse(R"({"commit_obj_target\"set":)" + payload + "}"));
}

TEST_F(BrowserTest, ConsoleLinesFromWorkerThreadsAllReachThePageAndTheFile) {
  chrome.UseBrowser(view);
  chrome.SetBaseRoamingPath(folder.Path());
  // Lines are logged only to a file that already exists, so it is created empty first.
  folder.Write("console.log", "");
  ASSERT_TRUE(WaitForLoad(view->View(), FileUrl(folder.Write("ui/index.html", kListeningPage))));
  constexpr int kThreads = 8, kLines = 50;
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t)
    workers.emplace_back([&, t] {
      for (int i = 0; i < kLines; ++i) chrome.ConsoleLog("worker " + std::to_string(t) + " line " + std::to_string(i));
    });
  for (auto& w : workers) w.join();
  // Joining the workers does not run their scripts; the main loop inside Strings does. It waits
  // for 8 * 50 = 400 warnings.
  const auto warned = Strings("window.warned", kThreads * kLines);
  EXPECT_EQ(warned.size(), static_cast<size_t>(kThreads * kLines));
  EXPECT_EQ(std::count(warned.begin(), warned.end(), "worker 7 line 49"), 1);

  std::ifstream file(folder / "console.log");
  std::string line;
  int lines = 0;
  // The stamp before the colon has no spaces, so `\S+` covers it. Two lines mixed together would
  // fail this pattern or change the count below.
  const std::regex whole(R"(^\S+: worker [0-7] line [0-9]+$)");
  while (std::getline(file, line)) {
    ++lines;
    EXPECT_TRUE(std::regex_match(line, whole)) << line;
  }
  EXPECT_EQ(lines, kThreads * kLines);
}

TEST_F(BrowserTest, TheExtensionRunsInUiPagesOnly) {
  // Replaces the fixture's folder before the script is registered. The space matters because the
  // page's URL holds it as %20, and the script must still match.
  chrome.SetExtensionFolder(folder / "ui app");
  chrome.RegisterExtension("window.bridge = 'ready';");
  chrome.UseBrowser(view);
  ASSERT_TRUE(WaitForLoad(view->View(), FileUrl(folder.Write("ui app/index.html", "<p>ui</p>"))));
  EXPECT_EQ(EvalText(view->View(), "String(window.bridge)"), "ready");
  // A sibling of the extension folder under the same root. Each load gets a fresh window object,
  // so `bridge` can exist here only if the script ran again.
  ASSERT_TRUE(WaitForLoad(view->View(), FileUrl(folder.Write("elsewhere/index.html", "<p>other</p>"))));
  EXPECT_EQ(EvalText(view->View(), "String(window.bridge)"), "undefined");
}

TEST_F(BrowserTest, AnEndedPageProcessBringsTheStartPageBack) {
  chrome.UseBrowser(view);
  const std::string home = FileUrl(folder.Write("ui/index.html", kListeningPage));
  // This address has no port placeholder, so the port number has no effect here.
  chrome.GoHome(home, 5984);
  ASSERT_TRUE(WaitForLoad(view->View()));
  // Marks this one instance of the start page; the mark is lost when the page is loaded anew.
  EvalText(view->View(), "window.marker = 'set'");
  // Leaves the start page, so that returning to it differs from merely reloading the current page.
  ASSERT_TRUE(WaitForLoad(view->View(), FileUrl(folder.Write("ui/other.html", "<p>other</p>"))));

  webkit_web_view_terminate_web_process(view->View());
  // No address is passed: the host has to start this load itself after the process ends.
  ASSERT_TRUE(WaitForLoad(view->View()));
  EXPECT_EQ(webkit_web_view_get_uri(view->View()), home);
  EXPECT_EQ(EvalText(view->View(), "String(window.marker)"), "undefined");
}

// The host is never given the view here, so the view answers the challenges on its own, guided by
// the settings.
TEST_F(BrowserTest, TheDatabaseAccountGoesOnlyToTheConfiguredServerAndOnlyOnce) {
  // Asks for Basic credentials until a request carries an Authorization header, then lets the page
  // in.
  auto challenge = [](const ScriptedRequest& request) {
    if (request.Header("authorization").empty())
      return ScriptedHttpServer::Answer(401, "Unauthorized", "{}", "application/json",
                                        "WWW-Authenticate: Basic realm=\"server\"\r\n");
    return ScriptedHttpServer::Answer(200, "OK", "<p>in</p>", "text/html");
  };
  auto alwaysRefuse = [](const ScriptedRequest&) {
    return ScriptedHttpServer::Answer(401, "Unauthorized", "{}", "application/json",
                                      "WWW-Authenticate: Basic realm=\"server\"\r\n");
  };
  // 17 is the length of the text without its terminating zero, which must not be encoded. The
  // result is allocated by GLib and freed below once it is copied.
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>("velmora:db-secret"), 17);
  const std::string expected = std::string("Basic ") + encoded;
  g_free(encoded);
  struct Case {
    const char* name;
    bool configured;
    bool refuses;
    int withAccount;  // requests that carry the account
  };
  // With the other port, the settings name the second server while the page comes from the first,
  // so no account is sent. The refusing server answers 401 even to the account, and the count of 1
  // shows that it is not sent again.
  for (const Case c : {Case{"configured", true, false, 1}, Case{"other port", false, false, 0},
                       Case{"configured, refusing", true, true, 1}}) {
    ScriptedHttpServer server(c.refuses ? ScriptedHttpServer::Script(alwaysRefuse)
                                        : ScriptedHttpServer::Script(challenge));
    ScriptedHttpServer database(challenge);
    SystemSettings settings;
    settings.databaseUrl = c.configured ? server.Url() : database.Url();
    settings.databasePassword = "db-secret";
    TSettings::Set(settings);

    ASSERT_TRUE(WaitForLoad(view->View(), server.Url() + "page"));
    int withAccount = 0;
    for (const auto& request : server.Requests()) {
      const std::string auth = request.Header("authorization");
      // A request sent before the challenge carries no account and is not counted.
      if (auth.empty()) continue;
      ++withAccount;
      EXPECT_EQ(auth, expected) << c.name;
    }
    EXPECT_EQ(withAccount, c.withAccount) << c.name;
    EXPECT_TRUE(database.Requests().empty()) << c.name;
  }
}

TEST_F(BrowserTest, FullScreenOnAMonitorThatDoesNotExistUsesMonitorZero) {
  GdkRectangle area;
  gdk_monitor_get_workarea(gdk_display_get_monitor(gdk_display_get_default(), 0), &area);
  // Index 5 stands for a monitor that is not there; the window must take the work area of monitor
  // 0, in size and in position.
  TChrome::SetFullScreen(GTK_WINDOW(window), 5);
  int width = 0, height = 0;
  // The window system applies size and position later, so both are polled while the loop runs.
  ASSERT_TRUE(RunLoopUntil([&] {
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    return width == area.width && height == area.height;
  })) << width << "x" << height << " instead of " << area.width << "x" << area.height;
  int x = -1, y = -1;
  ASSERT_TRUE(RunLoopUntil([&] {
    gtk_window_get_position(GTK_WINDOW(window), &x, &y);
    return x == area.x && y == area.y;
  })) << x << "," << y;
}

}  // namespace
}  // namespace vel::test

// GTK must be initialised before a fixture creates a window, and the cache folder is set before
// the first view exists. `cache` is a local of main, so it outlives all the tests.
int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  vel::test::TempFolder cache;
  vel::TWebKitView::SetCacheFolder(cache / "cache");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
