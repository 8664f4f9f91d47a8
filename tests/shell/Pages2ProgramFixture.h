/*
 * Starts the real program inside a test and steers it by script. RunProgram queues a callback,
 * enters the program's main loop and blocks until that loop ends; the callback finds the web view,
 * waits for the router, runs the test's body and asks the program to quit. Inside the body, the
 * helpers build JavaScript text that passes through Eval, so they work only while the view exists.
 * Put and client talk to the database directly, which lets a test prepare documents before a run
 * and check them after it.
 */
#pragma once
// The whole program with its window and pages on a virtual display, run in
// this process so that a test can read the page and answer its file
// dialogs, against a database server of its own.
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
#include "tests/shell/ProgramHome.h"
#include "tests/shell/WebKitTestSupport.h"
#include "tests/support/TestDbServer.h"

namespace vel::test {

// Searches depth first and returns the first web view, or null. The pointer is borrowed; only the
// list of children is freed here.
inline WebKitWebView* FindWebView(GtkWidget* widget) {
  if (WEBKIT_IS_WEB_VIEW(widget)) return WEBKIT_WEB_VIEW(widget);
  if (!GTK_IS_CONTAINER(widget)) return nullptr;
  WebKitWebView* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
  for (GList* c = children; c && !found; c = c->next) found = FindWebView(GTK_WIDGET(c->data));
  g_list_free(children);
  return found;
}

inline WebKitWebView* ProgramView() {
  WebKitWebView* view = nullptr;
  GList* windows = gtk_window_list_toplevels();
  for (GList* w = windows; w && !view; w = w->next) view = FindWebView(GTK_WIDGET(w->data));
  g_list_free(windows);
  return view;
}

class Pages2ProgramFixture : public ::testing::Test {
 public:
  using json = nlohmann::json;

 protected:
  void SetUp() override {
    UseProgramHome(home, db);
    client = std::make_unique<TCouchDBIndy>(db.Url());
    for (const char* name : {"velmora-central", "velmora-jobs-report"}) {
      // A database that is already there is fine; other errors still fail the test.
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

  // Runs the program; body runs once the start page is up and the folder
  // picker is the test's, then the program is asked to end.
  int RunProgram(std::function<void()> body) {
    // A GLib callback gets a single pointer, so test and body travel together in this struct. It
    // lives on this stack frame and must outlast the callback.
    struct Call {
      Pages2ProgramFixture* test;
      std::function<void()> body;
    } call{this, std::move(body)};
    g_idle_add(
        +[](gpointer data) -> gboolean {
          auto* c = static_cast<Call*>(data);
          c->test->view = nullptr;
          // The view has to be found first, because Until evaluates its script in it.
          if (RunLoopUntil([&] { return (c->test->view = ProgramView()) != nullptr; }) &&
              c->test->Until("typeof vel === 'object' && !!vel.router.current()", std::chrono::seconds(60))) {
            GlobalReportServer->SetFolderPicker(&c->test->dialogs);
            // The closing 0 gives Eval a value it can turn into JSON. Messages sent before this
            // line are not in seen.
            c->test->Eval("(window.seen = [], window.addEventListener('message', function (e) { seen.push(e.data); }), 0)");
            // A failed ASSERT in the body returns from the body only, so QuitApp below is still
            // reached.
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

  // Takes a single expression, since it is placed after a return. A script that throws gives null,
  // just as a null result does.
  json Eval(const std::string& expression) {
    const std::string text = EvalText(
        view, "JSON.stringify((function () { try { return " + expression + "; } catch (e) { return null; } })())");
    return text.empty() || text == "undefined" ? json() : json::parse(text);
  }
  bool Until(const std::string& expression, std::chrono::seconds limit = std::chrono::seconds(60)) {
    return RunLoopUntil([&] { return Eval(Condition(expression)) == true; }, limit);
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
  // A selector that matches nothing throws in the page and Eval swallows it, so wait for the
  // element first.
  void Click(const std::string& selector) { Eval("document.querySelector(" + json(selector).dump() + ").click()"); }
  // Fires change but not input; a field that listens for input needs its own script.
  void Type(const std::string& selector, const std::string& value) {
    Eval("(function (f) { f.value = " + json(value).dump() +
         "; f.dispatchEvent(new Event('change')); return 0; })(document.querySelector(" + json(selector).dump() +
         "))");
  }
  // The page shows a row whose cell (selector) holds the text.
  std::string Shows(const std::string& selector, const std::string& text) {
    // Returns script text for Until, not an answer; the whole text must match exactly.
    return "Array.from(document.querySelectorAll(" + json(selector).dump() +
           ")).some(function (e) { return e.textContent === " + json(text).dump() + "; })";
  }
  std::string Errors() { return Texts("#errors div").dump(); }

  // Members are destroyed in reverse order, so the client goes before the server and the home
  // folder.
  TempFolder home;
  TestDbServer db;
  std::unique_ptr<TCouchDBIndy> client;  // once the settings carry the password
  TScriptedFileDialogs dialogs;
  WebKitWebView* view = nullptr;
};

}  // namespace vel::test
