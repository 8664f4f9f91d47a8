// The data module frame with a scripted task body and a main loop the test
// runs: only the first message of a run reaches the owner, a failed run
// reaches it as an error and leaves the module ready for the next run, and
// the messages of a run whose module was released go nowhere.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tasks/CouchDataModule.h"
#include "tasks/ManualMainLoop.h"
#include "tasks/TaskSettings.h"

namespace vel {
namespace {

using namespace std::chrono_literals;

// A task whose whole run is one function supplied by the test. The body gets the worker itself, so
// it can read the parameters, fill the status object and send messages, and whatever it throws
// leaves Start() as a failure of the run.
class TScriptedWorker : public TParallelBase {
 public:
  explicit TScriptedWorker(std::function<void(TScriptedWorker&)> body) : FBody(std::move(body)) {}
  void Start() override { FBody(*this); }
  using TParallelBase::Parameters;
  TJson& Status() { return currentStatus; }

 private:
  std::function<void(TScriptedWorker&)> FBody;
};

// A module on the frame whose run is the given body; a reload starts a run
// only when none is active, as the jobs modules do.
class TScriptedModule : public TCouchDataModuleBase {
 public:
  static std::shared_ptr<TScriptedModule> Create(std::function<void(TScriptedWorker&)> body, TCouchCallback callback,
                                                 std::shared_ptr<IMainLoop> loop) {
    // The constructor is private, so make_shared cannot reach it. The first run starts only after
    // a shared_ptr owns the module, not from inside the constructor.
    std::shared_ptr<TScriptedModule> module(new TScriptedModule(std::move(body), std::move(callback), std::move(loop)));
    module->StartTask();
    return module;
  }
  // FTask is the mark of an active run. A reload that finds it set is dropped, not queued for
  // later.
  void ReloadData() override {
    if (!FTask) StartTask();
  }
  void SetNewParams(const std::string&, const std::string&) override {}
  std::shared_ptr<TTaskControl> Task() const { return FTask; }

 private:
  TScriptedModule(std::function<void(TScriptedWorker&)> body, TCouchCallback callback, std::shared_ptr<IMainLoop> loop)
      : TCouchDataModuleBase(std::move(callback), std::move(loop)), FBody(std::move(body)) {}
  // Each run gets a new worker with its own copy of FBody, so the body can run again and does not
  // depend on the module staying alive. The fixed parameters are the ones the first test reads
  // back.
  void StartTask() { RunTask(std::make_shared<TScriptedWorker>(FBody), {{"Input", "sheet 7"}, {"Count", 3}}); }

  std::function<void(TScriptedWorker&)> FBody;
};

struct TCall {
  bool isError;
  TJson data;
};

// The owner's callback runs inside loop->RunPending(), on the test's thread, so `calls` needs no
// lock although the bodies run elsewhere.
class CouchDataModuleTest : public ::testing::Test {
 protected:
  // These settings are static and outlive a test, so TearDown sets 300 ms and true again for
  // whatever runs next in the process.
  void SetUp() override {
    TTaskSettings::SetStartDelay(0ms);
    TTaskSettings::SetEndPauses(false);
  }
  void TearDown() override {
    TTaskSettings::SetStartDelay(300ms);
    TTaskSettings::SetEndPauses(true);
  }

  TCouchCallback Callback() {
    return [this](bool isError, const TJson& data) { calls.push_back({isError, data}); };
  }

  // Waits for the run to end and handles everything it sent.
  void Finish(const std::shared_ptr<TTaskControl>& task) {
    // A fatal assertion leaves only this helper, not the calling test; it still keeps a null task
    // from being dereferenced.
    ASSERT_TRUE(task);
    // Waiting comes before RunPending, so that every message of the run is already queued when the
    // loop handles them.
    ASSERT_TRUE(task->WaitFor(30s));
    loop->RunPending();
  }

