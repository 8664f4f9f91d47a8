#pragma once
// The owner's handle of one background task. The owner (on the main thread)
// creates it for a worker, sets named parameters, attaches a message handler
// and schedules the task on the pool or runs it on a thread of its own. The
// task's thread waits for the start delay, runs the worker's body once,
// makes the worker's closing pause and ends. Messages the task sends reach
// the handler on the main loop in the order they were sent.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "tasks/MainLoop.h"
#include "tasks/TaskParameters.h"

namespace vel {

class TParallelBase;
class TTaskControl;

// Message numbers in the kit's task message space.
inline constexpr int MSG_TASK_START = 1724;   // the start timer: runs the body
inline constexpr int MSG_TASK_STATUS = 1725;  // task to owner: status JSON or a text result

struct TTaskMessage {
  int MsgID = MSG_TASK_STATUS;
  std::string Data;
};

// Called on the main thread for every message of the task.
using TTaskMessageHandler = std::function<void(TTaskControl& task, const TTaskMessage& msg)>;
// What a service that starts a task for an owner takes as the owner's handler.
using TParallelCallback = TTaskMessageHandler;

// Cooperative cancellation: the owner signals, the task polls.
class TCancellationToken {
 public:
  void Signal() { FSource.request_stop(); }
  bool IsSignalled() const { return FSource.stop_requested(); }

 private:
  std::stop_source FSource;
};

class TTaskControl : public std::enable_shared_from_this<TTaskControl> {
 public:
  // A control for the worker; messages go to mainLoop (nullptr: the default
  // main loop).
  static std::shared_ptr<TTaskControl> Create(std::shared_ptr<TParallelBase> worker, const std::string& name = "",
                                              std::shared_ptr<IMainLoop> mainLoop = nullptr);
  ~TTaskControl();
  TTaskControl(const TTaskControl&) = delete;
  TTaskControl& operator=(const TTaskControl&) = delete;

  // --- Owner side, before the task starts.
  // Throws std::logic_error once the task was scheduled or run.
  TTaskControl& SetParameter(const std::string& name, TTaskValue value);
  TTaskControl& OnMessage(TTaskMessageHandler handler);
  // The owner need not keep the control: the task lives until it ends.
  TTaskControl& Unobserved();
  // Starts the task on the global thread pool.
  TTaskControl& Schedule();
  // Starts the task on a thread of its own.
  TTaskControl& Run();

  // --- Owner side, any time.
  // Asks the task to end and waits for it up to maxWait (negative: without
  // limit). A task whose body has not started yet never runs it; a running
  // body is not interrupted. From the call on, no further message of the task
  // reaches the handler. True when the task has ended.
  bool Terminate(std::chrono::milliseconds maxWait = std::chrono::milliseconds(-1));
  // Waits for the task to end (negative: without limit); true when it has.
  bool WaitFor(std::chrono::milliseconds maxWait);
  TCancellationToken& CancellationToken() { return FCancellation; }
  const TCancellationToken& CancellationToken() const { return FCancellation; }
  const std::string& Name() const { return FName; }

  // --- Task side.
  const TTaskParameters& Parameters() const { return FParameters; }
  // Hands a message to the main loop for the handler.
  void Send(TTaskMessage msg);
  // Sleeps up to the interval; returns early (false) when termination was
  // asked for.
  bool Sleep(std::chrono::milliseconds interval);
  bool TerminateRequested() const { return FTerminate.stop_requested(); }
  // Signalled when termination is asked for.
  std::stop_token TerminateToken() const { return FTerminate.get_token(); }

 private:
  TTaskControl(std::shared_ptr<TParallelBase> worker, std::string name, std::shared_ptr<IMainLoop> mainLoop);
  void MarkStarted();
  // The task's life on its thread.
  void Execute();
  // On the main loop: hands the message to the handler.
  void Deliver(const TTaskMessage& msg);

  std::shared_ptr<TParallelBase> FWorker;
  std::string FName;
  // Not owned: messages on their way hold the control, so a control that
  // held its loop would keep a loop that is no longer run alive for ever.
  // Once the loop is gone, messages have nowhere to go and are dropped.
  std::weak_ptr<IMainLoop> FMainLoop;
  TTaskParameters FParameters;
  TCancellationToken FCancellation;
  std::stop_source FTerminate;

  std::mutex FMutex;
  std::condition_variable_any FChanged;
  TTaskMessageHandler FHandler;  // guarded by FMutex
  bool FStarted = false;
  bool FEnded = false;
  std::atomic<bool> FDetached{false};  // no more deliveries
};

}  // namespace vel
