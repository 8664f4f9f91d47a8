#pragma once
// Driving a real WebKit view from a test: load and wait, run a script and
// read its result.
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include <string>

#include "tests/shell/LoopWait.h"

namespace vel::test {

// Loads the url (or waits for a load already under way when url is empty)
// and runs the main loop until the load finished or failed.
inline bool WaitForLoad(WebKitWebView* view, const std::string& url = "") {
  struct State {
    bool done = false;
  } state;
  auto onChanged = +[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    if (event == WEBKIT_LOAD_FINISHED) static_cast<State*>(data)->done = true;
  };
  const gulong id = g_signal_connect(view, "load-changed", G_CALLBACK(onChanged), &state);
  if (!url.empty()) webkit_web_view_load_uri(view, url.c_str());
  const bool ok = RunLoopUntil([&] { return state.done; });
  g_signal_handler_disconnect(view, id);
  return ok;
}

// The script's result as text ("" when it failed; the failure is reported).
inline std::string EvalText(WebKitWebView* view, const std::string& script) {
  struct State {
    bool done = false;
    std::string text;
  } state;
  auto onDone = +[](GObject* source, GAsyncResult* result, gpointer data) {
    auto* s = static_cast<State*>(data);
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (value) {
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
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, onDone, &state);
  EXPECT_TRUE(RunLoopUntil([&] { return state.done; }));
  return state.text;
}

// A condition polled while the page may still be changing: an expression
// that throws (an element not there yet) counts as not yet true.
inline std::string Condition(const std::string& expression) {
  return "(function () { try { return (" + expression + ") === true; } catch (e) { return false; } })()";
}

// A local file's address for the view.
inline std::string FileUrl(const std::string& path) {
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  std::string url = uri;
  g_free(uri);
  return url;
}

}  // namespace vel::test
