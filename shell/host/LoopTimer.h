#pragma once
// A timer of the main loop (the default GLib main context): while enabled it
// calls its handler every interval; a one-shot timer disables itself before
// its handler runs. Enabling an enabled timer does not restart it. Main
// thread only.
#include <glib.h>

#include <chrono>
#include <functional>

namespace vel {

class TLoopTimer {
 public:
  TLoopTimer(std::chrono::milliseconds interval, bool oneShot = false);
  ~TLoopTimer();
  TLoopTimer(const TLoopTimer&) = delete;
  TLoopTimer& operator=(const TLoopTimer&) = delete;

  void SetHandler(std::function<void()> handler) { FHandler = std::move(handler); }
  void SetEnabled(bool enabled);
  bool Enabled() const { return FSource != 0; }
  std::chrono::milliseconds Interval() const { return FInterval; }

 private:
  static gboolean Tick(gpointer self);

  std::chrono::milliseconds FInterval;
  bool FOneShot;
  guint FSource = 0;
  std::function<void()> FHandler;
};

}  // namespace vel
