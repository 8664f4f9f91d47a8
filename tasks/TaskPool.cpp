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

  ~TPool() {
    for (auto& thread : FThreads) thread.request_stop();
    FWake.notify_all();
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
  std::vector<std::jthread> FThreads;  // last member: joined first on destruction
};

}  // namespace

void TTaskPool::Queue(std::function<void()> work) {
  static TPool pool;
  pool.Queue(std::move(work));
}

}  // namespace vel
