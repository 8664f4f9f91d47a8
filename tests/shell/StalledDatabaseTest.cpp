// Every wait on the database ends within its bound, whatever the server does:
// one table of what the program does against a server that accepts and never
// answers, answers too late, or refuses, and what the user is told.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "common/RequestCancel.h"
#include "common/RequestLimits.h"
#include "shell/commands/NativeDispatch.h"
#include "shell/commands/NativeTable.h"
#include "tasks/ParallelBase.h"
#include "tests/shell/ReportServerFixture.h"
#include "tests/support/StallingServer.h"

namespace vel::test {
namespace {

using namespace std::chrono_literals;
using Mode = StallingServer::Mode;
using Clock = std::chrono::steady_clock;

// A task whose body reads one document.
class ReadingTask : public TParallelBase {
 public:
  // Only a stopped-server failure becomes the task's error here. Any other exception leaves Start,
  // so the read has to end with a result or with this error for the task to finish through its own
  // code.
  void Start() override {
    try {
      FCouch->GetDocument("velmora-central", "config-report");
      SetStatus("done");
    } catch (const ECouchError_ServerOff& e) {
      SetError(e.what());
    }
  }
};

// What one wait on the database ended with.
struct Outcome {
  bool ended = false;   // before the generous limit
  std::string shown;    // the text the user is given
};

class StalledDatabase : public ReportServerFixture {
 protected:
  void SetUp() override {
    ReportServerFixture::SetUp();
    // Page calls and timers run on this thread.
    TRequestLimits::MarkMainLoopThread();
  }
  // The cancellation is switched on and off through static calls, so it would outlast this
  // fixture. Lifting it first keeps a cancelled state from reaching the base's clean-up and the
  // next test.
  void TearDown() override {
    TRequestCancel::Resume();
    ReportServerFixture::TearDown();
  }

  // The rows of the table below.
 public:
  // The server is the configured database; requests may take `seconds`.
  static void Configure(const StallingServer& server, int seconds) {
    // The settings are copied, changed and set back as a whole. All three limits get the same
    // value, so the bound holds whether a request counts as ordinary, long or made on the main
    // loop.
    UseDatabase(server.Url(), "pw");
    SystemSettings settings = *TSettings::Get();
    settings.databaseRequestSeconds = seconds;
    settings.databaseLongRequestSeconds = seconds;
    settings.databaseMainLoopRequestSeconds = seconds;
    TSettings::Set(settings);
  }

  // Runs the call on a thread of its own; gives up after `limit`.
  static Outcome OffTheMainLoop(const std::function<std::string()>& call, std::chrono::seconds limit = 40s) {
    auto future = std::async(std::launch::async, call);
    Outcome outcome;
    // The future of std::async waits for its thread when it is destroyed. A call still stalled
    // after the limit would therefore block the return from here, which is why the branch that
    // gives up cancels the requests.
    outcome.ended = future.wait_for(limit) == std::future_status::ready;
    if (outcome.ended) outcome.shown = future.get();
    else TRequestCancel::CancelAll();  // lets the thread end before the test does
    return outcome;
  }

  // Turns each way a request can end into text. A request that succeeds gives "no failure", which
  // matches no row of the table, and a failure of another kind carries a prefix that shows up in
  // the test's message.
  static std::string ServerOffText(const std::function<void()>& request) {
    try {
      request();
      return "no failure";
    } catch (const ECouchError_ServerOff& e) {
      return e.what();
    } catch (const std::exception& e) {
      return std::string("not a stopped server: ") + e.what();
    }
  }

  // The limit of 2 s is the one named in the expected text "No answer within 2 s", so the two must
  // be changed together.
  Outcome PlainRequest(const StallingServer& server) {
    Configure(server, 2);
    return OffTheMainLoop([&] {
      TCouchDBIndy client(server.Url());
      return ServerOffText([&] { client.GetDocument("velmora-central", "config-report"); });
    });
  }

  // This call runs on the test's own thread, which SetUp marked as the main loop. Nothing cuts it
  // short: the time is only compared with 40 s after it has returned. The reply callback is
  // ignored, and the text comes from the service's last error.
  Outcome NativeCall(const StallingServer& server) {
    Configure(server, 2);
    MakeService();
    TNativeServices services;
    services.hostServer = service.get();
    services.errors = &service->Errors();
    services.reportServer = service.get();
    const auto started = Clock::now();
    DispatchNative(NativeTable(), "GetCurrentDoc", TJson::array(), services, [](const std::string&) {});
    Outcome outcome;
    outcome.ended = Clock::now() - started < 40s;
    outcome.shown = service->GetLastError();
    return outcome;
  }

  // With a limit of 600 s, only the cancellation can end a stalled request inside the 40 s bound.
  // The helper thread waits up to 5 s for a connection, so that the cancellation meets a request
  // already under way. A refused request fails by itself, hence the different text in that row.
  Outcome CancelledAtShutDown(const StallingServer& server) {
    Configure(server, 600);
    std::thread cancel([&] {
      const auto until = Clock::now() + 5s;
      while (server.Connections() == 0 && Clock::now() < until) std::this_thread::sleep_for(10ms);
      TRequestCancel::CancelAll();
    });
    Outcome outcome = PlainRequestWithoutConfiguring(server);
    // The helper uses the server by reference, and destroying a thread that was not joined ends
    // the program, so it is joined before returning.
    cancel.join();
    return outcome;
  }

