/*
 * Picks a request's time limit from the current settings and the calling thread, which
 * MarkMainLoopThread must have registered beforehand.
 */
#include "common/RequestLimits.h"

#include <atomic>
#include <thread>

#include "common/Settings.h"

namespace vel {

namespace {
// The default id equals no running thread, so nothing counts as main loop until marked.
std::atomic<std::thread::id> gMainLoopThread{};
}  // namespace

void TRequestLimits::MarkMainLoopThread() { gMainLoopThread.store(std::this_thread::get_id()); }

bool TRequestLimits::OnMainLoopThread() { return gMainLoopThread.load() == std::this_thread::get_id(); }

std::chrono::milliseconds TRequestLimits::For(bool longRequest) {
  const auto settings = TSettings::Get();
  // The main loop outranks longRequest: by default 10 s, not 600.
  const int seconds = OnMainLoopThread()  ? settings->databaseMainLoopRequestSeconds
                      : longRequest       ? settings->databaseLongRequestSeconds
                                          : settings->databaseRequestSeconds;
  return std::chrono::seconds(seconds);
}

}  // namespace vel
