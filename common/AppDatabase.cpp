// TApp: the local database server and probing URLs.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <curl/curl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "common/App.h"
#include "common/KnownFolders.h"
#include "common/ChildProcess.h"
#include "common/ListeningProcesses.h"
#include "common/RequestCancel.h"
#include "common/Settings.h"
#include "common/Str.h"
#include "common/ToolFiles.h"

namespace vel {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr auto kPollPause = std::chrono::milliseconds(200);
constexpr int kProbeTimeoutMs = 1000;
// How long a probed server may take to answer once connected.
constexpr long kAnswerTimeLimitMs = 10000;

struct CurlUrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};

// Host and port (the scheme's default when none is written) of a URL.
bool HostAndPort(const std::string& url, std::string& host, int& port) {
  std::unique_ptr<CURLU, CurlUrlDeleter> u(curl_url());
  if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
  char* h = nullptr;
  char* p = nullptr;
  const bool ok = curl_url_get(u.get(), CURLUPART_HOST, &h, 0) == CURLUE_OK &&
                  curl_url_get(u.get(), CURLUPART_PORT, &p, CURLU_DEFAULT_PORT) == CURLUE_OK;
  if (ok) {
    host = h;
    port = std::atoi(p);
  }
  curl_free(h);
  curl_free(p);
  return ok && port > 0;
}

bool IsLocalHost(const std::string& host) {
  return host == "127.0.0.1" || host == "localhost" || host == "::1" || host == "[::1]";
}

bool IsLocalMachine(const std::string& machine) {
  if (machine.empty() || machine == "." || IsLocalHost(machine)) return true;
  char name[256] = {};
  return ::gethostname(name, sizeof name - 1) == 0 && machine == name;
}

// The default data folder: under the application-data folder.
std::string DefaultDataFolder() {
  return TKnownFolders::AppData() + "couchdb";
}

std::string DataFolder(const SystemSettings& s) {
  return s.databaseDataFolder.empty() ? DefaultDataFolder() : s.databaseDataFolder;
}

// The command that starts the database server; empty when there is none.
// Only a server of this machine's own loopback URL is ever started.
ChildCommand StartCommand(const SystemSettings& s, const std::string& host, int port) {
  ChildCommand command;
  if (!IsLocalHost(host)) return command;
  // The admin password reaches the server through its environment only.
  command.environment["VELMORA_DB_PASSWORD"] = s.databasePassword;
  if (!s.databaseStartCommand.empty()) {
    command.argv = s.databaseStartCommand;
    return command;
  }
  const std::string launcher = FindToolFile("dbserver/dbserver.js");
  if (launcher.empty()) return command;
  command.argv = {"node", launcher, "--host", "127.0.0.1", "--port", std::to_string(port),
                  "--dir", DataFolder(s), "--user", s.databaseUser};
  return command;
}

bool Answers(const std::string& url, const std::stop_token* stop = nullptr) {
  return TApp::ProbeURL(url, kProbeTimeoutMs, nullptr, stop);
}

// The database server this process started, while it may still run.
std::mutex gStartedMutex;
pid_t gStartedServer = -1;

void RememberStarted(pid_t pid) {
  std::lock_guard lock(gStartedMutex);
  gStartedServer = pid;
}

// Sleeps up to the pause; false when the stop token was signalled.
bool PauseUnlessStopped(const std::stop_token& stop, std::chrono::milliseconds pause) {
  const auto until = Clock::now() + pause;
  while (Clock::now() < until) {
    if (TRequestCancel::ShouldStop(&stop)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return !TRequestCancel::ShouldStop(&stop);
}

bool IsCouchService(const std::string& machine, const std::string& service) {
  return IsLocalMachine(machine) && service == TApp::kCouchService;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

bool TApp::StartCouchDB() { return ServiceStart("", kCouchService); }

bool TApp::ServiceStart(const std::string& sMachine, const std::string& sService) {
  if (!IsCouchService(sMachine, sService)) return false;
  std::string reason;
  const bool up = StartCouchDB(std::stop_token(), reason);
  if (!up) spdlog::warn("{}", reason);
  return up;
}

bool TApp::StartCouchDB(std::stop_token stop, std::string& reason) {
  const auto settings = TSettings::Get();
  const std::string& url = settings->databaseUrl;
  std::string why;
  bool refused = false;
  if (ProbeURL(url, kProbeTimeoutMs, &why, &stop, &refused)) return true;
  reason = "The database cannot be reached at " + url + ": " + why;
  std::string host;
  int port = 0;
  if (!HostAndPort(url, host, port)) return false;
  // Something listens there that is not the database it should be: a
  // server started on that port could not listen, and must not replace it.
  if (!refused) return false;
  const ChildCommand command = StartCommand(*settings, host, port);
  if (command.argv.empty()) {
    if (IsLocalHost(host)) reason += " (the database server launcher tools/dbserver/dbserver.js was not found)";
    return false;
  }
  {
    std::lock_guard lock(gStartedMutex);
    if (gStartedServer > 0 && ::kill(gStartedServer, 0) == 0) {
      // Started before and still starting or hanging: never a second one.
      reason += " (the database server started by this program does not answer)";
      return false;
    }
  }
  if (TRequestCancel::ShouldStop(&stop)) return false;
  pid_t pid = -1;
  try {
    pid = SpawnDetached(command);
  } catch (const EGeneralError& e) {
    reason += std::string(" (starting the database server failed: ") + e.what() + ")";
    return false;
  }
  spdlog::info("Started the database server for {}", url);
  const auto deadline = Clock::now() + kServiceTimeLimit;
  bool running = true;
  while (Clock::now() < deadline) {
    if (Answers(url, &stop)) {
      if (running) {
        RememberStarted(pid);
        ReapInBackground(pid);
      }
      return true;
    }
    int status = 0;
    if (running && ::waitpid(pid, &status, WNOHANG) == pid) {
      running = false;
      // A command that succeeded may have handed over to a server that is
      // still starting; one that failed has started nothing.
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const bool up = Answers(url, &stop);
        if (!up) reason += " (the database server start command failed)";
        return up;
      }
    }
    if (!PauseUnlessStopped(stop, kPollPause)) break;
  }
  // Still starting (or hanging): it keeps running and is ended with this
  // program; the caller sees the failure.
  if (running) {
    RememberStarted(pid);
    ReapInBackground(pid);
  }
  if (!TRequestCancel::ShouldStop(&stop))
    reason += " (the database server did not answer within " +
              std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kServiceTimeLimit).count()) + " s)";
  return false;
}