  std::shared_ptr<TManualMainLoop> loop = std::make_shared<TManualMainLoop>();
  std::vector<TCall> calls;
};

TEST_F(CouchDataModuleTest, OnlyTheFirstStatusOfARunReachesTheOwnerAndTheLastOneIsKept) {
  auto module = TScriptedModule::Create(
      [](TScriptedWorker& w) {
        // Plain text that is no status object must not count as the run's first message: the one
        // call expected below is "progress".
        w.ReportString("not a status object");
        w.Status()["input"] = w.Parameters()["Input"].AsString();
        w.Status()["count"] = w.Parameters()["Count"].AsInt64();
        w.SetStatus("progress");
        w.SetStatus("done");
      },
      Callback(), loop);
  // Holds even if the body has already finished, because messages are handled only when the loop
  // runs.
  EXPECT_EQ(module->GetData(), TJson::object());
  // Taken before Finish, since the module lets go of its task once the run is over.
  const auto task = module->Task();
  Finish(task);

  ASSERT_EQ(calls.size(), 1u);
  EXPECT_FALSE(calls[0].isError);
  EXPECT_EQ(calls[0].data, TJson::parse(R"({"status":"progress","error":false,"input":"sheet 7","count":3})"));
  EXPECT_FALSE(module->Task());
  // The message after the run's first one is parsed and kept, not passed on.
  EXPECT_EQ(module->GetData()["status"], "done");
}

TEST_F(CouchDataModuleTest, ReloadDuringARunStartsNothingAndAfterItStartsTheNextRun) {
  std::atomic<int> runs{0};
  std::promise<void> release;
  // A std::function has to be copyable, which a shared_future allows and a plain future does not.
  std::shared_future<void> released = release.get_future().share();
  auto module = TScriptedModule::Create(
      [&runs, released](TScriptedWorker& w) {
        const int run = ++runs;
        // Only the first run blocks, which keeps it active while the two reloads are tried; the
        // second run passes straight through.
        if (run == 1) released.wait();
        w.Status()["run"] = run;
        w.SetStatus("done");
      },
      Callback(), loop);
  const auto first = module->Task();
  module->ReloadData();
  module->ReloadData();
  EXPECT_EQ(module->Task(), first);
  release.set_value();
  Finish(first);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].data["run"], 1);

  module->ReloadData();
  const auto second = module->Task();
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  Finish(second);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].data["run"], 2);
  // Three reloads and one creation give two runs: both reloads during the first run were dropped.
  EXPECT_EQ(runs, 2);
}

TEST_F(CouchDataModuleTest, AFailedRunReachesTheOwnerAsAnErrorAndTheModuleRunsAgain) {
  std::atomic<int> runs{0};
  auto module = TScriptedModule::Create(
      [&runs](TScriptedWorker& w) {
        if (++runs == 1) throw std::runtime_error("Resource not found: jobs/_design/jobs/_view/press");
        w.SetStatus("done");
      },
      Callback(), loop);
  Finish(module->Task());
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_TRUE(calls[0].isError);
  // The exception's text becomes the status, with the error flag set.
  EXPECT_EQ(calls[0].data,
            TJson::parse(R"({"status":"Resource not found: jobs/_design/jobs/_view/press","error":true})"));
  EXPECT_FALSE(module->Task());

  module->ReloadData();
  Finish(module->Task());
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_FALSE(calls[1].isError);
  EXPECT_EQ(calls[1].data["status"], "done");
}

TEST_F(CouchDataModuleTest, ARunIsOverEvenWhenTheOwnersCallbackFails) {
  // A plain int is enough here, as the callback counts on this thread, inside RunPending.
  int runs = 0;
  auto module = TScriptedModule::Create([](TScriptedWorker& w) { w.SetStatus("done"); },
                                        [&runs](bool, const TJson&) {
                                          if (++runs == 1) throw std::runtime_error("owner failed");
                                        },
                                        loop);
  const auto task = module->Task();
  ASSERT_TRUE(task->WaitFor(30s));
  // Finish cannot be used for this run, because the owner's exception comes out of RunPending. The
  // module must have dropped its task all the same, or the reload below would start nothing.
  EXPECT_THROW(loop->RunPending(), std::runtime_error);
  EXPECT_FALSE(module->Task());
  module->ReloadData();
  Finish(module->Task());
  EXPECT_EQ(runs, 2);
}

TEST_F(CouchDataModuleTest, AModuleReleasedDuringItsRunGetsNoMessage) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto module = TScriptedModule::Create(
      [released](TScriptedWorker& w) {
        released.wait();
        w.SetStatus("done");
      },
      Callback(), loop);
  const auto task = module->Task();
  std::weak_ptr<TScriptedModule> watch = module;
  // The body is still waiting at this point, so the module goes in the middle of its run, before
  // any message was sent.
  module.reset();
  // The running task does not keep its module.
  EXPECT_TRUE(watch.expired());
  release.set_value();
  Finish(task);
  EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace vel
