#pragma once
// The main loop of the program: the one thread on which status messages of
// tasks, timers and page calls are handled, one at a time. Any thread may
// post work to it; posted work runs in the order it was posted.
#include <chrono>
#include <functional>
#include <memory>

namespace vel {

class IMainLoop {
 public:
  virtual ~IMainLoop() = default;

  // Runs fn on the main loop's thread, after everything posted before it.
  // Safe from any thread, the main thread included (fn then runs later, never
  // inside the call).
  virtual void Post(std::function<void()> fn) = 0;
  // Runs fn once on the main loop's thread when the interval has passed.
  virtual void AddTimeout(std::chrono::milliseconds interval, std::function<void()> fn) = 0;

  // The loop that tasks report to unless their owner names another: the one
  // set last, else a GLib loop on the default main context.
  static std::shared_ptr<IMainLoop> Default();
  static void SetDefault(std::shared_ptr<IMainLoop> loop);
};

}  // namespace vel
