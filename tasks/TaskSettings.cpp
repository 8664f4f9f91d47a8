#include "tasks/TaskSettings.h"

#include <atomic>
#include <mutex>

namespace vel {

namespace {
std::atomic<long long> startDelayMs{300};
std::atomic<bool> endPauses{true};
std::mutex remoteMutex;
std::string remoteHost;
}  // namespace

std::chrono::milliseconds TTaskSettings::StartDelay() { return std::chrono::milliseconds(startDelayMs.load()); }
void TTaskSettings::SetStartDelay(std::chrono::milliseconds delay) { startDelayMs = delay.count(); }
bool TTaskSettings::EndPauses() { return endPauses; }
void TTaskSettings::SetEndPauses(bool enabled) { endPauses = enabled; }

std::string TTaskSettings::RemoteHost() {
  std::lock_guard lock(remoteMutex);
  return remoteHost;
}

void TTaskSettings::SetRemoteHost(const std::string& host) {
  std::lock_guard lock(remoteMutex);
  remoteHost = host;
}

}  // namespace vel
