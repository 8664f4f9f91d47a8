// Starting, stopping and probing the database server, against the real
// development server.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>

#include "common/App.h"
#include "common/ListeningProcesses.h"
#include "common/Settings.h"
#include "common/Str.h"
#include "tests/common/TempFolder.h"
#include "tests/support/TestDbServer.h"

using vel::TApp;
using vel::test::TempFolder;
namespace fs = std::filesystem;

namespace {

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
    saved_ = *vel::TSettings::Get();
    if (const char* v = std::getenv("XDG_DATA_HOME")) savedDataHome_ = v;
  }
  void TearDown() override {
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
  EXPECT_TRUE(TApp::IsURLAvailable("http://127.0.0.1:PORT/_all_dbs", server.Port(), 2000));
  EXPECT_FALSE(TApp::IsURLAvailable(server.Url() + "no_such_database", 0, 2000));  // 404
  EXPECT_FALSE(TApp::IsURLAvailable("http://127.0.0.1:PORT/", vel::test::FreeLoopbackPort(), 2000));
  EXPECT_FALSE(TApp::IsURLAvailable("not a url", 0, 2000));

  s.databasePassword = "wrong";
  vel::TSettings::Set(s);
  EXPECT_FALSE(TApp::IsURLAvailable(server.Url() + "_all_dbs", 0, 2000));  // 401
}

TEST_F(AppDatabase, StartCouchDBDoesNothingWhenTheServerAnswers) {
  auto& server = vel::test::TestDbServer::Shared();
  TempFolder dir;
  vel::SystemSettings s = saved_;
  s.databaseUrl = server.Url();
  s.databasePassword = server.Password();
  s.databaseStartCommand = {"sh", "-c", "touch " + (dir / "started")};
  vel::TSettings::Set(s);
  EXPECT_TRUE(TApp::StartCouchDB());
  EXPECT_FALSE(fs::exists(dir / "started"));
}

TEST_F(AppDatabase, StartCouchDBStartsTheDevelopmentServerAndServiceStopEndsIt) {
  TempFolder dir;
  stopPort_ = vel::test::FreeLoopbackPort();
  vel::SystemSettings s = saved_;
  s.databaseUrl = "http://127.0.0.1:" + std::to_string(stopPort_) + "/";
  s.databasePassword = RandomPassword();
  s.databaseDataFolder = dir / "couchdb";
  s.databaseStartCommand.clear();  // the development launcher
  vel::TSettings::Set(s);
  ASSERT_FALSE(TApp::IsURLAvailable(s.databaseUrl, 0, 1000));

  ASSERT_TRUE(TApp::StartCouchDB());
  EXPECT_TRUE(TApp::IsURLAvailable(s.databaseUrl + "_all_dbs", 0, 2000));
  EXPECT_TRUE(fs::is_directory(s.databaseDataFolder));  // data kept in the configured folder
  EXPECT_EQ(TApp::GetCouchDatabasesPath(), s.databaseDataFolder + "/");
  EXPECT_TRUE(TApp::StartCouchDB());  // already up

  EXPECT_TRUE(TApp::ServiceStop("", TApp::kCouchService));
  EXPECT_FALSE(TApp::IsURLAvailable(s.databaseUrl, 0, 1000));
  EXPECT_TRUE(TApp::ServiceStop("", TApp::kCouchService));  // already stopped
}

TEST_F(AppDatabase, AFailedStartIsReportedAsFailure) {
  const int port = vel::test::FreeLoopbackPort();
  vel::SystemSettings s = saved_;
  s.databaseUrl = "http://127.0.0.1:" + std::to_string(port) + "/";
  s.databasePassword = RandomPassword();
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
    TApp::GetCouchDatabasesPath();
    ADD_FAILURE() << "no data folder exists";
  } catch (const vel::EGeneralError& e) {
    EXPECT_STREQ(e.what(), "CouchDB installation folder not detected");
  }
  fs::create_directories(dataHome / "ZQ/VelmoraReport/couchdb");
  EXPECT_EQ(TApp::GetCouchDatabasesPath(), dataHome / "ZQ/VelmoraReport/couchdb/");
}
