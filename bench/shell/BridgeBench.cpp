// Native calls from a real page through the bridge server, against a bare
// echo handler on the same server in the same run. Run under a display:
//   xvfb-run -a bench_shell_bridge
// The program's calls should cost at most 1.3 times the bare ones.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "shell/commands/Commands.h"
#include "shell/commands/ErrorChannel.h"
#include "shell/host/BridgeServer.h"
#include "shell/host/Chrome.h"
#include "shell/host/WebKitView.h"

namespace vel {
namespace {

// A report-like megabyte: JSON text with numbers and names.
const std::string& Megabyte() {
  static const std::string text = [] {
    std::string t = "[";
    while (t.size() < (1u << 20)) t += R"({"sheet":12,"name":"Cyan 100%","lab":[55.12,-37.4,-50.03]},)";
    // Overwrites the last record's trailing comma, which makes the text valid JSON without
    // changing its length. Each record is 59 characters, so the loop stops after 17773 of them, at
    // 1048608 bytes.
    t.back() = ']';
    return t;
  }();
  return text;
}

TNativeResult BareEcho(TNativeCall& call) { return call.Text(0); }
TNativeResult GetReport(TNativeCall&) { return Megabyte(); }
TNativeResult BareMegabyte(TNativeCall&) { return Megabyte(); }

const TNativeRow kRows[] = {
    {"GetAppName", "", "", TResultKind::Text, cmd::GetAppName},
    {"Echo", "s", "s", TResultKind::Text, BareEcho},
    {"GetReport", "", "", TResultKind::Text, GetReport},
    {"EchoMegabyte", "", "", TResultKind::Text, BareMegabyte},
};

// TRUE lets each pass block until an event arrives, so waiting burns no CPU. The flag has to be
// set by a callback dispatched from this same loop; if none sets it, the wait never ends.
void RunLoopUntil(const bool& done) {
  while (!done) g_main_context_iteration(nullptr, TRUE);
}

// Owns the window, view and bridge for the whole run. The constructor returns only once the page
// has finished loading, so scripts can run at once.
struct World {
  World() {
    const auto ui = std::filesystem::temp_directory_path() / ("velmora-bench-" + std::to_string(getpid())) / "ui";
    std::filesystem::create_directories(ui);
    std::ofstream(ui / "index.html") << "<!DOCTYPE html><html><body>bench</body></html>";
    // The per-process parent of "ui", so that the destructor removes both levels.
    folder = ui.parent_path();
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    view = std::make_shared<TWebKitView>(window, false);
    gtk_widget_show_all(window);
    services.errors = &errors;
    server = std::make_unique<TBridgeServer>(kRows, services);
    chrome.SetExtensionFolder(ui.string());
    chrome.RegisterExtension(server->Script());
    chrome.UseBrowser(view);
    bool loaded = false;
    auto onChanged = +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
      // WebKit reports this event after a failed load too, so the flag means that loading ended,
      // not that it succeeded.
      if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(data) = true;
    };
    const gulong id = g_signal_connect(view->View(), "load-changed", G_CALLBACK(onChanged), &loaded);
    gchar* uri = g_filename_to_uri((ui / "index.html").c_str(), nullptr, nullptr);
    webkit_web_view_load_uri(view->View(), uri);
    g_free(uri);
    RunLoopUntil(loaded);
    // The handler holds a pointer to the local flag, so it must be gone before the constructor
    // returns.
    g_signal_handler_disconnect(view->View(), id);
  }
  ~World() {
    // The browser and this reference to the view go before the window, and the server last, after
    // the page that calls it.
    chrome.FreeBrowser();
    view.reset();
    gtk_widget_destroy(window);
    server.reset();
    std::filesystem::remove_all(folder);
  }

  // Runs the page script and waits for it; its value's text.
  std::string Run(const std::string& script) {
    struct State {
      bool done = false;
      std::string text;
    } state;
    auto onDone = +[](GObject* source, GAsyncResult* result, gpointer data) {
      auto* s = static_cast<State*>(data);
      // A script that throws gives null here: the text stays empty and the wait still ends, so the
      // caller sees "".
      if (JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, nullptr)) {
        gchar* text = jsc_value_to_string(value);
        s->text = text ? text : "";
        g_free(text);
        g_object_unref(value);
      }
      s->done = true;
    };
    // The state may live on the stack because Run does not return until the callback has set done.
    // The -1 marks the script as null-terminated.
    webkit_web_view_evaluate_javascript(view->View(), script.c_str(), -1, nullptr, nullptr, nullptr, onDone, &state);
    RunLoopUntil(state.done);
    return state.text;
  }

  std::filesystem::path folder;
  GtkWidget* window = nullptr;
  std::shared_ptr<TWebKitView> view;
  TChrome chrome;
  TErrorChannel errors{nullptr};
  TNativeServices services;
  std::unique_ptr<TBridgeServer> server;
};

// Built on first use, which must come after gtk_init in main; later benchmarks share the same
// page.
World& TheWorld() {
  static World world;
  return world;
}

// Calls the expression count times in one page script; checks the length of
// the last value so a broken bridge does not pass as fast.
void Calls(benchmark::State& state, const std::string& expression, int count, size_t expectedLength) {
  // Fetched before the timed loop, so that page start-up is not measured.
  World& world = TheWorld();
  const std::string script = "(function () { var r; for (var k = 0; k < " + std::to_string(count) +
                             "; ++k) r = " + expression + "; return String(r.length); })()";
  for (auto _ : state) {
    if (world.Run(script) != std::to_string(expectedLength)) {
      state.SkipWithError("the bridge gave a wrong value");
      break;
    }
  }
  // The count is multiplied by the iterations and divided by the time: 2000 calls in an iteration
  // of 10 ms show as 200000 per second.
  state.counters["calls"] = benchmark::Counter(static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate);
}

void BM_GetAppName(benchmark::State& state) { Calls(state, "host.GetAppName()", 2000, 8); }
void BM_BareEcho(benchmark::State& state) { Calls(state, "host.Echo('QDReport')", 2000, 8); }
// The byte count can be compared with the script's string length because the text is plain ASCII.
void BM_Megabyte(benchmark::State& state) { Calls(state, "host.GetReport()", 50, Megabyte().size()); }
void BM_BareMegabyte(benchmark::State& state) { Calls(state, "host.EchoMegabyte()", 50, Megabyte().size()); }

BENCHMARK(BM_GetAppName)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareEcho)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_Megabyte)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_BareMegabyte)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
}  // namespace vel

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
