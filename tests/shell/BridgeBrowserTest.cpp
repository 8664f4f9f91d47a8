// The page's `host` object in a real WebKit view on a virtual display: the
// generated wrappers, conversions both ways, the error path, calls longer
// than the browser's limit for one request, broadcasts around calls, and
// which pages get `host` at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include <set>

#include "common/EmbeddedResources.h"
#include "shell/commands/Commands.h"
#include "shell/commands/ErrorChannel.h"
#include "shell/host/BridgeHost.h"
#include "shell/host/BridgeNavigation.h"
#include "shell/host/BridgeServer.h"
#include "shell/host/BridgeStartPage.h"
#include "shell/host/Chrome.h"
#include "shell/host/IHostServer.h"
#include "shell/host/WebKitView.h"
#include "tasks/TaskSettings.h"
#include "tests/common/TempFolder.h"
#include "tests/shell/BridgeTableCopy.h"
#include "tests/shell/FakeHostServer.h"
#include "tests/shell/WebKitTestSupport.h"

namespace vel::test {
namespace {

// Records the messages the page receives, in order, with the page's own
// marks between them.
constexpr const char* kPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><script>
window.events = [];
window.addEventListener("message", function (e) { window.events.push(e.data); });
</script></head><body>page</body></html>)";

// The table's handlers are free functions with no fixture to reach, so SetUp points this at the
// fixture's chrome and TearDown clears it.
TChrome* theChrome = nullptr;  // for the rows that broadcast

TNativeResult EchoText(TNativeCall& c) { return c.Text(0); }
TNativeResult EchoInteger(TNativeCall& c) { return c.Integer(0); }
TNativeResult EchoReal(TNativeCall& c) { return c.Real(0); }
TNativeResult EchoBoolean(TNativeCall& c) { return c.Boolean(0); }
TNativeResult EchoObject(TNativeCall& c) { return c.Object(0); }
TNativeResult EchoAll(TNativeCall& c) {
  // JSON has no NaN or infinity, so the real goes through RealToWire first; a NaN then shows up in
  // the array as the string "NaN".
  return TJson::array({c.Text(0), c.Integer(1), RealToWire(c.Real(2)), c.Boolean(3)});
}
// The byte 0xff never occurs in UTF-8. The literal is split because "\xffb" would read the b as
// one more hex digit.
TNativeResult BadBytes(TNativeCall&) { return std::string("a\xff" "b"); }
TNativeResult Nothing(TNativeCall&) { return std::nullopt; }
TNativeResult AnswerLater(TNativeCall& c) {
  // The answer must outlive this call, so it lives on the heap and the timer's callback deletes it
  // after use. Returning G_SOURCE_REMOVE stops the timer from firing again on the deleted answer.
  auto* answer = new TNativeAnswer(c.Defer());
  g_timeout_add(static_cast<guint>(c.Integer(0)), +[](gpointer data) -> gboolean {
    auto* a = static_cast<TNativeAnswer*>(data);
    a->Value(TJson("late"));
    delete a;
    return G_SOURCE_REMOVE;
  }, answer);
  // With the answer deferred, this empty result is not what the page gets: its call returns "late"
  // once the timer has fired.
  return std::nullopt;
}
TNativeResult BlockLoop(TNativeCall& c) {
  // Sleeps on the thread that runs the main loop, so nothing else is served meanwhile; the
  // argument is in milliseconds, g_usleep takes microseconds.
  g_usleep(static_cast<gulong>(c.Integer(0)) * 1000);
  return "blocked";
}
TNativeResult BroadcastDuring(TNativeCall& c) {
  for (int i = 0; i < c.Integer(0); ++i) theChrome->Broadcast("b" + std::to_string(i));
  return "sent";
}

// The second column holds the parameter names the page sees, the third one letter for each
// parameter's kind, in the same order: "s, i, d, b" goes with "sidb". The real GetLastError stands
// among the echoes so that a test can read back the error of a failed one.
const TNativeRow kTestRows[] = {
    {"EchoText", "v", "s", TResultKind::Text, EchoText},
    {"EchoInteger", "v", "i", TResultKind::Integer, EchoInteger},
    {"EchoReal", "v", "d", TResultKind::Real, EchoReal},
    {"EchoBoolean", "v", "b", TResultKind::Boolean, EchoBoolean},
    {"EchoObject", "v", "o", TResultKind::JsonObjectText, EchoObject},
    {"EchoAll", "s, i, d, b", "sidb", TResultKind::JsonArrayText, EchoAll},
    {"BadBytes", "", "", TResultKind::Text, BadBytes},
    {"Nothing", "", "", TResultKind::Text, Nothing},
    {"AnswerLater", "ms", "i", TResultKind::Text, AnswerLater},
    {"BlockLoop", "ms", "i", TResultKind::Text, BlockLoop},
    {"BroadcastDuring", "n", "i", TResultKind::Text, BroadcastDuring},
    {"GetLastError", "", "", TResultKind::Text, cmd::GetLastError},
};

// Runs a script in the page and waits up to the limit for its value (JSON
// text of the script's value).
std::string EvalJson(WebKitWebView* view, const std::string& expression, std::chrono::seconds limit) {
  struct State {
    bool done = false;
    std::string text;
  } state;
  // WebKit takes a plain C callback, so the lambda captures nothing and reaches the waiting
  // caller's state through the data pointer.
  auto onDone = +[](GObject* source, GAsyncResult* result, gpointer data) {
    auto* s = static_cast<State*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value) {
      // The browser makes a script context in this process for results and
      // drops it after a while without use; our long waits let it go, and
      // JavaScriptCore's teardown trips the sanitizer's type check on the
      // standard library code it shares with us. Each is kept for the run.
      static std::set<JSCContext*> kept;
      // insert reports true only for a context not seen before, so each one gets a single extra
      // reference however many results it delivers.
      if (kept.insert(jsc_value_get_context(value)).second) g_object_ref(jsc_value_get_context(value));
      gchar* text = jsc_value_to_string(value);
      s->text = text ? text : "";
      g_free(text);
      g_object_unref(value);
    } else {
      ADD_FAILURE() << "script failed: " << (error ? error->message : "?");
      if (error) g_error_free(error);
    }
    s->done = true;
  };
  // The text is placed after a return, so it must be an expression, not a statement. stringify
  // makes every result text: "1 + 1" arrives as "2".
  const std::string script = "JSON.stringify((function () { return " + expression + "; })())";
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, onDone, &state);
  // The loop has to run while waiting, because the script's result is delivered through it.
  EXPECT_TRUE(RunLoopUntil([&] { return state.done; }, limit));
  return state.text;
}

class BridgeBrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    view = std::make_shared<TWebKitView>(window, false);
    gtk_widget_show_all(window);
    chrome.SetExtensionFolder(folder / "ui");
    theChrome = &chrome;
    services.hostServer = &hostServer;
    services.errors = &errors;
    TTaskSettings::SetRemoteHost("");
  }
  void TearDown() override {
    // The chrome lets go of the browser first, then the fixture drops its own reference, and only
    // then is the window destroyed. The server goes after the page that could call it.
    chrome.FreeBrowser();
    view.reset();
    gtk_widget_destroy(window);
    server.reset();
    theChrome = nullptr;
  }

  // Serves the table and loads a page of the ui folder with `host`.
  void Start(std::span<const TNativeRow> table, const std::string& page = "ui/index.html",
             const std::string& html = kPage) {
    server = std::make_unique<TBridgeServer>(table, services);
    // Registered before the load, so that `host` is there when the page comes up. The assertion
    // below ends only Start, not the test that called it.
    chrome.RegisterExtension(server->Script());
    chrome.UseBrowser(view);
    ASSERT_TRUE(WaitForLoad(view->View(), FileUrl(folder.Write(page, html))));
  }

  // An undefined value and a script that failed both come back as JSON null; the failed one has
  // also been recorded as a test failure.
  nlohmann::json Eval(const std::string& expression, std::chrono::seconds limit = std::chrono::seconds(30)) {
    const std::string text = EvalJson(view->View(), expression, limit);
    // JSON.stringify(undefined) is no JSON text.
    return text.empty() || text == "undefined" ? nlohmann::json() : nlohmann::json::parse(text);
  }

  // What the page sees of a value: its type and its text.
  nlohmann::json Seen(const std::string& expression) {
    // JSON would turn NaN and the infinities into null and drop undefined, so the value is turned
    // into a string inside the page and its type sent beside it.
    return Eval("(function (r) { return [typeof r, String(r)]; })(" + expression + ")");
  }

  TempFolder folder;
  GtkWidget* window = nullptr;
  std::shared_ptr<TWebKitView> view;
  TChrome chrome;
  FakeHostServer hostServer;
  // Announces an error by broadcasting its id, which the page records in window.events. It uses
  // chrome, so chrome has to be declared before it.
  TErrorChannel errors{[this](const std::string& id) { chrome.Broadcast(id); }};
  TNativeServices services;
  std::unique_ptr<TBridgeServer> server;
};

