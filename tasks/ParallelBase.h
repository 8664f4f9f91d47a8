#pragma once
// The base of every background task: its two database clients, its status
// object {"status", "error"} and the only ways it answers its owner
// (SetStatus, SetError, ReportStatus, ReportString). A task class overrides
// Start with its body and EndPause with the pause its body makes before the
// task ends.
#include <chrono>
#include <string>

#include "common/Json.h"
#include "couch/ICouchDB.h"
#include "tasks/TaskControl.h"

namespace vel {

// Thrown by a task body that has reported how it ended (an error) and stops
// there; the frame ends the task without a further report.
struct TTaskStopped {};

class TParallelBase {
 public:
  // Runs on the owner's thread: creates both clients on the configured
  // database URL; in remote mode (a remote host is set) the first one speaks
  // to the remote host's server on the remote port with the same account.
  TParallelBase();
  virtual ~TParallelBase() = default;
  TParallelBase(const TParallelBase&) = delete;
  TParallelBase& operator=(const TParallelBase&) = delete;

  // Called on the task's thread before the body: true lets the start timer
  // run the body.
  virtual bool Initialize() { return true; }
  // The body, run once on the task's thread.
  virtual void Start() {}
  // The pause between the body's end and the task's end.
  virtual std::chrono::milliseconds EndPause() const { return std::chrono::milliseconds(0); }

  bool NoErrors() const;
  // Sends the status object as compact JSON text.
  void ReportStatus();
  // Sends a text result; nothing when the worker belongs to no task.
  void ReportString(const std::string& largeString);
  // Marks the task failed with an error id or message text and reports.
  void SetError(const std::string& errorId);
  // Reports a new status id; nothing once the task has failed.
  void SetStatus(const std::string& statusId);

  const TJson& CurrentStatus() const { return currentStatus; }

 protected:
  // The task's named parameters (none when the worker belongs to no task).
  const TTaskParameters& Parameters() const;
  // True when the owner signalled the task's cancellation token.
  bool IsCancelled() const;
  // True once the owner asked the task to end (TTaskControl::Terminate).
  bool IsTerminating() const;
  // Sleeps; returns early when the task is being terminated, at once when
  // body pauses are off (TTaskSettings::SetBodyPauses).
  void Pause(std::chrono::milliseconds interval);
  // Points a client at the database server of `host` on the remote port
  // (TTaskSettings::RemoteRootUrl), keeping its account; nothing for "".
  static void ReRootAtRemote(const ICouchDBPtr& client, const std::string& host);

  ICouchDBPtr FCouch;   // follows the remote host in remote mode
  ICouchDBPtr FCouch2;  // always the local server
  TJson currentStatus;

 private:
  friend class TTaskControl;
  // Also makes the clients' requests end when the task is terminated.
  void Attach(TTaskControl* task);
  void Send(const std::string& text);

  TTaskControl* FTask = nullptr;
};

}  // namespace vel
