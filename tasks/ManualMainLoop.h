#pragma once
// A main loop that runs only when its owner says so, on the owner's thread,
// with a clock of its own: the deterministic main loop of the tests. Work may
// be posted from any thread; RunPending, WaitAndRun and Advance run it on the
// calling thread, which thereby is the main thread.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

#include "tasks/MainLoop.h"

namespace vel {

class TManualMainLoop : public IMainLoop {
 public:
  void Post(std::function<void()> fn) override;
  // Due when Advance has moved the loop's clock by the interval.
  void AddTimeout(std::chrono::milliseconds interval, std::function<void()> fn) override;

  // Runs the posted work (also work posted while running) until none is
  // left; the number of items run.
  int RunPending();
  // Waits up to timeLimit for posted work, then runs what is pending; the
  // number of items run (0 when the time ran out).
  int WaitAndRun(std::chrono::milliseconds timeLimit);
  // Moves the clock forward, running the timers that fall due in order of
  // their due time, and then the posted work.
  void Advance(std::chrono::milliseconds interval);
  // Runs posted work until done() holds or timeLimit passes; done()'s result.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeLimit);

 private:
  std::mutex FMutex;
  std::condition_variable FPosted;
  std::deque<std::function<void()>> FQueue;
  std::multimap<std::int64_t, std::function<void()>> FTimers;  // due time (ms) -> work
  std::int64_t FNow = 0;
};

}  // namespace vel
