// Starting, stopping and probing the database server, against the real
// development server.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "common/App.h"
#include "common/ListeningProcesses.h"
#include "common/Settings.h"
#include "common/Str.h"
#include "tests/common/TempFolder.h"
#include "tests/support/TestDbServer.h"
#include "tests/support/LoopbackListener.h"

using vel::TApp;
using vel::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// Sixteen lowercase letters need no escaping in a URL or a shell command.
std::string RandomPassword() {
  std::random_device rd;
  std::string s;
  for (int i = 0; i < 16; ++i) s += static_cast<char>('a' + rd() % 26);
  return s;
}

// Puts the settings and XDG_DATA_HOME back after each test, and stops any
// server a test left listening.
class AppDatabase : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are copied, since the tests replace the current ones through Set.
    saved_ = *vel::TSettings::Get();
    // Stays empty when the variable is unset, so that TearDown can tell unset from set to an empty
    // text.
    if (const char* v = std::getenv("XDG_DATA_HOME")) savedDataHome_ = v;
  }
  void TearDown() override {
    // Zero means the test started no server. The process is found by its port because the test
    // never learns its id, and after a successful ServiceStop there is normally nothing left to
    // kill.
    if (stopPort_ > 0)
      for (pid_t pid : vel::ProcessesListeningOn(stopPort_)) ::kill(pid, SIGKILL);
    vel::TSettings::Set(saved_);
    if (savedDataHome_) ::setenv("XDG_DATA_HOME", savedDataHome_->c_str(), 1);
    else ::unsetenv("XDG_DATA_HOME");
  }

  vel::SystemSettings saved_;
  std::optional<std::string> savedDataHome_;
  int stopPort_ = 0;
};

}  // namespace

TEST_F(AppDatabase, IsURLAvailableSendsTheDatabaseAccount) {
  auto& server = vel::test::TestDbServer::Shared();
  vel::SystemSettings s = saved_;
  s.databasePassword = server.Password();
  vel::TSettings::Set(s);
  EXPECT_TRUE(TApp::IsURLAvailable(server.Url(), 0, 2000));
  // The word PORT in the address is filled from the second argument. Addresses that already hold
  // their port are passed with 0.
  EXPECT_TRUE(TApp::IsURLAvailable("http://127.0.0.1:PORT/_all_dbs", server.Port(), 2000));
  EXPECT_FALSE(TApp::IsURLAvailable(server.Url() + "no_such_database", 0, 2000));  // 404
  // Nothing listens on this port, so the connection itself fails, unlike the 404 above where a
  // server did answer.
  EXPECT_FALSE(TApp::IsURLAvailable("http://127.0.0.1:PORT/", vel::test::FreeLoopbackPort(), 2000));
  EXPECT_FALSE(TApp::IsURLAvailable("not a url", 0, 2000));

  s.databasePassword = "wrong";
  // Changing s alone has no effect; the account is taken from the settings in force at the time of
  // the call.
  vel::TSettings::Set(s);
  EXPECT_FALSE(TApp::IsURLAvailable(server.Url() + "_all_dbs", 0, 2000));  // 401
}

TEST_F(AppDatabase, StartCouchDBDoesNothingWhenTheServerAnswers) {
  auto& server = vel::test::TestDbServer::Shared();
  TempFolder dir;
  vel::SystemSettings s = saved_;
  s.databaseUrl = server.Url();
  s.databasePassword = server.Password();
  // The command leaves a file behind when it runs, so the missing file below shows that no start
  // was attempted.
  s.databaseStartCommand = {"sh", "-c", "touch " + (dir / "started")};
  vel::TSettings::Set(s);
  EXPECT_TRUE(TApp::StartCouchDB());
  EXPECT_FALSE(fs::exists(dir / "started"));
}

TEST_F(AppDatabase, StartCouchDBStartsTheDevelopmentServerAndServiceStopEndsIt) {
  TempFolder dir;
  // Set before the start, so that TearDown can end the server even if an assertion leaves the test
  // early.
  stopPort_ = vel::test::FreeLoopbackPort();
  vel::SystemSettings s = saved_;
  s.databaseUrl = "http://127.0.0.1:" + std::to_string(stopPort_) + "/";
  s.databasePassword = RandomPassword();
  s.databaseDataFolder = dir / "couchdb";
  s.databaseStartCommand.clear();  // the development launcher
  vel::TSettings::Set(s);
  // Something already answering here would let StartCouchDB succeed without starting anything, and
  // the rest of the test would prove nothing.
  ASSERT_FALSE(TApp::IsURLAvailable(s.databaseUrl, 0, 1000));

  ASSERT_TRUE(TApp::StartCouchDB());
  // A wrong password gets 401 on this address, so success shows that the new server took over the
  // random password from the settings.
  EXPECT_TRUE(TApp::IsURLAvailable(s.databaseUrl + "_all_dbs", 0, 2000));
  EXPECT_TRUE(fs::is_directory(s.databaseDataFolder));  // data kept in the configured folder
  EXPECT_EQ(TApp::GetCouchDatabasesPath(), s.databaseDataFolder + "/");
  EXPECT_TRUE(TApp::StartCouchDB());  // already up

  EXPECT_TRUE(TApp::ServiceStop("", TApp::kCouchService));
  EXPECT_FALSE(TApp::IsURLAvailable(s.databaseUrl, 0, 1000));
  // Stopping is judged by the end state: no running server counts as success.
  EXPECT_TRUE(TApp::ServiceStop("", TApp::kCouchService));  // already stopped
}

