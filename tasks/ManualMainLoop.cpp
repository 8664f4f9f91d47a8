/*
 * Runs posted work and timers only when the caller asks for it, on the caller's own thread. Timers
 * follow FNow, a clock that moves only in Advance, while WaitAndRun and RunUntil wait in real
 * time.
 */
#include "tasks/ManualMainLoop.h"

namespace vel {

void TManualMainLoop::Post(std::function<void()> fn) {
  {
    std::lock_guard lock(FMutex);
    FQueue.push_back(std::move(fn));
  }
  FPosted.notify_all();
}

void TManualMainLoop::AddTimeout(std::chrono::milliseconds interval, std::function<void()> fn) {
  std::lock_guard lock(FMutex);
  FTimers.emplace(FNow + interval.count(), std::move(fn));
}

int TManualMainLoop::RunPending() {
  int count = 0;
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(FMutex);
      if (FQueue.empty()) return count;
      fn = std::move(FQueue.front());
      FQueue.pop_front();
    }
    // Called with the mutex released, so fn may post more work, which then runs within this same
    // call.
    fn();
    ++count;
  }
}

int TManualMainLoop::WaitAndRun(std::chrono::milliseconds timeLimit) {
  {
    std::unique_lock lock(FMutex);
    if (!FPosted.wait_for(lock, timeLimit, [this] { return !FQueue.empty(); })) return 0;
  }
  return RunPending();
}

void TManualMainLoop::Advance(std::chrono::milliseconds interval) {
  std::int64_t until;
  {
    std::lock_guard lock(FMutex);
    until = FNow + interval.count();
  }
  for (;;) {
    std::function<void()> fn;
    {
      std::lock_guard lock(FMutex);
      auto first = FTimers.begin();
      if (first == FTimers.end() || first->first > until) {
        FNow = until;
        break;
      }
      // The clock stops at each due time: from 0, Advance(100) fires a 30 ms timer that adds
      // itself again at 30, 60 and 90.
      FNow = first->first;
      fn = std::move(first->second);
      FTimers.erase(first);
    }
    fn();
  }
  RunPending();
}

bool TManualMainLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeLimit) {
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  RunPending();
  while (!done()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return done();
    WaitAndRun(left);
  }
  return true;
}

}  // namespace vel