  // Leaves the settings alone. Going through PlainRequest would put the limit back to 2 s, and a
  // timeout could then pass for the cancellation.
  Outcome PlainRequestWithoutConfiguring(const StallingServer& server) {
    return OffTheMainLoop([&] {
      TCouchDBIndy client(server.Url());
      return ServerOffText([&] { client.GetDocument("velmora-central", "config-report"); });
    });
  }

  // The request limit of 600 s is far beyond the 40 s given to Terminate, so a stalled read cannot
  // end by timing out in that time. The text is fixed because the case only asks whether the task
  // ended.
  Outcome TaskTerminated(const StallingServer& server) {
    Configure(server, 600);
    auto task = TTaskControl::Create(std::make_shared<ReadingTask>(), "reading", loop);
    task->Unobserved().Schedule();
    const auto until = Clock::now() + 5s;
    while (server.Connections() == 0 && Clock::now() < until) std::this_thread::sleep_for(10ms);
    Outcome outcome;
    outcome.ended = task->Terminate(std::chrono::milliseconds(40s));
    outcome.shown = "terminated";
    return outcome;
  }

  // Checks two waits in turn: the first error must be raised within 40 s, and destroying the
  // service must then take less than 40 s. The loop has to be run here for the error to arrive.
  Outcome StartUp(const StallingServer& server) {
    Configure(server, 2);
    MakeService().BootstrapWhenReachable();
    Outcome outcome;
    outcome.ended = loop->RunUntil([&] { return !raisedErrors.empty(); }, 40s);
    if (outcome.ended) outcome.shown = raisedErrors.front();
    // Ending the program while it keeps trying.
    const auto started = Clock::now();
    service.reset();
    // Keeps the result of the first wait, so a quick end of the service cannot hide a start-up
    // error that never came.
    outcome.ended = outcome.ended && Clock::now() - started < 40s;
    return outcome;
  }
};

TEST_F(StalledDatabase, EveryWaitEndsWithinItsBoundAndSaysWhy) {
  using Call = Outcome (StalledDatabase::*)(const StallingServer&);
  const std::string cancelled = "Database server is stopped. The request was cancelled";
  const struct {
    const char* call;
    Call run;
    Mode mode;
    std::string shown;  // part of what the user is given
  } cases[] = {
      {"a plain request", &StalledDatabase::PlainRequest, Mode::Silent, "Database server is stopped. No answer within 2 s"},
      {"a plain request", &StalledDatabase::PlainRequest, Mode::Late, "Database server is stopped. No answer within 2 s"},
      {"a plain request", &StalledDatabase::PlainRequest, Mode::Refuse, "Database server is stopped. Failed to connect"},
      // The page is told the function and why it failed.
      {"a native call", &StalledDatabase::NativeCall, Mode::Silent,
       R"("content":"GetCurrentDoc","reason":"Database server is stopped. No answer within 2 s)"},
      {"a native call", &StalledDatabase::NativeCall, Mode::Late,
       R"("content":"GetCurrentDoc","reason":"Database server is stopped. No answer within 2 s)"},
      {"a native call", &StalledDatabase::NativeCall, Mode::Refuse,
       R"("content":"GetCurrentDoc","reason":"Database server is stopped. Failed to connect)"},
      {"shut-down cancelling a request", &StalledDatabase::CancelledAtShutDown, Mode::Silent, cancelled},
      {"shut-down cancelling a request", &StalledDatabase::CancelledAtShutDown, Mode::Late, cancelled},
      {"shut-down cancelling a request", &StalledDatabase::CancelledAtShutDown, Mode::Refuse, "Failed to connect"},
      {"shut-down ending a task", &StalledDatabase::TaskTerminated, Mode::Silent, "terminated"},
      {"shut-down ending a task", &StalledDatabase::TaskTerminated, Mode::Late, "terminated"},
      {"shut-down ending a task", &StalledDatabase::TaskTerminated, Mode::Refuse, "terminated"},
      {"start-up", &StalledDatabase::StartUp, Mode::Silent, "no answer within"},
      {"start-up", &StalledDatabase::StartUp, Mode::Late, "no answer within"},
      {"start-up", &StalledDatabase::StartUp, Mode::Refuse, "Failed to connect"},
  };
  // The cases share one fixture, so each gets a new server and the state is cleared at the end of
  // the round.
  for (const auto& c : cases) {
    const std::string name = std::string(c.call) + " against a " + StallingServer::Name(c.mode) + " server";
    StallingServer server(c.mode, 60s);
    const Outcome outcome = (this->*c.run)(server);
    EXPECT_TRUE(outcome.ended) << name;
    // Looks for a part of the text only, since the native call's text wraps the reason in a
    // message and the start-up text adds the address.
    EXPECT_NE(outcome.shown.find(c.shown), std::string::npos) << name << ": " << outcome.shown;
    if (std::string(c.call) == "start-up") {
      EXPECT_NE(outcome.shown.find("The database cannot be reached at " + server.Url()), std::string::npos) << name;
      EXPECT_NE(outcome.shown.find("The program keeps trying."), std::string::npos) << name;
    }
    // The service goes while its server still exists, and before the lists are cleared, so what it
    // raises while ending is removed too. An error left in raisedErrors would end the next
    // start-up wait at once, and without Resume a cancellation would carry over into the next
    // case.
    service.reset();
    raisedErrors.clear();
    broadcasts.clear();
    TRequestCancel::Resume();
  }
}

}  // namespace
}  // namespace vel::test
