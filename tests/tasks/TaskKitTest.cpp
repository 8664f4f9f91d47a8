// The task kit and frame: messages reach the owner on the main loop in send
// order, the status object freezes at the first error, cancellation and
// termination, and a body that throws still tells its owner how it ended.
#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tasks/GLibMainLoop.h"
#include "tasks/ManualMainLoop.h"
#include "tasks/ParallelBase.h"
#include "tasks/TaskSettings.h"

namespace vel {
namespace {

using namespace std::chrono_literals;

// A worker whose body is given by the test.
class TTestWorker : public TParallelBase {
 public:
  // The body receives the worker itself, so it can report, set its status and look for
  // cancellation without a class per test.
  explicit TTestWorker(std::function<void(TTestWorker&)> body) : FBody(std::move(body)) {}
  // An exception thrown by the body leaves Start unhandled on purpose here; one test depends on
  // the frame around it catching that.
  void Start() override { FBody(*this); }
  using TParallelBase::IsCancelled;
  using TParallelBase::Parameters;

 private:
  std::function<void(TTestWorker&)> FBody;
};

// What the owner saw: message texts and the thread each was handled on.
struct TOwner {
  std::vector<std::string> texts;
  std::vector<std::thread::id> threads;

  // The returned handler keeps a pointer to this owner, so the owner must stay alive until the
  // loop has delivered its last message. The vectors have no lock, which holds as long as one
  // thread drains the loop.
  TTaskMessageHandler Handler() {
    return [this](TTaskControl&, const TTaskMessage& msg) {
      EXPECT_EQ(msg.MsgID, MSG_TASK_STATUS);
      texts.push_back(msg.Data);
      threads.push_back(std::this_thread::get_id());
    };
  }
};

class TaskKitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings are static and outlast a test, hence the counterpart in TearDown. Without a
    // delay or end pauses the tests do not wait for real time.
    TTaskSettings::SetStartDelay(0ms);
    TTaskSettings::SetEndPauses(false);
  }
  void TearDown() override {
    TTaskSettings::SetStartDelay(300ms);
    TTaskSettings::SetEndPauses(true);
  }

  // Prepares the task without starting it. The test chooses between Schedule and Run, and may
  // change parameters or settings first.
  std::shared_ptr<TTaskControl> Task(std::function<void(TTestWorker&)> body, TOwner& owner) {
    auto control = TTaskControl::Create(std::make_shared<TTestWorker>(std::move(body)), "test", loop);
    control->OnMessage(owner.Handler());
    return control;
  }

  // Lets the task end and the main loop hand over everything it sent.
  void Finish(TTaskControl& task) {
    // Waiting comes first: draining the loop while the body still runs could miss messages sent
    // later. A failed assertion leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(task.WaitFor(10s));
    loop->RunPending();
  }

  std::shared_ptr<TManualMainLoop> loop = std::make_shared<TManualMainLoop>();
};

