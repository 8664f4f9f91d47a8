/*
 * Runs a worker's body once on a pool thread or a thread of its own and carries its messages to
 * the owner through the main loop. Schedule and Run both mark the task as started and give the
 * thread a shared reference to the control, which keeps it alive until Execute returns. FMutex
 * guards the started and ended flags and the handler, and FChanged wakes those who wait for the
 * end. Parameters are read without the lock, which works because they can't change after the
 * start.
 */
#include "tasks/TaskControl.h"

#include <cxxabi.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>
#include <typeinfo>

#include "tasks/ParallelBase.h"
#include "tasks/TaskPool.h"
#include "tasks/TaskSettings.h"

namespace vel {

std::shared_ptr<TTaskControl> TTaskControl::Create(std::shared_ptr<TParallelBase> worker, const std::string& name,
                                                   std::shared_ptr<IMainLoop> mainLoop) {
  if (!worker) throw std::invalid_argument("A task needs a worker");
  if (!mainLoop) mainLoop = IMainLoop::Default();
  std::shared_ptr<TTaskControl> control(new TTaskControl(std::move(worker), name, std::move(mainLoop)));
  // The worker gets a plain pointer. The destructor replaces it with null, because a shared worker
  // can outlive its control.
  control->FWorker->Attach(control.get());
  return control;
}

namespace {

// A task created without a name is logged by its worker's class
// ("TParallelLoadJobs").
std::string WorkerName(const TParallelBase& worker) {
  const char* mangled = typeid(worker).name();
  int status = 0;
  // The demangler allocates its result with malloc, so it has to be released with free, not
  // delete.
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
  std::string name = status == 0 && demangled ? demangled.get() : mangled;
  if (const auto colons = name.rfind("::"); colons != std::string::npos) name.erase(0, colons + 2);
  return name;
}

}  // namespace

TTaskControl::TTaskControl(std::shared_ptr<TParallelBase> worker, std::string name,
                           std::shared_ptr<IMainLoop> mainLoop)
    : FWorker(std::move(worker)), FName(std::move(name)), FMainLoop(std::move(mainLoop)) {
  if (FName.empty()) FName = WorkerName(*FWorker);
}

TTaskControl::~TTaskControl() {
  if (FWorker) FWorker->Attach(nullptr);
}

TTaskControl& TTaskControl::SetParameter(const std::string& name, TTaskValue value) {
  std::lock_guard lock(FMutex);
  if (FStarted) throw std::logic_error("Task parameters are set before the task starts");
  FParameters.Set(name, std::move(value));
  return *this;
}

TTaskControl& TTaskControl::OnMessage(TTaskMessageHandler handler) {
  std::lock_guard lock(FMutex);
  FHandler = std::move(handler);
  return *this;
}

TTaskControl& TTaskControl::Unobserved() {
  // The task's thread and every message on its way hold the control, so an
  // owner may drop it at once; nothing more to do.
  return *this;
}

// Test and set happen under one lock, so of two simultaneous starts exactly one passes and the
// other throws.
void TTaskControl::MarkStarted() {
  std::lock_guard lock(FMutex);
  if (FStarted) throw std::logic_error("A task is started once");
  FStarted = true;
}

TTaskControl& TTaskControl::Schedule() {
  MarkStarted();
  TTaskPool::Queue([self = shared_from_this()] { self->Execute(); });
  return *this;
}

TTaskControl& TTaskControl::Run() {
  MarkStarted();
  std::thread([self = shared_from_this()] { self->Execute(); }).detach();
  return *this;
}

bool TTaskControl::Sleep(std::chrono::milliseconds interval) {
  if (interval.count() <= 0) return !TerminateRequested();
  std::unique_lock lock(FMutex);
  // The predicate is constantly false, so a notification alone doesn't end the sleep; only the
  // timeout or a stop request does.
  FChanged.wait_for(lock, FTerminate.get_token(), interval, [] { return false; });
  return !TerminateRequested();
}

void TTaskControl::Execute() {
  // Initialize arms the start timer; the body runs once when it fires.
  const bool ready = FWorker->Initialize();
  // A stop request during the delay makes Sleep return false, which skips the body and the closing
  // pause but still reaches the steps that mark the task as ended.
  if (ready && Sleep(TTaskSettings::StartDelay())) {
    try {
      FWorker->Start();
    } catch (const TTaskStopped&) {
      // The body reported its end itself.
    } catch (const std::exception& e) {
      // A task always tells its owner how it ended.
      spdlog::error("Task {} ended by an unhandled failure: {}", FName, e.what());
      FWorker->SetError(e.what());
    } catch (...) {
      spdlog::error("Task {} ended by an unhandled failure", FName);
      FWorker->SetError("Unknown error");
    }
    if (TTaskSettings::EndPauses()) Sleep(FWorker->EndPause());
  }
  {
    // Setting the flag under the lock keeps a waiter from missing the notification between its
    // test of the flag and its wait.
    std::lock_guard lock(FMutex);
    FEnded = true;
  }
  FChanged.notify_all();
  // After the task's last message: release the handler (and whatever it
  // holds) on the main thread.
  if (auto loop = FMainLoop.lock()) {
    loop->Post([self = shared_from_this()] {
      // Declared before the lock so that it is destroyed after the unlock: whatever the handler
      // holds is released without FMutex being held.
      TTaskMessageHandler handler;
      std::lock_guard lock(self->FMutex);
      std::swap(handler, self->FHandler);
    });
  }
}

void TTaskControl::Send(TTaskMessage msg) {
  if (FDetached) return;
  if (auto loop = FMainLoop.lock())
    loop->Post([self = shared_from_this(), msg = std::move(msg)] { self->Deliver(msg); });
}

void TTaskControl::Deliver(const TTaskMessage& msg) {
  // Tested again here because the message may have been queued before Terminate was called.
  if (FDetached) return;
  TTaskMessageHandler handler;
  {
    // The handler is copied under the lock and called outside it, so it can call OnMessage on this
    // task without a deadlock.
    std::lock_guard lock(FMutex);
    handler = FHandler;
  }
  if (handler) handler(*this, msg);
}

bool TTaskControl::Terminate(std::chrono::milliseconds maxWait) {
  // Detaching precedes the stop request, so messages the task sends in response to the stop are
  // dropped as well.
  FDetached = true;
  FTerminate.request_stop();
  FChanged.notify_all();
  const bool ended = WaitFor(maxWait);
  if (!ended) spdlog::warn("Task {} did not end within {} ms", FName, maxWait.count());
  return ended;
}

bool TTaskControl::WaitFor(std::chrono::milliseconds maxWait) {
  std::unique_lock lock(FMutex);
  // A task that was not started has no thread to wait for and counts as ended. After Terminate the
  // stop request remains, so a later start would skip the body.
  if (!FStarted) return true;
  if (maxWait.count() < 0) {
    FChanged.wait(lock, [this] { return FEnded; });
    return true;
  }
  return FChanged.wait_for(lock, maxWait, [this] { return FEnded; });
}

}  // namespace vel
