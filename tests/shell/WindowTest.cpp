// The main window on a virtual display.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "common/Settings.h"
#include "shell/host/Chrome.h"
#include "shell/host/HostServer.h"
#include "common/SingleInstance.h"
#include "shell/ShowRequests.h"
#include "shell/host/ReportHome.h"
#include "tests/common/TempFolder.h"
#include "tests/shell/TestWindowManager.h"
#include "tests/shell/LoopWait.h"
#include "tests/support/TestDbServer.h"

namespace vel::test {
namespace {

// The settings name a loopback port on which these tests start no database server, so the windows
// must work without a database.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SystemSettings settings;
    settings.databaseUrl = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
    TSettings::Set(settings);
  }
  // A fixture member, so it outlives the TreportHome that each test builds on it.
  TChrome chrome;
};

TEST_F(WindowTest, QuitAppClosesTheWindowAfterItsTimerAndStopsThePoll) {
  TreportHome home(chrome, /*headless=*/false);
  ASSERT_NE(home.Window(), nullptr);
  EXPECT_FALSE(gtk_window_get_decorated(home.Window()));
  EXPECT_TRUE(chrome.HasBrowser());
  int closed = 0;
  gint64 closedAt = 0;
  home.SetOnClosed([&] {
    ++closed;
    closedAt = g_get_monotonic_time();
  });
  home.Show(nullptr);
  // Switched on by hand, so finding it off at the end shows that closing stopped it.
  home.Timers().timerWatchFiles.SetEnabled(true);

  THostServer host;
  host.SetMainWindow(&home);
  const gint64 start = g_get_monotonic_time();
  // The second call comes while the first is still waiting for its timer. It must not lead to a
  // second close, which the count of 1 below checks.
  host.QuitApp();
  host.QuitApp();
  EXPECT_FALSE(home.Closed());
  ASSERT_TRUE(RunLoopUntil([&] { return home.Closed(); }));
  // The monotonic clock counts microseconds, so 100 * 1000 is 100 ms. The start was taken before
  // the first QuitApp, which makes this a lower bound for the delay.
  EXPECT_GE(closedAt - start, 100 * 1000);
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(home.Timers().timerWatchFiles.Enabled());
}

TEST_F(WindowTest, ClosingFromTheWindowTakesTheSamePath) {
  TreportHome home(chrome, false);
  int closed = 0;
  home.SetOnClosed([&] { ++closed; });
  home.Show(nullptr);
  home.Timers().timerWatchFiles.SetEnabled(true);
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  // gdk_event_free gives up a reference to the event's window, so the event needs one of its own.
  // Without g_object_ref the real window would lose a reference it still needs.
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(home.Window()))));
  gtk_main_do_event(event);
  gdk_event_free(event);
  ASSERT_TRUE(RunLoopUntil([&] { return home.Closed(); }));
  EXPECT_EQ(closed, 1);
  EXPECT_FALSE(home.Timers().timerWatchFiles.Enabled());
}

TEST_F(WindowTest, StartingShowsTheWindowAndArmsTheStartTimerEvenWhenBootstrapFails) {
  TreportHome home(chrome, false);
  bool bootstrapped = false;
  int started = 0;
  // Replaces the timer's handler with a counter, so the test sees the timer fire without running
  // the program's own start work.
  home.Timers().timerStartApp.SetHandler([&] { ++started; });
  home.Show([&] {
    bootstrapped = true;
    // The exception must end inside Show: if it came out, the test would fail here, before the
    // window and the timer could be checked.
    throw std::runtime_error("database unreachable");
  });
  EXPECT_TRUE(bootstrapped);
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(home.Window())));
  ASSERT_TRUE(RunLoopUntil([&] { return started == 1; }));
  EXPECT_FALSE(home.Timers().timerStartApp.Enabled());
}

