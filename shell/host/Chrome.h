#pragma once
// The browser host: creates the browser in the main window, loads the start
// page, posts message ids and commits into the page, writes lines to the
// page's console and the console log file, registers the page bridge's script
// and places the main window on a monitor. One instance for the program
// (GlobalChrome).
//
// Without a browser (headless runs) Broadcast, Commit and ConsoleLog do
// nothing. Everything except ConsoleLog runs on the main thread; ConsoleLog
// may be called from any thread: its script is posted to the main loop.
#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/Json.h"
#include "shell/host/BrowserView.h"
#include "tasks/ConsoleSink.h"
#include "tasks/MainLoop.h"

namespace vel {

using TChromeErrorCallback = std::function<void(const std::string& errorText)>;

class TChrome : public IConsoleSink {
 public:
  // Construct on the main thread; scripts from other threads go to mainLoop
  // (nullptr: the default main loop).
  explicit TChrome(std::shared_ptr<IMainLoop> mainLoop = nullptr);
  ~TChrome() override;
  TChrome(const TChrome&) = delete;
  TChrome& operator=(const TChrome&) = delete;

  // Cache and website data of the browsers go below this folder; set before
  // the first browser is created.
  static void SetCacheFolder(const std::string& folder);
  // The folder of the user interface's pages: the only pages that get the
  // registered scripts.
  void SetExtensionFolder(const std::string& folder);

  // Replaces the active browser by a new one in formHost (a GtkContainer).
  void CreateBrowser(GtkWidget* formHost, bool usedForPrint);
  // Makes view the active browser (CreateBrowser's, or a stand-in); the
  // registered scripts are added to it.
  void UseBrowser(std::shared_ptr<IBrowserView> view);
  // Drops the active browser.
  void FreeBrowser();
  bool HasBrowser() const;

  // Loads startURL with its first ":PORT/" replaced by ":" + port + "/".
  void GoHome(const std::string& startURL, int port);
  void GoURL(const std::string& url);
  // Opens the developer tools of the active browser (again, if open).
  void ShowDevTools();

  // Writes the text to the page's console (console.warn) and, when the file
  // "console.log" exists in the base path, appends it there.
  void ConsoleLog(const std::string& messageText) override;
  // Posts {"commit_obj_<commitName>": payload} as JSON text into the page.
  void Commit(const std::string& commitName, const std::string& payload);
  // Posts the message id into the page.
  void Broadcast(const std::string& messageId);
  // ConsoleLog(eventName + ": " + the local date and time).
  void RecordEvent(const std::string& eventName);
  // Adds the script to every page of the extension folder, at document start
  // in the top frame, for the active browser and those created later.
  void RegisterExtension(const std::string& jsCode);

  void SetErrorCallback(TChromeErrorCallback callbackFn) { FErrorCallback = std::move(callbackFn); }
  // The console log file's folder ("" until set: the working folder).
  void SetBaseRoamingPath(const std::string& path);
  const std::string& BasePath() const { return FBasePath; }

  // Main window placement.
  static void HideTitlebar(GtkWindow* targetForm);
  // HideTitlebar, then SetFullScreen on monitor 0.
  static void PrepareWindow(GtkWindow* targetForm);
  // Under X11: moves the window to the monitor's corner and sizes it to the
  // monitor's work area. Elsewhere (Wayland): full screen on that monitor.
  // An index that is no monitor's means monitor 0.
  static void SetFullScreen(GtkWindow* targetForm, int monitorIndex);
  // The monitor used for a requested index when there are count monitors.
  static int MonitorIndexFor(int requested, int count);

  TJson AsJSONObject() const;
  std::string AsJSON(bool ident = false, bool universalTime = false) const;

 private:
  struct TViewSlot {
    std::mutex mutex;
    std::shared_ptr<IBrowserView> view;
  };
  // Runs the script in the active browser: now on the main thread, else
  // posted to the main loop.
  void RunScript(std::string script);
  std::shared_ptr<IBrowserView> Active() const;

  std::shared_ptr<IMainLoop> FMainLoop;
  std::thread::id FMainThread;
  std::shared_ptr<TViewSlot> FActiveChrome;
  std::string FBasePath;
  TChromeErrorCallback FErrorCallback;  // stored, never called
  std::string FExtensionFolder;
  std::vector<std::string> FExtensions;
};

}  // namespace vel