void TApp::StopStartedCouchDB(std::chrono::milliseconds timeLimit) {
  pid_t pid;
  {
    std::lock_guard lock(gStartedMutex);
    pid = gStartedServer;
    gStartedServer = -1;
  }
  if (pid <= 0) return;
  // The server runs in a session of its own: its whole group ends.
  if (::kill(-pid, SIGTERM) != 0 && ::kill(pid, SIGTERM) != 0) return;
  const auto deadline = Clock::now() + timeLimit;
  while (Clock::now() < deadline) {
    if (::kill(pid, 0) != 0) return;  // ended and reaped
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  spdlog::warn("The database server did not end on request; it is killed");
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
}

bool TApp::ServiceStop(const std::string& sMachine, const std::string& sService) {
  if (!IsCouchService(sMachine, sService)) return false;
  const std::string url = TSettings::Get()->databaseUrl;
  if (!Answers(url)) return true;
  std::string host;
  int port = 0;
  if (!HostAndPort(url, host, port) || !IsLocalHost(host)) return false;
  const auto pids = ProcessesListeningOn(port);
  if (pids.empty()) return false;
  for (const pid_t pid : pids) ::kill(pid, SIGTERM);
  const auto deadline = Clock::now() + kServiceTimeLimit;
  while (Clock::now() < deadline) {
    if (!Answers(url)) return true;
    std::this_thread::sleep_for(kPollPause);
  }
  return false;
}

std::string TApp::GetCouchDatabasesPath() {
  const auto settings = TSettings::Get();
  std::string folder = settings->databaseDataFolder;
  if (folder.empty()) {
    std::error_code ec;
    folder = DefaultDataFolder();
    if (!fs::is_directory(folder, ec)) throw EGeneralError("CouchDB installation folder not detected");
  }
  if (folder.back() != '/') folder += '/';
  return folder;
}

bool TApp::IsURLAvailable(const std::string& url, int port, int timeout) {
  std::string target = url;
  if (const auto at = target.find("PORT"); at != std::string::npos) target.replace(at, 4, std::to_string(port));
  return ProbeURL(target, timeout, nullptr, nullptr);
}

bool TApp::ProbeURL(const std::string& target, int timeout, std::string* why, const std::stop_token* stop,
                    bool* refused) {
  if (refused) *refused = false;
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return false;
  const auto settings = TSettings::Get();
  CURL* c = curl.get();
  char errorText[CURL_ERROR_SIZE] = {0};
  curl_easy_setopt(c, CURLOPT_URL, target.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  // The account goes with the first request, to this host only: redirects are
  // not followed.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
  curl_easy_setopt(c, CURLOPT_USERNAME, settings->databaseUser.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, settings->databasePassword.c_str());
  if (timeout > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout));
  // A server that accepts the connection but never answers must not hold the
  // caller for ever; shut-down cancels the probe.
  const long limitMs = static_cast<long>(std::max(timeout, 0)) + kAnswerTimeLimitMs;
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, limitMs);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, TRequestCancel::CurlProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<void*>(static_cast<const void*>(stop)));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
  if (TRequestCancel::ShouldStop(stop)) {
    if (why) *why = "the request was cancelled";
    return false;
  }
  const CURLcode rc = curl_easy_perform(c);
  if (refused) *refused = rc == CURLE_COULDNT_CONNECT;
  if (rc != CURLE_OK) {
    if (why) {
      if (rc == CURLE_OPERATION_TIMEDOUT)
        *why = "no answer within " + std::to_string((limitMs + 999) / 1000) + " s";
      else if (rc == CURLE_ABORTED_BY_CALLBACK)
        *why = "the request was cancelled";
      else
        *why = errorText[0] ? errorText : curl_easy_strerror(rc);
    }
    return false;
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (why) *why = "the server answered with status " + std::to_string(status);
  return status >= 200 && status < 300;
}

}  // namespace vel
