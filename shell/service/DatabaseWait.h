#pragma once
// Reaching the local database server without blocking the main loop: a
// thread of its own probes the configured URL and starts the development
// server where the settings allow it (TApp::StartCouchDB). While nothing
// answers it tells the main loop why, and tries again after a pause; once the
// server answers it tells the main loop once and ends. Destroying the object
// stops the thread (within about a second, whatever the server does).
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "tasks/MainLoop.h"

namespace vel {

class TDatabaseWait {
 public:
  struct TCallbacks {
    // On the main loop, once: the server answers.
    std::function<void()> reached;
    // On the main loop, after each failed attempt: the reason shown to the
    // user.
    std::function<void(const std::string& reason)> unreachable;
  };

  // remoteRoot: the other workstation's server in remote mode, which is only
  // probed (nothing is started for it); empty: the local database.
  TDatabaseWait(std::shared_ptr<IMainLoop> mainLoop, TCallbacks callbacks,
                std::chrono::milliseconds retryPause = std::chrono::seconds(5), std::string remoteRoot = {});
  ~TDatabaseWait();
  TDatabaseWait(const TDatabaseWait&) = delete;
  TDatabaseWait& operator=(const TDatabaseWait&) = delete;

 private:
  void Run(std::stop_token stop);
  void Post(std::function<void(TCallbacks&)> call);

  std::shared_ptr<IMainLoop> FMainLoop;
  // Shared with the work posted to the main loop, which runs only while the
  // object lives.
  std::shared_ptr<TCallbacks> FCallbacks;
  std::chrono::milliseconds FRetryPause;
  std::string FRemoteRoot;
  std::jthread FThread;  // last: stopped and joined first
};

}  // namespace vel
