/*
 * Runs openbox as a child process and holds the constructor until the manager is usable. Spawning
 * comes first, then Running() is polled from the main loop, and last GDK is asked for its own
 * view. GDK's default X11 display must already be open, since both checks go through it.
 */
#pragma once
// A window manager (openbox) on the test's X display for as long as the
// object lives: minimising and restoring a window need one.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <stdexcept>

#include "tests/shell/LoopWait.h"

extern char** environ;

namespace vel::test {

class TestWindowManager {
 public:
  TestWindowManager() {
    char program[] = "openbox";
    char noSession[] = "--sm-disable";
    char* argv[] = {program, noSession, nullptr};
    if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, argv, environ) != 0)
      throw std::runtime_error("cannot start openbox");
    if (!RunLoopUntil([] { return Running(); })) throw std::runtime_error("openbox did not take the display");
    GdkScreen* screen = gdk_screen_get_default();
    if (!gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string("_NET_WM_STATE_HIDDEN")))
      throw std::runtime_error("GDK does not see the window manager (it looked before it was there)");
  }
  // Waiting after the signal reaps the child, so openbox has exited before the destructor returns.
  ~TestWindowManager() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  // A copy would signal and reap the same pid a second time.
  TestWindowManager(const TestWindowManager&) = delete;
  TestWindowManager& operator=(const TestWindowManager&) = delete;

  // A manager announces itself by the root window's supporting-WM property.
  static bool Running() {
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const int rc = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                      &format, &count, &after, &data);
    // A missing property also returns Success, but with type None and count 0, so the return code
    // alone proves nothing.
    const bool found = rc == Success && type == XA_WINDOW && count == 1;
    if (data) XFree(data);
    return found;
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace vel::test
