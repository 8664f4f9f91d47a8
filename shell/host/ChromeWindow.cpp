// Placement of the main window on a monitor.
#include <gdk/gdk.h>
#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
#endif

#include "shell/host/Chrome.h"

namespace vel {

void TChrome::HideTitlebar(GtkWindow* targetForm) {
  if (targetForm) gtk_window_set_decorated(targetForm, FALSE);
}

void TChrome::PrepareWindow(GtkWindow* targetForm) {
  HideTitlebar(targetForm);
  SetFullScreen(targetForm, 0);
}

// Valid indexes run from 0 to count - 1: with count 2, a request for 1 stays 1, while 2 or -1
// gives 0. With count 0 the result is still 0, so SetFullScreen returns before asking.
int TChrome::MonitorIndexFor(int requested, int count) {
  return requested >= 0 && requested < count ? requested : 0;
}

void TChrome::SetFullScreen(GtkWindow* targetForm, int monitorIndex) {
  if (!targetForm) return;
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(targetForm));
  const int count = gdk_display_get_n_monitors(display);
  if (count <= 0) return;
  const int index = MonitorIndexFor(monitorIndex, count);
  GdkMonitor* monitor = gdk_display_get_monitor(display, index);
  if (!monitor) return;
#ifdef GDK_WINDOWING_X11
  // The compile-time check only tells that GDK has X11 support; the display in use may still be
  // another kind.
  if (GDK_IS_X11_DISPLAY(display)) {
    GdkRectangle area;
    // The work area's corner is in coordinates shared by all monitors, so the move also picks the
    // monitor.
    gdk_monitor_get_workarea(monitor, &area);
    gtk_window_move(targetForm, area.x, area.y);
    gtk_window_resize(targetForm, area.width, area.height);
    return;
  }
#endif
  // Other display servers do not let a window place itself.
  gtk_window_fullscreen_on_monitor(targetForm, gdk_display_get_default_screen(display), index);
}

}  // namespace vel
