/*
 * Holds the task kit's settings in process-wide variables that any thread can read or change.
 * Numbers and flags are independent atomics, while the host string needs a mutex and is handed out
 * as a copy. RemoteRootUrl works on the host it is given and does not consult the stored one.
 */
#include "tasks/TaskSettings.h"

#include <atomic>
#include <mutex>

#include "common/Settings.h"

namespace vel {

namespace {
std::atomic<long long> startDelayMs{300};
std::atomic<bool> endPauses{true};
std::atomic<bool> bodyPauses{true};
std::atomic<int> remotePort{5984};
std::mutex remoteMutex;
std::string remoteHost;
}  // namespace

std::chrono::milliseconds TTaskSettings::StartDelay() { return std::chrono::milliseconds(startDelayMs.load()); }
void TTaskSettings::SetStartDelay(std::chrono::milliseconds delay) { startDelayMs = delay.count(); }
bool TTaskSettings::EndPauses() { return endPauses; }
void TTaskSettings::SetEndPauses(bool enabled) { endPauses = enabled; }

bool TTaskSettings::BodyPauses() { return bodyPauses; }
void TTaskSettings::SetBodyPauses(bool enabled) { bodyPauses = enabled; }
int TTaskSettings::RemotePort() { return remotePort; }
void TTaskSettings::SetRemotePort(int port) { remotePort = port; }

std::string TTaskSettings::RemoteRootUrl(const std::string& host) {
  const std::string& configured = TSettings::Get()->databaseUrl;
  const auto schemeEnd = configured.find("://");
  const std::string scheme = schemeEnd == std::string::npos ? "http" : configured.substr(0, schemeEnd);
  // "::1" becomes "[::1]", while "[::1]" stays as it is. An empty host contains no colon, so
  // front() isn't reached.
  const bool ipv6 = host.find(':') != std::string::npos && host.front() != '[';
  return scheme + "://" + (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(RemotePort()) + "/";
}

std::string TTaskSettings::RemoteHost() {
  std::lock_guard lock(remoteMutex);
  return remoteHost;
}

void TTaskSettings::SetRemoteHost(const std::string& host) {
  std::lock_guard lock(remoteMutex);
  remoteHost = host;
}

}  // namespace vel
