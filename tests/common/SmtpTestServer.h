#pragma once
// A local SMTP server for mail tests (tools/smtpserver, smtp-server on
// 127.0.0.1 at a free port) and a self-signed certificate for it made with
// openssl. The server writes each message it receives as JSON into its
// folder; Messages() reads them back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "common/ChildProcess.h"
#include "common/Json.h"
#include "tests/common/TempFolder.h"

namespace vel::test {

// A key and a self-signed certificate for 127.0.0.1 and localhost; the
// certificate is also the CA file a client trusts.
class TestCertificate {
 public:
  TestCertificate() {
    const ChildResult result = RunAndCapture(
        ChildCommand{{"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                      "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
                      "subjectAltName=IP:127.0.0.1,DNS:localhost", "-keyout", Key(), "-out", Cert()},
                     {},
                     {}},
        std::chrono::seconds(60));
    if (!result.started || result.exitStatus != 0) throw std::runtime_error("openssl failed: " + result.output);
  }
  std::string Cert() const { return folder_ / "cert.pem"; }
  std::string Key() const { return folder_ / "key.pem"; }

  // One certificate for the whole test process.
  static const TestCertificate& Shared() {
    static const TestCertificate certificate;
    return certificate;
  }

 private:
  TempFolder folder_;
};

class SmtpTestServer {
 public:
  // mode: "plain", "starttls", "implicit", "nostarttls" (no TLS, but a
  // log-in over the plain connection is accepted) or "silent" (accepts
  // connections and never says a word). With a user the server
  // requires a log-in with that password; without one it offers none. A
  // holding server takes each message and never answers it.
  explicit SmtpTestServer(const std::string& mode, const std::string& user = "", const std::string& password = "",
                          bool hold = false) {
    ChildCommand command;
    command.argv = {"node", std::string(VEL_SOURCE_DIR) + "/tools/smtpserver/smtpserver.js", "--out", folder_.Path(),
                    "--mode", mode};
    if (mode == "starttls" || mode == "implicit") {
      const TestCertificate& cert = TestCertificate::Shared();
      command.argv.insert(command.argv.end(), {"--cert", cert.Cert(), "--key", cert.Key()});
    }
    if (!user.empty()) {
      command.argv.insert(command.argv.end(), {"--user", user});
      command.environment["SMTP_TEST_PASSWORD"] = password;
    }
    if (hold) command.argv.push_back("--hold");
    pid_ = SpawnDetached(command);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(folder_ / "port")) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        throw std::runtime_error("the SMTP test server ended at its start");
      }
      if (std::chrono::steady_clock::now() > deadline) {
        Stop();
        throw std::runtime_error("the SMTP test server did not start");
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream(folder_ / "port") >> port_;
  }
  ~SmtpTestServer() { Stop(); }
  SmtpTestServer(const SmtpTestServer&) = delete;
  SmtpTestServer& operator=(const SmtpTestServer&) = delete;

  int Port() const { return port_; }

  // The received messages in the order they came.
  std::vector<TJson> Messages() const { return Records("message-"); }
  // The log-in attempts: {"user", "secure"}.
  std::vector<TJson> Logins() const { return Records("auth-"); }
  // The connections a silent server accepted.
  std::vector<TJson> Connections() const { return Records("connection-"); }
  // The messages a holding server took and keeps unanswered.
  std::vector<TJson> Held() const { return Records("holding-"); }

 private:
  std::vector<TJson> Records(const std::string& prefix) const {
    std::vector<std::pair<int, TJson>> records;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(prefix, 0) != 0 || entry.path().extension() != ".json") continue;
      std::ifstream in(entry.path());
      std::stringstream text;
      text << in.rdbuf();
      records.emplace_back(std::stoi(name.substr(prefix.size())), TJson::parse(text.str()));
    }
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TJson> result;
    for (auto& r : records) result.push_back(std::move(r.second));
    return result;
  }

  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  TempFolder folder_;
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace vel::test
