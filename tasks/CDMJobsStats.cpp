#include "tasks/CDMJobsStats.h"

#include <chrono>

namespace vel {

namespace {

// One statistics run: the three grouped views of the jobs index design, then
// a pause before "done" so that reloads asked for in quick succession (every
// stored job asks for one) end in one run.
class TParallelWorker : public TParallelBase {
 public:
  void Start() override {
    TParallelBase::Start();
    const TTaskParameters& params = Parameters();
    if (!params.Exists("DatabaseName")) {
      SetError("parameters-invalid");
      return;
    }
    FDatabaseName = params["DatabaseName"].AsString();
    for (const char* view : {"targetset", "customer", "press"}) {
      FCouch->StartQuery();
      FCouch->AddQueryParam("group", "true");
      currentStatus[view] = FCouch->GetView(FDatabaseName, "jobs", view);
    }
    Pause(std::chrono::milliseconds(2500));
    SetStatus("done");
  }

 private:
  std::string FDatabaseName;
};

}  // namespace

std::shared_ptr<ICouchDataModule> TCDMJobsStats::Create(const std::string& jobsDBName, TCouchCallback callback,
                                                        std::shared_ptr<IMainLoop> mainLoop) {
  std::shared_ptr<TCDMJobsStats> module(new TCDMJobsStats(jobsDBName, std::move(callback), std::move(mainLoop)));
  module->StartTask();
  return module;
}

TCDMJobsStats::TCDMJobsStats(std::string jobsDBName, TCouchCallback callback, std::shared_ptr<IMainLoop> mainLoop)
    : TCouchDataModuleBase(std::move(callback), std::move(mainLoop)), FJobsDBName(std::move(jobsDBName)) {}

void TCDMJobsStats::ReloadData() {
  if (!FTask) StartTask();
}

void TCDMJobsStats::SetNewParams(const std::string&, const std::string&) {}

void TCDMJobsStats::StartTask() { RunTask(std::make_shared<TParallelWorker>(), {{"DatabaseName", FJobsDBName}}); }

}  // namespace vel
