// The two database clients of a task against two development servers: the
// shared one stands for this workstation's server (the configured database
// URL), a second one on another free port for the other workstation of
// remote mode (remote host 127.0.0.1 on the remote port).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tasks/ParallelBase.h"
#include "tasks/TaskSettings.h"
#include "tests/couch/CouchFixture.h"

namespace vel {
namespace {

using namespace test;

// A task base whose clients the test can ask.
class TClientProbe : public TParallelBase {
 public:
  using TParallelBase::FCouch;
  using TParallelBase::FCouch2;
  using TParallelBase::ReRootAtRemote;
};

constexpr const char* kLocalOnly = "pb-local-only";
constexpr const char* kRemoteOnly = "pb-remote-only";

class ParallelBaseClients : public CouchFixture {
 protected:
  static void SetUpTestSuite() {
    remote_ = std::make_unique<TestDbServer>();
    // The other workstation has the same database account as this one.
    auto& local = TestDbServer::Shared();
    UseDatabasePassword(remote_->Password());
    TCouchDBIndy remoteAdmin(remote_->Url());
    remoteAdmin.CallDatabaseFunction("_config", "admins/" + local.User(), TJson(local.Password()));
    UseDatabasePassword(local.Password());
    TCouchDBIndy remoteClient(remote_->Url());
    remoteClient.CreateDatabase(kRemoteOnly);
    TCouchDBIndy localClient(local.Url());
    if (!localClient.IsDatabaseAvailable(kLocalOnly)) localClient.CreateDatabase(kLocalOnly);
  }
  static void TearDownTestSuite() { remote_.reset(); }

  void TearDown() override {
    TTaskSettings::SetRemoteHost("");
    TTaskSettings::SetRemotePort(5984);
  }

  static void UseDatabaseUrl(const std::string& url) {
    SystemSettings settings = *TSettings::Get();
    settings.databaseUrl = url;
    TSettings::Set(settings);
  }

  // Which of the two servers the client speaks to, by the database that
  // only that server has.
  static std::string ServerOf(ICouchDB& client) {
    const bool local = client.IsDatabaseAvailable(kLocalOnly);
    const bool remote = client.IsDatabaseAvailable(kRemoteOnly);
    if (local && !remote) return "local";
    if (remote && !local) return "remote";
    return "neither";
  }

  static std::unique_ptr<TestDbServer> remote_;
};

std::unique_ptr<TestDbServer> ParallelBaseClients::remote_;

// The configured URL is used as written: its scheme, host and port, with or
// without the closing slash; nothing is taken from the machine's host name or
// a fixed port.
TEST_F(ParallelBaseClients, LocalModeBothClientsUseTheConfiguredUrl) {
  const std::string port = std::to_string(TestDbServer::Shared().Port());
  for (const std::string url :
       {"http://127.0.0.1:" + port + "/", "http://127.0.0.1:" + port, "http://localhost:" + port + "/"}) {
    SCOPED_TRACE(url);
    UseDatabaseUrl(url);
    TClientProbe probe;
    EXPECT_EQ(ServerOf(*probe.FCouch), "local");
    EXPECT_EQ(ServerOf(*probe.FCouch2), "local");
  }
}

TEST_F(ParallelBaseClients, RemoteModeOnlyTheFollowingClientSpeaksToTheRemoteHost) {
  UseDatabaseUrl(TestDbServer::Shared().Url());
  TTaskSettings::SetRemotePort(remote_->Port());
  TTaskSettings::SetRemoteHost("127.0.0.1");
  TClientProbe probe;
  EXPECT_EQ(ServerOf(*probe.FCouch), "remote");
  EXPECT_EQ(ServerOf(*probe.FCouch2), "local");

  // Re-rooting a client at a host keeps its account; an empty host leaves it.
  TClientProbe::ReRootAtRemote(probe.FCouch2, "");
  EXPECT_EQ(ServerOf(*probe.FCouch2), "local");
  TClientProbe::ReRootAtRemote(probe.FCouch2, "localhost");
  EXPECT_EQ(ServerOf(*probe.FCouch2), "remote");

  // Back in local mode new tasks speak to this workstation only.
  TTaskSettings::SetRemoteHost("");
  TClientProbe local;
  EXPECT_EQ(ServerOf(*local.FCouch), "local");
  EXPECT_EQ(ServerOf(*local.FCouch2), "local");
}

// The remote port belongs to the other workstation: with a remote host on a
// port where no server listens, the following client fails to reach it and
// the local client still works.
TEST_F(ParallelBaseClients, RemotePortIsNotTheLocalPort) {
  UseDatabaseUrl(TestDbServer::Shared().Url());
  TTaskSettings::SetRemotePort(FreeLoopbackPort());
  TTaskSettings::SetRemoteHost("127.0.0.1");
  TClientProbe probe;
  EXPECT_EQ(ServerOf(*probe.FCouch), "neither");
  EXPECT_EQ(ServerOf(*probe.FCouch2), "local");
}

}  // namespace
}  // namespace vel
