#pragma once
// The main window: an undecorated GTK window that the browser fills, placed
// on monitor 0 over its work area. It owns the main timers (which exist in
// headless runs too, where there is no window). Ctrl+Shift+F12 opens the
// developer tools; a monitor added or removed repositions the window once;
// closing it (system menu or CloseWindow) stops the hot-folder poll and ends
// the program through the closed handler. Main thread only.
#include <gtk/gtk.h>

#include <functional>

#include "shell/host/MainTimers.h"
#include "shell/host/MainWindow.h"

namespace vel {

class TChrome;

class TreportHome : public IMainWindow {
 public:
  static constexpr const char* kCaption = "VelmoraReport";

  // Creates the window with its browser in it, or nothing when headless.
  TreportHome(TChrome& chrome, bool headless);
  ~TreportHome() override;
  TreportHome(const TreportHome&) = delete;
  TreportHome& operator=(const TreportHome&) = delete;

  // Shows the window, runs bootstrap (failures are logged and do not stop
  // the start), then starts timerStartApp.
  void Show(const std::function<void()>& bootstrap);
  // Called once when the window is gone (or, headless, CloseWindow was called).
  void SetOnClosed(std::function<void()> onClosed) { FOnClosed = std::move(onClosed); }

  void CloseWindow() override;
  void BringToFront() override;

  GtkWindow* Window() const { return FWindow; }
  TMainTimers& Timers() { return FTimers; }
  bool Closed() const { return FClosed; }

 private:
  void FormClose();
  void Finished();
  static gboolean OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer self);
  static void OnDestroy(GtkWidget*, gpointer self);
  static gboolean OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer self);
  static void OnMonitorsChanged(GdkDisplay*, GdkMonitor*, gpointer self);

  TChrome& FChrome;
  TMainTimers FTimers;
  GtkWindow* FWindow = nullptr;  // a reference of ours
  GdkDisplay* FDisplay = nullptr;
  bool FClosed = false;
  std::function<void()> FOnClosed;
};

}  // namespace vel
