/*
 * Runs the main window's life from creation to the closed handler. With a window, closing travels
 * through GTK's signals: delete-event stops the folder poll, then destroy reports the end. Without
 * one, CloseWindow takes the same two steps itself. FClosed marks the end in both cases and keeps
 * later calls from touching a window that is gone.
 */
#include "shell/host/ReportHome.h"

#include <gdk/gdkkeysyms.h>
#include <spdlog/spdlog.h>

#include <exception>

#include "shell/host/Chrome.h"

namespace vel {

TreportHome::TreportHome(TChrome& chrome, bool headless) : FChrome(chrome) {
  if (headless) return;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // Our own reference keeps the pointer valid after GTK has destroyed the window, so the
  // destructor can still use it.
  FWindow = GTK_WINDOW(g_object_ref(window));
  gtk_window_set_title(FWindow, kCaption);
  gtk_window_set_default_size(FWindow, 669, 348);
  g_signal_connect(window, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  g_signal_connect(window, "destroy", G_CALLBACK(OnDestroy), this);
  g_signal_connect(window, "key-press-event", G_CALLBACK(OnKeyPress), this);
  FDisplay = gtk_widget_get_display(window);
  g_signal_connect(FDisplay, "monitor-added", G_CALLBACK(OnMonitorsChanged), this);
  g_signal_connect(FDisplay, "monitor-removed", G_CALLBACK(OnMonitorsChanged), this);

  TChrome::PrepareWindow(FWindow);
  FChrome.CreateBrowser(window, /*usedForPrint=*/false);
}

TreportHome::~TreportHome() {
  // The display outlives this object, so its handlers must go or a later monitor change would call
  // into freed memory.
  if (FDisplay) g_signal_handlers_disconnect_by_data(FDisplay, this);
  if (FWindow) {
    // Disconnected before the destroy below, so that tearing down this object does not run
    // Finished and the closed handler.
    g_signal_handlers_disconnect_by_data(FWindow, this);
    if (!FClosed) gtk_widget_destroy(GTK_WIDGET(FWindow));
    g_object_unref(FWindow);
  }
}

void TreportHome::Show(const std::function<void()>& bootstrap) {
  if (FWindow) gtk_widget_show(GTK_WIDGET(FWindow));
  try {
    if (bootstrap) bootstrap();
  } catch (const std::exception& e) {
    spdlog::error("Exception on initialization: {}", e.what());
  }
  // The start page loads even after a failed start-up.
  FTimers.timerStartApp.SetEnabled(true);
}

void TreportHome::CloseWindow() {
  if (FClosed) return;
  if (FWindow) {
    // FClosed is still false here; it is set once the destroy signal reaches Finished.
    gtk_window_close(FWindow);  // the delete-event path of the system menu
    return;
  }
  // Headless there are no window signals, so both closing steps are called directly.
  FormClose();
  Finished();
}

void TreportHome::BringToFront() {
  if (!FWindow || FClosed) return;
  gtk_window_deiconify(FWindow);
  gtk_window_unmaximize(FWindow);
  gtk_window_present(FWindow);
  // Above every other window for a moment, so that it comes up even when
  // another program has the focus.
  gtk_window_set_keep_above(FWindow, TRUE);
  gtk_window_set_keep_above(FWindow, FALSE);
}

void TreportHome::FormClose() { FTimers.timerWatchFiles.SetEnabled(false); }

void TreportHome::Finished() {
  if (FClosed) return;
  // Set before the handler runs, so a CloseWindow from inside it returns at once and the handler
  // is not called twice.
  FClosed = true;
  if (FOnClosed) FOnClosed();
}

gboolean TreportHome::OnDeleteEvent(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<TreportHome*>(data)->FormClose();
  return FALSE;  // let the window be destroyed
}

void TreportHome::OnDestroy(GtkWidget*, gpointer data) { static_cast<TreportHome*>(data)->Finished(); }

gboolean TreportHome::OnKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  // The mask drops Caps Lock and Num Lock, which would otherwise make the exact comparison below
  // fail.
  const GdkModifierType mods =
      static_cast<GdkModifierType>(event->state & gtk_accelerator_get_default_mod_mask());
  if (event->keyval == GDK_KEY_F12 && mods == (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) {
    static_cast<TreportHome*>(data)->FChrome.ShowDevTools();
    return TRUE;
  }
  return FALSE;
}

void TreportHome::OnMonitorsChanged(GdkDisplay*, GdkMonitor*, gpointer data) {
  static_cast<TreportHome*>(data)->FTimers.DisplayChanged();
}

}  // namespace vel
