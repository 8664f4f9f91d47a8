/*
 * Runs a retry loop on its own thread until the database server answers, and reports each outcome
 * through the main loop. Run makes an attempt, hands the result to Post and sleeps for the pause,
 * which a stop request cuts short. The callbacks are held by shared pointer here and by weak
 * pointer in posted work, which ties their use to this object's life.
 */
#include "shell/service/DatabaseWait.h"

#include <spdlog/spdlog.h>

#include <condition_variable>
#include <mutex>

#include "common/App.h"
#include "common/RequestCancel.h"

namespace vel {

namespace {
// How long the other workstation may take to accept a connection.
constexpr int kRemoteConnectLimitMs = 2500;
}  // namespace

TDatabaseWait::TDatabaseWait(std::shared_ptr<IMainLoop> mainLoop, TCallbacks callbacks,
                             std::chrono::milliseconds retryPause, std::string remoteRoot)
    : FMainLoop(mainLoop ? std::move(mainLoop) : IMainLoop::Default()),
      FCallbacks(std::make_shared<TCallbacks>(std::move(callbacks))),
      FRetryPause(retryPause),
      FRemoteRoot(std::move(remoteRoot)),
      FThread([this](std::stop_token stop) { Run(stop); }) {}

TDatabaseWait::~TDatabaseWait() {
  // The thread has to end before FCallbacks is reset, because Post reads that pointer on the
  // thread.
  FThread.request_stop();
  if (FThread.joinable()) FThread.join();
  // Work already posted finds no callbacks.
  FCallbacks.reset();
}

void TDatabaseWait::Post(std::function<void(TCallbacks&)> call) {
  std::weak_ptr<TCallbacks> callbacks = FCallbacks;
  FMainLoop->Post([callbacks, call = std::move(call)] {
    if (auto alive = callbacks.lock()) call(*alive);
  });
}

void TDatabaseWait::Run(std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  while (!stop.stop_requested() && !TRequestCancel::AllCancelled()) {
    std::string reason;
    bool reached = false;
    if (FRemoteRoot.empty()) {
      reached = TApp::StartCouchDB(stop, reason);
    } else {
      std::string why;
      reached = TApp::ProbeURL(FRemoteRoot, kRemoteConnectLimitMs, &why, &stop);
      if (!reached) reason = "The remote workstation cannot be reached at " + FRemoteRoot + ": " + why;
    }
    if (reached) {
      Post([](TCallbacks& c) {
        if (c.reached) c.reached();
      });
      return;
    }
    // An attempt ended by a stop also comes back as not reached; returning here keeps it from
    // being shown as a failure.
    if (stop.stop_requested() || TRequestCancel::AllCancelled()) return;
    spdlog::warn("{}", reason);
    Post([reason](TCallbacks& c) {
      if (c.unreachable) c.unreachable(reason);
    });
    // The mutex guards no data; the wait just needs a lock. The predicate is constantly false, so
    // a spurious wake-up does not shorten the pause.
    std::unique_lock lock(mutex);
    wake.wait_for(lock, stop, FRetryPause, [] { return false; });
  }
}

}  // namespace vel
