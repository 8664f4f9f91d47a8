#include "tasks/TaskPool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace vel {

namespace {

class TPool {
 public:
  TPool() {
    const unsigned count = std::max(4u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < count; ++i) FThreads.emplace_back([this](std::stop_token stop) { Run(stop); });
  }

  void Queue(std::function<void()> work) {
    {
      std::lock_guard lock(FMutex);
      FQueue.push_back(std::move(work));
    }
    FWake.notify_one();
  }

 private:
  void Run(std::stop_token stop) {
    for (;;) {
      std::function<void()> work;
      {
        std::unique_lock lock(FMutex);
        if (!FWake.wait(lock, stop, [this] { return !FQueue.empty(); })) return;
        work = std::move(FQueue.front());
        FQueue.pop_front();
      }
      work();
    }
  }

  std::mutex FMutex;
  std::condition_variable_any FWake;
  std::deque<std::function<void()>> FQueue;
  std::vector<std::jthread> FThreads;
};

}  // namespace

void TTaskPool::Queue(std::function<void()> work) {
  // Never destroyed: at the program's end a worker may still sit in a
  // request to a server that does not answer, and joining it would keep the
  // process alive. The process ends its threads.
  static TPool* const pool = new TPool;
  pool->Queue(std::move(work));
}

}  // namespace vel