TEST_F(BridgeBrowserTest, ValuesCrossInBothDirectionsByKind) {
  Start(kTestRows);
  struct Case {
    std::string call, type, text;
  };
  // The rows pin the conversion rules. Integers are cut towards zero and wrap at 32 bits, so -7.9
  // gives -7 and 2^31 gives -2147483648. A missing argument becomes the empty value of its kind,
  // while an explicit null given as text becomes "null". Objects are parsed and written again,
  // which drops the spaces of the input.
  const std::vector<Case> cases = {
      {R"(host.EchoText('say "hi"\n\u2028 gr\u00fcn \ud83d\ude00'))", "string", "say \"hi\"\n\u2028 gr\u00fcn \U0001F600"},
      {"host.EchoText()", "string", ""},
      {"host.EchoText(12.5)", "string", "12.5"},
      {"host.EchoText(null)", "string", "null"},
      {"host.EchoInteger(Math.pow(2, 31))", "number", "-2147483648"},
      {"host.EchoInteger(-7.9)", "number", "-7"},
      {"host.EchoInteger('12')", "number", "12"},
      {"host.EchoInteger()", "number", "0"},
      {"host.EchoReal(0.1)", "number", "0.1"},
      {"host.EchoReal(NaN)", "number", "NaN"},
      {"host.EchoReal(Infinity)", "number", "Infinity"},
      {"host.EchoReal(-Infinity)", "number", "-Infinity"},
      {"host.EchoReal()", "number", "0"},
      {"host.EchoBoolean(1)", "boolean", "true"},
      {"host.EchoBoolean('')", "boolean", "false"},
      {"host.EchoBoolean()", "boolean", "false"},
      {R"(host.EchoObject('{"a": [1, "x"]}'))", "string", R"({"a":[1,"x"]})"},
      {R"(host.EchoAll("x", 3, NaN, true))", "string", R"(["x",3,"NaN",true])"},
      {"host.EchoAll()", "string", R"(["",0,0.0,false])"},
      {"host.BadBytes()", "string", "a\uFFFDb"},
      {"host.Nothing()", "undefined", "undefined"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Seen(c.call), nlohmann::json::array({c.type, c.text}));
  }
  // None of the calls above may count as failed: neither the invalid byte, which is replaced by
  // U+FFFD, nor the empty result announces an error.
  EXPECT_EQ(Eval("window.events"), nlohmann::json::array());
}

TEST_F(BridgeBrowserTest, AFailedCallIsUndefinedAndAnnouncedAsTheLastError) {
  Start(kTestRows);
  EXPECT_EQ(Seen("host.EchoObject('{not json')"), nlohmann::json::array({"undefined", "undefined"}));
  // The announcement reaches the page after the failed call has returned, so it is polled for. The
  // wait's own result is not checked; the comparison below reports a missing event.
  RunLoopUntil([&] { return Eval("window.events.length") == 1; });
  EXPECT_EQ(Eval("window.events"), nlohmann::json::array({"error"}));
  // The content names the function that failed, and the reason counts arguments from 1.
  EXPECT_EQ(nlohmann::json::parse(Eval("host.GetLastError()").get<std::string>()),
            nlohmann::json({{"title", "Error calling host function"},
                            {"content", "EchoObject"},
                            {"reason", "argument 1 is no JSON object"}}));
}

