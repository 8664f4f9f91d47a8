// The command service: jobs list, scoring controller and the hooks of the
// current job's family.
#include <spdlog/spdlog.h>

#include <exception>
#include <utility>

#include "common/Str.h"
#include "shell/service/BroadcastIds.h"
#include "shell/service/JobUnits.h"
#include "shell/service/ReportServer.h"
#include "shell/service/TrackedTasks.h"

namespace vel {

// The page as the jobs index and the scoring controller tell it things.
struct TReportServer::TJobsPage : IPageEvents {
  explicit TJobsPage(TReportServer& server) : FServer(server) {}
  void Broadcast(const std::string& messageId) override { FServer.Broadcast(messageId); }
  void RaiseError(const std::string& errorTitle, const std::string& errorContent) override {
    FServer.RaiseError(errorTitle, errorContent);
  }
  TReportServer& FServer;
};

void TReportServer::ConstructJobs() {
  FJobsAlive = std::make_shared<bool>(true);
  FJobsPage = std::make_shared<TJobsPage>(*this);
  FJobsIndex = std::make_unique<TJobsIndex>(FRemoteJobsStore, *FJobsPage, FOptions.mainLoop, kTaskEndLimit);
  FCurrentJob = std::make_unique<TCurrentJob>(FStorage, [](const TPressDoc& press, const std::string& side) {
    return TSideUnits{CountUnits(press, side), vel::BuildUnitsList(press, side)};
  });
  // Bootstrap makes the machine with the interface's formats; until then the
  // views answer the empty status of this one.
  if (!FJobStateMachine)
    FJobStateMachine = std::make_unique<TJobStateMachine>(TStr::GetDateFormat(false), TStr::GetTimeFormat());
}

void TReportServer::DestroyJobs() {
  if (FJobsAlive) *FJobsAlive = false;
  EndTrackedTasks(FJobTasks, kTaskEndLimit, "job commands");
  FJobsIndex.reset();
  FScoringController.reset();
}

std::shared_ptr<TTaskControl> TReportServer::StartJobTask(std::shared_ptr<TParallelBase> worker,
                                                          const std::string& name, TTaskMessageHandler handler) {
  ForgetEndedTasks(FJobTasks);
  auto task = TTaskControl::Create(std::move(worker), name, FOptions.mainLoop);
  task->OnMessage([alive = std::weak_ptr<bool>(FJobsAlive), handler = std::move(handler)](TTaskControl& control,
                                                                                        const TTaskMessage& msg) {
    const auto flag = alive.lock();
    if (flag && *flag) handler(control, msg);
  });
  FJobTasks.push_back(task);
  return task;
}

void TReportServer::BootstrapScoringController() {
  FScoringController = std::make_shared<TScoringController>(
      *FJobsPage, [this](bool isError, const TJson& data) { CallbackCDMScoring(isError, data); },
      TScoringController::ScoringModule(FOptions.mainLoop));
  SetIntakeScoringController(FScoringController.get());
}

void TReportServer::BootstrapJobsIndex() { ReloadJobs(); }

void TReportServer::BootstrapCurrentJob() {
  if (FDataStore.currentDoc.currentjob_name.empty()) return;
  LoadJob(FDataStore.currentDoc.currentjob_name);
  // Only this load is the quiet start-up load: a later one clears the mark.
  FInitialJobLoad = true;
}

std::string TReportServer::GetJobs() const { return FJobsIndex->GetJobsList(); }

void TReportServer::ReloadJobs() {
  FJobsIndex->LoadAllJobs(
      [index = FJobsIndex.get()](TTaskControl& task, const TTaskMessage& msg) { index->CallbackLoadAllJobs(task, msg); });
}

}  // namespace vel
