/*
 * Polls the single-instance lock every 100 ms until it is acquired or the time limit has passed,
 * and hands the held lock to the caller.
 */
#include "updater/InstanceWait.h"

#include <thread>

#include "common/Str.h"

namespace vel {

std::unique_ptr<TSingleInstance> WaitForInstanceRelease(const std::string& folder,
                                                        std::chrono::milliseconds timeLimit) {
  auto instance = std::make_unique<TSingleInstance>(folder.empty() ? TSingleInstance::RuntimeFolder() : folder);
  const auto deadline = std::chrono::steady_clock::now() + timeLimit;
  // The lock is tried before the clock is read, so a limit of zero still makes one attempt.
  while (!instance->Acquire()) {
    if (std::chrono::steady_clock::now() >= deadline)
      throw EGeneralError("The application is still running; close it and start the update again");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return instance;
}

}  // namespace vel
