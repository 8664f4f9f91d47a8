#pragma once
// Runs the default main context until a condition holds or a generous limit
// passes (the limit only keeps a broken test from hanging).
#include <glib.h>

#include <chrono>
#include <functional>

namespace vel::test {

inline bool RunLoopUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  const gint64 end = g_get_monotonic_time() + std::chrono::duration_cast<std::chrono::microseconds>(limit).count();
  while (!done()) {
    if (g_get_monotonic_time() > end) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }
  return true;
}

// Runs the default main context for the whole interval.
inline void RunLoopFor(std::chrono::milliseconds interval) {
  RunLoopUntil([] { return false; }, interval);
}

}  // namespace vel::test