TEST_F(AppDatabase, AFailedStartIsReportedAsFailure) {
  const int port = vel::test::FreeLoopbackPort();
  vel::SystemSettings s = saved_;
  s.databaseUrl = "http://127.0.0.1:" + std::to_string(port) + "/";
  s.databasePassword = RandomPassword();
  // Both commands must end in false, whether the program runs and exits with an error or can't be
  // launched at all.
  const struct {
    std::vector<std::string> command;
  } cases[] = {
      {{"false"}},                        // runs and fails at once
      {{"no-such-program-velmora"}},      // cannot be started
  };
  for (const auto& c : cases) {
    s.databaseStartCommand = c.command;
    vel::TSettings::Set(s);
    EXPECT_FALSE(TApp::StartCouchDB()) << c.command[0];
  }
  // A service name other than kCouchService is refused, and so is a named machine; the empty
  // machine name is the one used for the local server.
  EXPECT_FALSE(TApp::ServiceStart("", "Some Other Service"));
  EXPECT_FALSE(TApp::ServiceStart("other-machine.example", TApp::kCouchService));
}

TEST_F(AppDatabase, GetCouchDatabasesPathWithoutConfiguredFolder) {
  TempFolder dataHome;
  ::setenv("XDG_DATA_HOME", dataHome.Path().c_str(), 1);
  vel::SystemSettings s = saved_;
  s.databaseDataFolder.clear();
  vel::TSettings::Set(s);
  try {
    // With no configured folder the search goes to XDG_DATA_HOME, which is still an empty folder
    // here.
    TApp::GetCouchDatabasesPath();
    ADD_FAILURE() << "no data folder exists";
  } catch (const vel::EGeneralError& e) {
    EXPECT_STREQ(e.what(), "CouchDB installation folder not detected");
  }
  // The same call succeeds once the folder exists, so the earlier failure must not be remembered.
  fs::create_directories(dataHome / "ZQ/VelmoraReport/couchdb");
  EXPECT_EQ(TApp::GetCouchDatabasesPath(), dataHome / "ZQ/VelmoraReport/couchdb/");
}

namespace {

// A loopback server that answers every request with a redirect to itself and
// counts the requests; a real database server never redirects.
class RedirectingServer {
 public:
  RedirectingServer() {
    // Fills in port_ and must come before the thread starts, since the thread reads fd_ and port_
    // without a lock.
    fd_ = vel::test::ListenOnLoopback(port_, 4);
    thread_ = std::thread([this] {
      for (;;) {
        const int c = ::accept(fd_, nullptr, nullptr);
        // The way out of the loop: accept fails once the destructor has shut the listening socket
        // down.
        if (c < 0) return;
        char buf[4096];
        const ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n > 0) {
          // Counted before the reply goes out, so a client that has its answer finds the count
          // already up to date. A connection that sends nothing is not counted.
          ++requests_;
          // Closing after each reply makes a followed redirect arrive as a new connection and
          // raise the count to 2.
          const std::string reply = "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:" + std::to_string(port_) +
                                    "/elsewhere\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
          ::send(c, reply.data(), reply.size(), MSG_NOSIGNAL);
        }
        ::close(c);
      }
    });
  }
  // On Linux shutdown wakes a thread blocked in accept, which close alone does not. The join is
  // needed because destroying a running std::thread ends the program.
  ~RedirectingServer() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int Port() const { return port_; }
  int Requests() const { return requests_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  // Atomic because the server thread writes it while the test thread reads it.
  std::atomic<int> requests_{0};
  std::thread thread_;
};

}  // namespace

TEST_F(AppDatabase, IsURLAvailableFollowsNoRedirect) {
  RedirectingServer server;
  EXPECT_FALSE(TApp::IsURLAvailable("http://127.0.0.1:PORT/", server.Port(), 2000));
  // False alone could also come from following redirects until a limit; exactly one request shows
  // that the 302 was taken as the final answer.
  EXPECT_EQ(server.Requests(), 1);
}
