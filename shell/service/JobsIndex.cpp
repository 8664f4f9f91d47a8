#include "shell/service/JobsIndex.h"

#include <spdlog/spdlog.h>

#include <utility>

#include "common/Json.h"
#include "tasks/ParallelDeleteJobs.h"
#include "tasks/ParallelLoadJobs.h"
#include "tasks/TaskSettings.h"

namespace vel {

namespace {

// A task's status text parsed; null when the text is no JSON object.
TJson StatusObject(const std::string& text) {
  try {
    TJson status = TJson::parse(text);
    if (status.is_object()) return status;
  } catch (const TJson::parse_error&) {
  }
  return TJson();
}

// What the page is told of a failed task: its status id or message, else
// the whole text it sent.
std::string FailureText(const TJson& status, const std::string& text) {
  if (status.is_object() && status.contains("status") && status["status"].is_string())
    return status["status"].get<std::string>();
  return text;
}

}  // namespace

TJobsIndex::TJobsIndex(std::string dbName, IPageEvents& page, std::shared_ptr<IMainLoop> mainLoop,
                       std::chrono::milliseconds destroyWait)
    : FDBName(std::move(dbName)), FPage(page), FMainLoop(std::move(mainLoop)), FDestroyWait(destroyWait) {}

TJobsIndex::~TJobsIndex() {
  *FAlive = false;
  if (!taskLoadAllJobs) return;
  taskLoadAllJobs->CancellationToken().Signal();
  // A load waiting on a server that does not answer must not hold up the
  // program's end; its messages are no longer delivered either way.
  if (!taskLoadAllJobs->Terminate(FDestroyWait))
    spdlog::warn("The jobs list load of {} was still running when the jobs index was freed", FDBName);
}

TParallelCallback TJobsIndex::WhileAlive(TParallelCallback handler) const {
  return [alive = std::weak_ptr<bool>(FAlive), handler = std::move(handler)](TTaskControl& task,
                                                                            const TTaskMessage& msg) {
    const auto flag = alive.lock();
    if (flag && *flag && handler) handler(task, msg);
  };
}

void TJobsIndex::LoadAllJobs(TParallelCallback callback) {
  FLoadCallback = callback;
  auto task = TTaskControl::Create(std::make_shared<TParallelLoadJobs>(), "LoadAllJobs", FMainLoop);
  task->SetParameter("DatabaseName", FDBName);
  task->SetParameter("RemoteHost", TTaskSettings::RemoteHost());
  task->OnMessage(WhileAlive(std::move(callback)));
  taskLoadAllJobs = task;
  task->Run();
}

void TJobsIndex::CallbackLoadAllJobs(TTaskControl& task, const TTaskMessage& msg) {
  if (&task != taskLoadAllJobs.get()) {
    spdlog::info("Dropped the jobs list of an earlier load of {}", FDBName);
    return;
  }
  TJson list;
  try {
    list = TJson::parse(msg.Data);
  } catch (const TJson::parse_error&) {
  }
  if (!list.is_array()) {
    // A failed load answers with its status: never show that as the list.
    spdlog::error("Loading the jobs of {} failed: {}", FDBName, msg.Data);
    FPage.RaiseError("Error loading jobs", FailureText(StatusObject(msg.Data), msg.Data));
    return;
  }
  FJobsList = msg.Data;
  FPage.Broadcast("loaded:jobs");
}

void TJobsIndex::DeleteJobs(const std::string& rawIds, const std::string& specificDB,
                            std::function<void()> reloadJobsStats) {
  auto task = TTaskControl::Create(std::make_shared<TParallelDeleteJobs>(), "DeleteJobs", FMainLoop);
  task->SetParameter("Jobs", rawIds);
  task->SetParameter("SpecificDB", specificDB);
  task->SetParameter("RemoteHost", TTaskSettings::RemoteHost());
  task->OnMessage(WhileAlive([this, reloadJobsStats = std::move(reloadJobsStats)](TTaskControl&,
                                                                                  const TTaskMessage& msg) {
    if (reloadJobsStats) reloadJobsStats();
    const TJson status = StatusObject(msg.Data);
    const bool failed = !status.is_object() || status.value("error", TJson(false)) == TJson(true);
    const bool done = !failed && status.value("status", TJson()) == TJson("done");
    if (!failed && !done) return;  // progress
    // Deleted jobs must leave the page's list.
    if (FLoadCallback)
      LoadAllJobs(FLoadCallback);
    else
      LoadAllJobs([this](TTaskControl& t, const TTaskMessage& m) { CallbackLoadAllJobs(t, m); });
    if (failed)
      FPage.RaiseError("Error deleting jobs", FailureText(status, msg.Data));
  }));
  task->Unobserved().Run();
}

}  // namespace vel