TEST_F(TaskKitTest, ThousandMessagesArriveInOrderOnTheMainThread) {
  // Both main loops: the deterministic one and GLib's, each drained by this
  // (main) thread while the task runs on the pool or a thread of its own.
  GMainContext* context = g_main_context_new();
  auto glibLoop = std::make_shared<TGLibMainLoop>(context);
  struct Case {
    const char* name;
    std::shared_ptr<IMainLoop> loop;
    // Does one short round of the loop and returns, so the waiting loop below can check its
    // deadline between rounds.
    std::function<void()> drainOnce;
    bool ownThread;
  } cases[] = {
      {"manual, pool", loop, [this] { loop->WaitAndRun(10ms); }, false},
      {"glib, own thread", glibLoop, [context] { g_main_context_iteration(context, FALSE); }, true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOwner owner;
    auto task = TTaskControl::Create(std::make_shared<TTestWorker>([](TTestWorker& w) {
                                       for (int i = 0; i < 1000; ++i) w.ReportString(std::to_string(i));
                                     }),
                                     "", c.loop);
    task->OnMessage(owner.Handler()).Unobserved();
    if (c.ownThread)
      task->Run();
    else
      task->Schedule();
    // A lost message ends in a failed assertion after 20 seconds instead of an endless wait.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (owner.texts.size() < 1000 && std::chrono::steady_clock::now() < deadline) c.drainOnce();
    ASSERT_EQ(owner.texts.size(), 1000u);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(owner.texts[i], std::to_string(i));
    for (auto id : owner.threads) ASSERT_EQ(id, std::this_thread::get_id());
    // The task must have ended before the owner of this round goes out of scope.
    ASSERT_TRUE(task->WaitFor(10s));
  }
  // Runs whatever sources are still ready before the test gives up its reference to the context.
  while (g_main_context_iteration(context, FALSE)) {
  }
  g_main_context_unref(context);
}

TEST_F(TaskKitTest, StatusFreezesAtTheFirstError) {
  TOwner owner;
  auto task = Task(
      [](TTestWorker& w) {
        w.SetStatus("progress");
        w.SetError("x");
        // Comes after the error, so it must neither change the status nor send anything. The plain
        // report that follows is not a status and still gets through: four calls, three messages.
        w.SetStatus("done");
        w.ReportString("[1,2]");
      },
      owner);
  task->Schedule();
  Finish(*task);
  EXPECT_EQ(owner.texts, (std::vector<std::string>{R"({"status":"progress","error":false})",
                                                    R"({"status":"x","error":true})", "[1,2]"}));
}

TEST_F(TaskKitTest, AnEscapingFailureReachesTheOwnerAsAnError) {
  // The second case throws an int, which no handler for std::exception would catch, so the frame
  // needs a catch-all with a text of its own.
  struct Case {
    const char* name;
    std::function<void()> fail;
    const char* expected;
  } cases[] = {
      {"general error", [] { throw EGeneralError("Resource not found: velmora-central/press"); },
       R"({"status":"Resource not found: velmora-central/press","error":true})"},
      {"anything else", [] { throw 42; }, R"({"status":"Unknown error","error":true})"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    TOwner owner;
    auto task = Task(
        [&c](TTestWorker& w) {
          // Sent before the failure to show that earlier messages are kept and the error follows
          // them.
          w.SetStatus("progress");
          c.fail();
        },
        owner);
    task->Run();
    Finish(*task);
    EXPECT_EQ(owner.texts, (std::vector<std::string>{R"({"status":"progress","error":false})", c.expected}));
  }
}

TEST_F(TaskKitTest, CancelledTaskStopsWithoutFurtherReport) {
  TOwner owner;
  std::atomic<bool> sawCancel{false};
  auto task = Task(
      [&sawCancel](TTestWorker& w) {
        w.SetStatus("progress");
        // Bounds the wait, so a cancellation that never arrives makes the test fail instead of
        // hang.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!w.IsCancelled() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
        if (w.IsCancelled()) {
          sawCancel = true;
          return;
        }
        w.SetStatus("done");
      },
      owner);
  task->Schedule();
  // Signalling only after the first message has arrived makes sure that the body is already
  // running when it is cancelled.
  ASSERT_TRUE(loop->RunUntil([&] { return !owner.texts.empty(); }, 10s));
  task->CancellationToken().Signal();
  Finish(*task);
  // Tells a body that saw the signal from one that merely ran into its deadline.
  EXPECT_TRUE(sawCancel);
  EXPECT_EQ(owner.texts, (std::vector<std::string>{R"({"status":"progress","error":false})"}));
}

TEST_F(TaskKitTest, TerminateBeforeTheStartTimerSkipsTheBody) {
  // The delay is far longer than the 10 seconds Terminate may take, so its success means that it
  // did not sit out the timer.
  TTaskSettings::SetStartDelay(60s);
  TOwner owner;
  std::atomic<bool> ran{false};
  auto task = Task([&ran](TTestWorker&) { ran = true; }, owner);
  task->Run();
  EXPECT_TRUE(task->Terminate(10s));
  loop->RunPending();
  EXPECT_FALSE(ran);
  EXPECT_TRUE(owner.texts.empty());
}

TEST_F(TaskKitTest, TerminateWaitsOnlyUpToItsLimitAndSilencesTheTask) {
  TOwner owner;
  std::atomic<bool> release{false};
  std::atomic<bool> running{false};
  auto task = Task(
      [&](TTestWorker& w) {
        // The test waits for this flag; otherwise Terminate could come before the body starts,
        // which is the case of the test above.
        running = true;
        while (!release) std::this_thread::sleep_for(1ms);  // not cooperative
        w.SetStatus("done");
      },
      owner);
  task->Schedule();
  while (!running) std::this_thread::sleep_for(1ms);
  // The body ignores cancellation, so the limit of 20 ms runs out and the answer is false while
  // the task goes on.
  EXPECT_FALSE(task->Terminate(20ms));
  // The body refers to locals of this test, so it has to be let go and awaited before they
  // disappear.
  release = true;
  EXPECT_TRUE(task->Terminate(-1ms));
  loop->RunPending();
  // The body did set "done" after the first Terminate, yet nothing of it may reach the owner.
  EXPECT_TRUE(owner.texts.empty());
}

TEST_F(TaskKitTest, BodyRunsOnceAndReadsItsParameters) {
  TOwner owner;
  std::atomic<int> runs{0};
  auto task = Task(
      [&runs](TTestWorker& w) {
        ++runs;
        const auto& p = w.Parameters();
        w.ReportString(p["DB"].AsString() + "|" + std::to_string(p["Count"].AsInt64()) + "|" +
                       (p.Exists("Missing") ? "yes" : "no"));
      },
      owner);
  task->SetParameter("DB", "job_2024-05-21-14-07-32").SetParameter("Count", 7).Schedule();
  // Parameters are fixed once the task is scheduled; a late one raises instead of racing with the
  // body that reads them.
  EXPECT_THROW(task->SetParameter("Late", 1), std::logic_error);
  Finish(*task);
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(owner.texts, (std::vector<std::string>{"job_2024-05-21-14-07-32|7|no"}));
}

TEST_F(TaskKitTest, WorkerWithoutTaskSendsNothing) {
  // The worker is never handed to a TTaskControl and is started directly, so there is no owner to
  // send to.
  TTestWorker worker([](TTestWorker& w) {
    w.ReportString("[]");
    w.SetError("x");
  });
  EXPECT_NO_THROW(worker.Start());
  // The status object is still kept up to date without a task, and the caller can read it.
  EXPECT_EQ(worker.CurrentStatus(), TJson::parse(R"({"status":"x","error":true})"));
  EXPECT_FALSE(worker.NoErrors());
}

TEST_F(TaskKitTest, ManualLoopRunsTimersByItsOwnClock) {
  std::vector<int> order;
  // Added in the reverse of their due order, so the result shows sorting by time and not by
  // insertion.
  loop->AddTimeout(100ms, [&] { order.push_back(2); });
  loop->AddTimeout(10ms, [&] { order.push_back(1); });
  loop->Advance(50ms);
  EXPECT_EQ(order, std::vector<int>{1});
  // Brings the clock to exactly 100 ms; a timer is due at its time, not only after it.
  loop->Advance(50ms);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace vel
