#include "shell/host/LoopTimer.h"

#include <spdlog/spdlog.h>

#include <exception>

namespace vel {

TLoopTimer::TLoopTimer(std::chrono::milliseconds interval, bool oneShot) : FInterval(interval), FOneShot(oneShot) {}

TLoopTimer::~TLoopTimer() { SetEnabled(false); }

void TLoopTimer::SetEnabled(bool enabled) {
  if (enabled == Enabled()) return;
  if (enabled) {
    FSource = g_timeout_add(static_cast<guint>(FInterval.count()), &TLoopTimer::Tick, this);
  } else {
    g_source_remove(FSource);
    FSource = 0;
  }
}

gboolean TLoopTimer::Tick(gpointer data) {
  auto* self = static_cast<TLoopTimer*>(data);
  const guint running = self->FSource;
  const bool oneShot = self->FOneShot;
  if (oneShot) self->FSource = 0;
  try {
    if (self->FHandler) self->FHandler();
  } catch (const std::exception& e) {
    // Nothing may unwind through the C main loop.
    spdlog::error("Timer handler failed: {}", e.what());
  }
  // A one-shot timer's owner may be gone after its handler.
  if (oneShot) return G_SOURCE_REMOVE;
  // The handler may have disabled the timer (or disabled and enabled it: a
  // new source then carries on).
  return self->FSource == running ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace vel