TEST_F(WindowTest, CtrlShiftF12OpensTheDeveloperToolsEachTime) {
  TreportHome home(chrome, false);
  home.Show(nullptr);
  // GtkWindow is a GtkBin with a single child, and here that child is the web view itself.
  auto* view = WEBKIT_WEB_VIEW(gtk_bin_get_child(GTK_BIN(home.Window())));
  ASSERT_NE(view, nullptr);
  WebKitWebInspector* inspector = webkit_web_view_get_inspector(view);
  auto press = [&](guint keyval, GdkModifierType state) {
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(GTK_WIDGET(home.Window()))));
    event->key.keyval = keyval;
    event->key.state = state;
    // An event built by hand carries no device, so the seat's keyboard is set as its source before
    // GTK handles it.
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gtk_main_do_event(event);
    gdk_event_free(event);
  };
  press(GDK_KEY_F12, GDK_CONTROL_MASK);
  RunLoopFor(std::chrono::milliseconds(200));
  // The inspector has no web view of its own until it has been opened, so a null pointer here
  // means that it is still closed.
  EXPECT_EQ(webkit_web_inspector_get_web_view(inspector), nullptr) << "Ctrl+F12 alone opens nothing";

  for (int i = 0; i < 2; ++i) {
    press(GDK_KEY_F12, static_cast<GdkModifierType>(GDK_CONTROL_MASK | GDK_SHIFT_MASK));
    ASSERT_TRUE(RunLoopUntil([&] { return webkit_web_inspector_get_web_view(inspector) != nullptr; }))
        << "press " << i + 1;
  }
  webkit_web_inspector_close(inspector);
}

TEST_F(WindowTest, MonitorsAddedOrRemovedInARowRepositionOnce) {
  TreportHome home(chrome, false);
  int repositioned = 0;
  home.Timers().timerScreensChanged.SetHandler([&] { ++repositioned; });
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(home.Window()));
  GdkMonitor* monitor = gdk_display_get_monitor(display, 0);
  // The signals are emitted by hand and no monitor really changes. Handlers run during the
  // emission, so a count of 0 right after both shows that the repositioning is left to the timer.
  g_signal_emit_by_name(display, "monitor-added", monitor);
  g_signal_emit_by_name(display, "monitor-removed", monitor);
  EXPECT_EQ(repositioned, 0);
  ASSERT_TRUE(RunLoopUntil([&] { return repositioned > 0; }));
  // Keeps the loop running after the first firing so that a second one, had each signal armed its
  // own, would be counted.
  RunLoopFor(std::chrono::milliseconds(300));
  EXPECT_EQ(repositioned, 1);
}

// Runs in a process of its own (see CMakeLists.txt): GDK looks at the window
// manager's abilities at most every 15 s, so a process that looked before the
// manager came would not see it in time.
using WindowManagerTest = WindowTest;

TEST_F(WindowManagerTest, AnIconifiedWindowComesBackWhenASecondInstanceStarts) {
  // Must come before the window is made, so that the window manager is already there when GDK
  // first looks for its abilities.
  TestWindowManager manager;
  TempFolder runtime;
  TSingleInstance first(runtime.Path());
  ASSERT_TRUE(first.Acquire());
  TreportHome home(chrome, false);
  home.Show(nullptr);
  THostServer host;
  host.SetMainWindow(&home);
  // Connects the parts under test: a show request arriving at the first instance's listener runs
  // ShowMainWindow on the loop.
  TShowRequests requests(first.Listen(), [&] { host.ShowMainWindow(); });

  GtkWidget* widget = GTK_WIDGET(home.Window());
  auto state = [&] {
    GdkWindow* w = gtk_widget_get_window(widget);
    // A widget that is not realized has no GdkWindow. It is reported as withdrawn, so the wait
    // below goes on instead of reading a null pointer.
    return w ? gdk_window_get_state(w) : GDK_WINDOW_STATE_WITHDRAWN;
  };
  // Waits for the mapped state to arrive, so that the iconified state seen next is a change made
  // by gtk_window_iconify.
  ASSERT_TRUE(RunLoopUntil([&] { return gtk_widget_get_mapped(widget) && !(state() & GDK_WINDOW_STATE_WITHDRAWN); }));
  gtk_window_iconify(home.Window());
  ASSERT_TRUE(RunLoopUntil([&] { return (state() & GDK_WINDOW_STATE_ICONIFIED) != 0; }));

  TSingleInstance second(runtime.Path());
  // The first instance holds the same runtime folder, so the second cannot acquire it and sends a
  // show request instead.
  EXPECT_FALSE(second.Acquire());
  ASSERT_TRUE(TSingleInstance::SendShow(runtime.Path()));
  ASSERT_TRUE(RunLoopUntil([&] { return (state() & GDK_WINDOW_STATE_ICONIFIED) == 0; }));
  EXPECT_FALSE(state() & GDK_WINDOW_STATE_ABOVE) << "kept above only for a moment";
}

}  // namespace
}  // namespace vel::test
