// The host server: database port and generation, the delayed close of
// QuitApp and bringing the window up for a second instance.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/Settings.h"
#include "shell/host/HostServer.h"
#include "shell/host/MainWindow.h"
#include "tasks/ManualMainLoop.h"
#include "tasks/ParallelBase.h"
#include "tasks/TaskSettings.h"
#include "tests/shell/LoopWait.h"
#include "tests/shell/ScriptedHttpServer.h"
#include "tests/support/TestDbServer.h"

namespace vel::test {
namespace {

// Replaces the program-wide settings as a whole, so all but these two fields fall back to their
// defaults. The tests call it before they construct a THostServer.
void UseDatabase(const std::string& url, const std::string& password) {
  SystemSettings settings;
  settings.databaseUrl = url;
  settings.databasePassword = password;
  TSettings::Set(settings);
}

struct FakeWindow : IMainWindow {
  void CloseWindow() override {
    ++closed;
    // Same clock as the test's start time, in microseconds; a further close would overwrite it.
    closedAt = g_get_monotonic_time();
  }
  void BringToFront() override { ++shown; }
  int closed = 0, shown = 0;
  gint64 closedAt = 0;
};

TEST(HostServerVersionTest, DevelopmentServerIsOfTheSecondGeneration) {
  auto& server = TestDbServer::Shared();
  UseDatabase(server.Url(), server.Password());
  THostServer host;
  EXPECT_EQ(host.CouchVersion(), THostServer::kCouchNotAnswering) << "known only after the probe";
  host.ProbeCouchVersion();
  EXPECT_EQ(host.CouchVersion(), THostServer::kCouch2OrLater);
  // The port is taken from the configured address, so it must match the one the shared server
  // listens on.
  EXPECT_EQ(host.CouchPort(), server.Port());
}

TEST(HostServerVersionTest, ServerThatDoesNotAnswer) {
  // A free port has no listener, so the probe cannot connect. The port is still reported, as it
  // does not depend on an answer.
  const int port = FreeLoopbackPort();
  UseDatabase("http://127.0.0.1:" + std::to_string(port) + "/", "secret");
  THostServer host;
  host.ProbeCouchVersion();
  EXPECT_EQ(host.CouchVersion(), THostServer::kCouchNotAnswering);
  EXPECT_EQ(host.CouchPort(), port);
}

TEST(HostServerVersionTest, GenerationFollowsTheMajorNumberNotTheText) {
  struct Case {
    std::string answer;
    int expected;
  };
  // As text "10.1.0" sorts before "2", as a number 10 is above it, so the first case fails if
  // strings are compared. A missing or non-numeric version and a body that is not JSON count as no
  // answer, even with status 200.
  const Case cases[] = {
      {R"({"couchdb":"Welcome","version":"10.1.0"})", THostServer::kCouch2OrLater},
      {R"({"couchdb":"Welcome","version":"2.0.0"})", THostServer::kCouch2OrLater},
      {R"({"couchdb":"Welcome","version":"1.6.1"})", THostServer::kCouchBefore2},
      {R"({"couchdb":"Welcome","version":"unknown"})", THostServer::kCouchNotAnswering},
      {R"({"couchdb":"Welcome"})", THostServer::kCouchNotAnswering},
      {R"(not json)", THostServer::kCouchNotAnswering},
  };
  for (const auto& c : cases) {
    ScriptedHttpServer scripted([&](const ScriptedRequest&) { return ScriptedHttpServer::Answer(200, "OK", c.answer); });
    UseDatabase(scripted.Url(), "secret");
    THostServer host;
    host.ProbeCouchVersion();
    EXPECT_EQ(host.CouchVersion(), c.expected) << c.answer;
    ASSERT_FALSE(scripted.Requests().empty());
    // The version is asked for at the server's root, where CouchDB sends its welcome document.
    EXPECT_EQ(scripted.Requests()[0].target, "/");
  }
}

class HostServerWindowTest : public ::testing::Test {
 protected:
  // The window tests need no database, so the settings point to a port where nothing listens.
  void SetUp() override { UseDatabase("http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/", "secret"); }
};

TEST_F(HostServerWindowTest, QuitAppClosesTheWindowOnceAfterItsTimer) {
  THostServer host;
  FakeWindow window;
  host.SetMainWindow(&window);
  const gint64 start = g_get_monotonic_time();
  host.QuitApp();
  // The second call comes while the first timer is pending and must not lead to a second close.
  host.QuitApp();
  EXPECT_EQ(window.closed, 0) << "QuitApp returns to the page first";
  ASSERT_TRUE(RunLoopUntil([&] { return window.closed > 0; }));
  // The clock counts microseconds, so this is at least 100 ms since just before the first call.
  EXPECT_GE(window.closedAt - start, 100 * 1000);
  // Waits well beyond the 100 ms delay, so that a second timer would have fired by now.
  RunLoopFor(std::chrono::milliseconds(250));
  EXPECT_EQ(window.closed, 1);
}

TEST_F(HostServerWindowTest, ShowRequestBeforeTheWindowExistsIsKept) {
  THostServer host;
  // No window is known yet, so the request must be remembered and carried out by SetMainWindow,
  // which brings shown to 1. The later call reaches the window directly and makes it 2.
  host.ShowMainWindow();
  FakeWindow window;
  host.SetMainWindow(&window);
  EXPECT_EQ(window.shown, 1);
  host.ShowMainWindow();
  EXPECT_EQ(window.shown, 2);
  FakeWindow second;
  host.SetMainWindow(&second);
  EXPECT_EQ(second.shown, 0) << "a kept request is carried out once";
}

// A task that runs until it is told to end.
class WaitingTask : public TParallelBase {
 public:
  explicit WaitingTask(std::atomic<bool>& started) : started_(started) {}
  void Start() override {
    // Tells the test that the body is running. The flag is atomic because the body does not run on
    // the test's thread.
    started_ = true;
    Pause(std::chrono::hours(1));
  }

 private:
  // Owned by the test, which must keep it alive longer than the task.
  std::atomic<bool>& started_;
};

// A host server with a running upgrade task, as the data upgrade leaves it.
class HostServerWithUpgrade : public THostServer {
 public:
  explicit HostServerWithUpgrade(std::shared_ptr<TTaskControl> task) { taskUpgradeShards = std::move(task); }
};

TEST_F(HostServerWindowTest, ShutDownEndsTheRunningUpgradeTask) {
  TTaskSettings::SetStartDelay(std::chrono::milliseconds(0));
  TTaskSettings::SetBodyPauses(true);
  std::atomic<bool> started{false};
  // This loop is never run here, so ending the task must not depend on anything delivered through
  // it.
  auto loop = std::make_shared<TManualMainLoop>();
  auto task = TTaskControl::Create(std::make_shared<WaitingTask>(started), "upgrade", loop);
  task->Run();
  {
    // The inner scope destroys the host while the test keeps its own pointer to the task, which
    // can then be asked for its state.
    HostServerWithUpgrade host(task);
    // Waits up to 30 s for the body to start; ending a task that had not begun would not show that
    // a running one is stopped.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!started && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(started);
  }
  // A zero timeout only asks and does not wait, so the task must have ended before the host's
  // destructor returned.
  EXPECT_TRUE(task->WaitFor(std::chrono::milliseconds(0))) << "the task has ended when the server is gone";
}

}  // namespace
}  // namespace vel::test