TEST_F(BridgeBrowserTest, ProgramFunctionsAnsweredByTheBridge) {
  // Uses the program's real table instead of the echo rows. Functions answering undefined here
  // must do so without an error, which the empty event list at the end confirms.
  Start(NativeTable());
  EXPECT_EQ(Seen("host.GetActivePress()"), nlohmann::json::array({"undefined", "undefined"}));
  EXPECT_EQ(Seen("host.GetInkCalibrationCurve('a', 'b')"), nlohmann::json::array({"undefined", "undefined"}));
  EXPECT_EQ(Eval("host.GetHostIP()"), "127.0.0.1");
  EXPECT_EQ(Eval("host.GetAppName()"), "QDReport");
  EXPECT_EQ(Eval("host.GetAppVersion()"), "1.2.3");
  EXPECT_EQ(Eval("host.IsWatchActive()"), false);
  EXPECT_EQ(Seen("host.QuitApp()"), nlohmann::json::array({"undefined", "undefined"}));
  // The fake server only counts the request, so the test goes on running.
  EXPECT_EQ(hostServer.quits, 1);
  EXPECT_EQ(Eval("window.events"), nlohmann::json::array());
}

TEST_F(BridgeBrowserTest, TheWrappersAreTheTableInItsOrder) {
  Start(NativeTable());
  // Object.keys lists names in the order they were added, and the expression cuts the parameter
  // list out of each wrapper's source, giving entries such as "EchoAll(s, i, d, b)". They are
  // compared with a separate copy of the table, so a change to a name, a parameter or the order
  // has to be made in both.
  const auto declared = Eval(
      "Object.keys(host).map(function (k) {"
      "  return k + '(' + String(host[k]).match(/^function\\s*\\(([^)]*)\\)/)[1] + ')'; })");
  std::vector<std::string> expected;
  for (const auto& row : kNativeCopy) expected.emplace_back(row.signature);
  EXPECT_EQ(declared.get<std::vector<std::string>>(), expected);
}

TEST_F(BridgeBrowserTest, OnlyPagesOfTheUiFolderGetHost) {
  // The same script is registered for both pages and the view stays the same, so only the page's
  // folder decides whether `host` appears.
  Start(kTestRows, "elsewhere/index.html");
  EXPECT_EQ(Eval("typeof host"), "undefined");
  ASSERT_TRUE(WaitForLoad(view->View(), FileUrl(folder.Write("ui/page.html", kPage))));
  EXPECT_EQ(Eval("typeof host.EchoText"), "function");
}

TEST_F(BridgeBrowserTest, TheMainFrameStaysOnPagesOfTheUiFolder) {
  // Set before Start, so the first load already passes under the rule.
  KeepMainFrameWithin(view->View(), FileUrl(folder / "ui") + "/");
  Start(kTestRows);
  const std::string ours = FileUrl(folder / "ui/index.html");
  const std::string foreign = FileUrl(folder.Write("elsewhere/page.html", "<p>foreign</p>"));

  // The result is left unchecked because this load is meant to be refused; the address read next
  // decides.
  WaitForLoad(view->View(), foreign);
  EXPECT_EQ(Eval("location.href"), ours);
  // The comma expression starts a navigation from inside the page and still hands back a plain
  // value, 0.
  Eval("(location.href = " + nlohmann::json(foreign).dump() + ", 0)");
  // A navigation begins only after the script has returned. Without this pause the old address
  // would still be seen even if the foreign page were on its way.
  RunLoopFor(std::chrono::milliseconds(500));
  EXPECT_EQ(Eval("location.href"), ours);
  EXPECT_EQ(Eval("typeof host.EchoText"), "function");

  const std::string other = FileUrl(folder.Write("ui/sub/other.html", kPage));
  // A subfolder and a fragment both stay within the allowed folder.
  ASSERT_TRUE(WaitForLoad(view->View(), other + "#/route"));
  EXPECT_EQ(Eval("location.href"), other + "#/route");
}

