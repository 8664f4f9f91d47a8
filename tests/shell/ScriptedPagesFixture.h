#pragma once
// The program's pages in a real WebKit view on a virtual display, installed
// as the program installs them and talking to the real bridge over a native
// table the test chooses (rows that answer from a script of the test beside
// the program's own handlers).
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/commands/ErrorChannel.h"
#include "shell/commands/NativeTable.h"
#include "shell/host/BridgeServer.h"
#include "shell/host/BridgeStartPage.h"
#include "shell/host/Chrome.h"
#include "shell/host/WebKitView.h"
#include "tasks/TaskSettings.h"
#include "tests/common/TempFolder.h"
#include "tests/shell/FakeHostServer.h"
#include "tests/shell/WebKitTestSupport.h"

namespace vel::test {

class ScriptedPagesFixture : public ::testing::Test {
 protected:
  using json = nlohmann::json;

  ScriptedPagesFixture(std::vector<TNativeRow> rows, int width, int height)
      : table(std::move(rows)), width_(width), height_(height) {}

  void SetUp() override {
    TTaskSettings::SetRemoteHost("");
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width_, height_);
    view = std::make_shared<TWebKitView>(window, false);
    gtk_widget_show_all(window);
    chrome.SetExtensionFolder(folder / "ui");
    services.hostServer = &hostServer;
    services.errors = &errors;
  }
  void TearDown() override {
    chrome.FreeBrowser();
    view.reset();
    gtk_widget_destroy(window);
    server.reset();
  }

  // Installs the pages as the program does and serves the bridge (once).
  void Prepare() {
    if (server) return;
    ASSERT_TRUE(TBridgeStartPage::Install(folder / "ui"));
    server = std::make_unique<TBridgeServer>(table, services);
    chrome.RegisterExtension(server->Script());
    chrome.UseBrowser(view);
  }
  // Opens the start page at the route, each time as a new load.
  void Open(const std::string& route) {
    Prepare();
    ASSERT_TRUE(WaitForLoad(view->View(),
                            FileUrl(folder / "ui/index.html") + "?load=" + std::to_string(++loads) + route));
  }

  json Eval(const std::string& expression) {
    const std::string text =
        EvalText(view->View(), "JSON.stringify((function () { return " + expression + "; })())");
    return text.empty() || text == "undefined" ? json() : json::parse(text);
  }
  // Waits until the expression is true in the page.
  bool Until(const std::string& expression) {
    return RunLoopUntil([&] { return Eval(Condition(expression)) == true; });
  }
  void Broadcast(const std::string& id) { chrome.Broadcast(id); }
  // Lets the page handle what was posted so far.
  void Settle() {
    Eval("0");
    RunLoopFor(std::chrono::milliseconds(200));
    Eval("0");
  }
  json Texts(const std::string& selector) {
    return Eval("Array.from(document.querySelectorAll(" + json(selector).dump() +
                ")).map(function (e) { return e.textContent; })");
  }
  void Click(const std::string& selector) { Eval("document.querySelector(" + json(selector).dump() + ").click()"); }
  // Sets a field's value as a user does and tells the page.
  void Type(const std::string& selector, const std::string& value) {
    Eval("(function (f) { f.value = " + json(value).dump() +
         "; f.dispatchEvent(new Event('change')); return 0; })(document.querySelector(" + json(selector).dump() +
         "))");
  }

  std::vector<TNativeRow> table;
  TempFolder folder;
  GtkWidget* window = nullptr;
  std::shared_ptr<TWebKitView> view;
  TChrome chrome;
  FakeHostServer hostServer;
  TErrorChannel errors{[this](const std::string& id) { chrome.Broadcast(id); }};
  TNativeServices services;
  std::unique_ptr<TBridgeServer> server;
  int loads = 0;

 private:
  int width_, height_;
};

}  // namespace vel::test
