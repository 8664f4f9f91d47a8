#pragma once
// The page's commands that act on the desktop rather than on data: place the
// main window on a monitor, minimise it, start the on-screen keyboard, open
// the database's administration page for the current job, report the
// workstation's address. Main thread only.
#include <gtk/gtk.h>

#include <sys/types.h>

#include <functional>
#include <string>

#include "shell/Desktop.h"
#include "shell/service/ActiveMonitorStore.h"

namespace vel {

class TWindowCommands {
 public:
  struct TOptions {
    // The on-screen keyboard program (looked up in PATH without a "/"), as
    // the settings name it.
    std::string keyboardProgram = "onboard";
    // The current job's database name ("" when no job is open).
    std::function<std::string()> currentJobDatabase;
  };

  // window: the main window, nullptr in headless runs (window commands then
  // only store what they would store).
  TWindowCommands(GtkWindow* window, const TDesktop& desktop, IActiveMonitorStore& monitorStore, TOptions options);

  // Shows the main window full screen on that monitor (monitor 0 when there
  // is no such monitor) and, when the index differs from the configured one,
  // stores it as the configured monitor.
  void SetActiveMonitor(int monitorIndex);
  // SetActiveMonitor with the configured monitor (after a display change).
  void RepositionWindowOnMonitor();
  void MinimizeApp();
  // Starts the keyboard program unless the one it started last still runs
  // or another process runs it: as its own program, or as the script its
  // interpreter runs.
  void ShowOSK();
  // "raw_database": opens the database server's administration page of the
  // current job's database with the default browser; other values open
  // nothing.
  void OpenInBrowser(const std::string& what);
  std::string GetLocalIP() const;
  void TestAnything() {}

  // The administration page's address of a database on the configured
  // database server.
  static std::string RawDatabaseUrl(const std::string& databaseName);

 private:
  GtkWindow* FWindow;
  const TDesktop& FDesktop;
  IActiveMonitorStore& FMonitorStore;
  TOptions FOptions;
  pid_t FKeyboard = 0;  // the keyboard this object started last
};

}  // namespace vel
