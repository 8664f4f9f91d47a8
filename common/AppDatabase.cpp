// TApp: the local database server and probing URLs.
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <curl/curl.h>
#include <filesystem>
#include <memory>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "common/App.h"
#include "common/KnownFolders.h"
#include "common/ChildProcess.h"
#include "common/ListeningProcesses.h"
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
ChildCommand StartCommand(const SystemSettings& s, int port) {
  ChildCommand command;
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

bool Answers(const std::string& url) { return TApp::IsURLAvailable(url, 0, kProbeTimeoutMs); }

bool IsCouchService(const std::string& machine, const std::string& service) {
  return IsLocalMachine(machine) && service == TApp::kCouchService;
}

size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

bool TApp::StartCouchDB() { return ServiceStart("", kCouchService); }

bool TApp::ServiceStart(const std::string& sMachine, const std::string& sService) {
  if (!IsCouchService(sMachine, sService)) return false;
  const auto settings = TSettings::Get();
  const std::string& url = settings->databaseUrl;
  if (Answers(url)) return true;
  std::string host;
  int port = 0;
  if (!HostAndPort(url, host, port)) return false;
  const ChildCommand command = StartCommand(*settings, port);
  if (command.argv.empty()) {
    spdlog::warn("The database server launcher tools/dbserver/dbserver.js was not found");
    return false;
  }
  pid_t pid = -1;
  try {
    pid = SpawnDetached(command);
  } catch (const EGeneralError& e) {
    spdlog::warn("Starting the database server failed: {}", e.what());
    return false;
  }
  const auto deadline = Clock::now() + kServiceTimeLimit;
  bool running = true;
  while (Clock::now() < deadline) {
    if (Answers(url)) {
      if (running) ReapInBackground(pid);
      return true;
    }
    int status = 0;
    if (running && ::waitpid(pid, &status, WNOHANG) == pid) {
      running = false;
      // A command that succeeded may have handed over to a server that is
      // still starting; one that failed has started nothing.
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const bool up = Answers(url);
        if (!up) spdlog::warn("The database server start command failed; nothing answers at {}", url);
        return up;
      }
    }
    std::this_thread::sleep_for(kPollPause);
  }
  // Still starting (or hanging): it keeps running; the caller sees the failure.
  if (running) ReapInBackground(pid);
  spdlog::warn("The database server did not answer at {} in time", url);
  return false;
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
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return false;
  const auto settings = TSettings::Get();
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, target.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  // The account goes with the first request, to this host only: redirects are
  // not followed.
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
  curl_easy_setopt(c, CURLOPT_USERNAME, settings->databaseUser.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, settings->databasePassword.c_str());
  if (timeout > 0) curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeout));
  // A server that accepts the connection but never answers must not hold the
  // caller for ever.
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max(timeout, 0)) + kAnswerTimeLimitMs);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, Discard);
  if (curl_easy_perform(c) != CURLE_OK) return false;
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  return status >= 200 && status < 300;
}

}  // namespace vel