TEST_F(BridgeBrowserTest, CallsLongerThanTheBrowsersRequestLimitReturnTheirValues) {
  Start(kTestRows);
  // Answered 25 s later from the main loop, which runs on meanwhile.
  EXPECT_EQ(Eval("host.AnswerLater(25000)", std::chrono::seconds(60)), "late");
  // A handler that keeps the main loop busy for 12 s.
  EXPECT_EQ(Eval("host.BlockLoop(12000)", std::chrono::seconds(60)), "blocked");
  // Shows that the bridge still answers in step after the two long calls.
  EXPECT_EQ(Eval("host.EchoText('next')"), "next");
}

TEST_F(BridgeBrowserTest, BroadcastsDuringACallArriveAfterItInOrder) {
  Start(kTestRows);
  // The handler sends three broadcasts before it returns, yet the page's list holds only its own
  // mark when the script ends: messages must not run in the middle of a call.
  EXPECT_EQ(Eval("(function () { var r = host.BroadcastDuring(3); window.events.push('returned:' + r); "
                 "return window.events.length; })()"),
            1);
  RunLoopUntil([&] { return Eval("window.events.length") == 4; });
  EXPECT_EQ(Eval("window.events"), nlohmann::json::array({"returned:sent", "b0", "b1", "b2"}));

  // Clears the list in the same expression as the call, so no earlier event is counted. A thousand
  // messages then show that none is lost, doubled or out of order.
  EXPECT_EQ(Eval("(window.events = [], host.BroadcastDuring(1000))"), "sent");
  RunLoopUntil([&] { return Eval("window.events.length") == 1000; });
  std::vector<std::string> expected;
  for (int i = 0; i < 1000; ++i) expected.push_back("b" + std::to_string(i));
  EXPECT_EQ(Eval("window.events").get<std::vector<std::string>>(), expected);
}

TEST_F(BridgeBrowserTest, TheStartPageShowsNameVersionAndErrorsAndQuits) {
  // The page must be in the folder before it is loaded. Start is not used, as TBridgeHost does the
  // wiring here.
  ASSERT_TRUE(TBridgeStartPage::Install(folder / "ui"));
  // The program's own wiring: its table, the error channel into this
  // browser, the hot-folder timer's state.
  bool watching = false;
  // Hides the fixture's member of the same name for the rest of this test.
  TErrorChannel errors([&](const std::string& id) { chrome.Broadcast(id); });
  // The state is read through a reference at each call, so setting `watching` further down is seen
  // without a new bridge.
  TBridgeHost bridge(chrome, hostServer, errors, [&] { return watching; });
  chrome.UseBrowser(view);
  ASSERT_TRUE(WaitForLoad(view->View(), FileUrl(folder / "ui/index.html")));
  EXPECT_EQ(Eval("document.getElementById('name').textContent"), "QDReport");
  EXPECT_EQ(Eval("document.getElementById('version').textContent"), "1.2.3");

  // Functions of the program that this run does not have announce errors
  // too; the newest line is ours, as text.
  Eval("host.RaiseError('<b>Title</b>', 'Content')");
  // The list may still be empty while polling, so a missing last line reads as an empty string
  // instead of failing the script.
  const std::string lastLine = "(function (l) { return l ? l.textContent : ''; })"
                               "(document.getElementById('errors').lastElementChild)";
  EXPECT_TRUE(RunLoopUntil([&] { return Eval(lastLine) == "<b>Title</b>: Content"; }));
  // The title's tags must not have become elements: the page shows them as characters.
  EXPECT_EQ(Eval("document.querySelectorAll('#errors b').length"), 0);

  watching = true;
  EXPECT_EQ(Eval("host.IsWatchActive()"), true);
  Eval("document.getElementById('quit').click()");
  // Needs no wait, since the click's handler and its call to the host finish inside the script.
  EXPECT_EQ(hostServer.quits, 1);
}

}  // namespace
}  // namespace vel::test
