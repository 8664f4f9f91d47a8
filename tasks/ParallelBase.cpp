/*
 * Gives a task body its database clients and carries its reports to the owner. A worker can be
 * built and used without a task: until Attach links one, Send drops its text, Parameters is empty
 * and both stop queries answer false. The "error" member of currentStatus decides whether
 * SetStatus still reports.
 */
#include "tasks/ParallelBase.h"

#include <memory>
#include <thread>

#include "common/Settings.h"
#include "couch/CouchDBIndy.h"
#include "tasks/TaskSettings.h"

namespace vel {

void TParallelBase::Attach(TTaskControl* task) {
  FTask = task;
  if (!task) return;
  // Only the TCouchDBIndy clients take the token; any other implementation of the interface is
  // left as it is.
  for (const auto& client : {FCouch, FCouch2})
    if (auto* indy = dynamic_cast<TCouchDBIndy*>(client.get())) indy->SetStopToken(task->TerminateToken());
}

TParallelBase::TParallelBase()
    : FCouch(std::make_shared<TCouchDBIndy>(TSettings::Get()->databaseUrl)),
      FCouch2(std::make_shared<TCouchDBIndy>(TSettings::Get()->databaseUrl)),
      currentStatus({{"status", "created"}, {"error", false}}) {
  // Two separate client objects are needed: re-rooting the first must not move FCouch2 off the
  // local server.
  const std::string remoteHost = TTaskSettings::RemoteHost();
  if (!remoteHost.empty()) ReRootAtRemote(FCouch, remoteHost);
}

void TParallelBase::ReRootAtRemote(const ICouchDBPtr& client, const std::string& host) {
  if (host.empty()) return;
  client->SetNewCredentials(TTaskSettings::RemoteRootUrl(host), "none", "none");
}

bool TParallelBase::NoErrors() const { return !currentStatus.value("error", false); }

void TParallelBase::Send(const std::string& text) {
  if (FTask) FTask->Send(TTaskMessage{MSG_TASK_STATUS, text});
}

void TParallelBase::ReportStatus() { Send(WriteJson(currentStatus)); }

void TParallelBase::ReportString(const std::string& largeString) { Send(largeString); }

void TParallelBase::SetError(const std::string& errorId) {
  // Nothing in this class clears the flag, so the first error is final for SetStatus: after
  // SetError("x"), SetStatus("done") sends nothing and the status stays "x".
  currentStatus["error"] = true;
  currentStatus["status"] = errorId;
  ReportStatus();
}

void TParallelBase::SetStatus(const std::string& statusId) {
  if (!NoErrors()) return;
  currentStatus["status"] = statusId;
  ReportStatus();
}

const TTaskParameters& TParallelBase::Parameters() const {
  // Static, because a reference is returned and must outlive the call.
  static const TTaskParameters none;
  return FTask ? FTask->Parameters() : none;
}

bool TParallelBase::IsCancelled() const {
  return FTask && FTask->CancellationToken().IsSignalled();
}

bool TParallelBase::IsTerminating() const { return FTask && FTask->TerminateRequested(); }

void TParallelBase::Pause(std::chrono::milliseconds interval) {
  if (!TTaskSettings::BodyPauses()) return;
  // Only the task's own sleep can be cut short; without a task the full interval passes.
  if (FTask)
    FTask->Sleep(interval);
  else
    std::this_thread::sleep_for(interval);
}

}  // namespace vel
