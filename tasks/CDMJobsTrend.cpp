/*
 * Runs a background read of the jobs index's "trend" view and reports the rows as a status with
 * "jobs". Create starts the first run and ReloadData starts later ones, both through StartTask,
 * which passes the stored database name and remote host as task parameters. The worker works from
 * those parameters alone, not from the module's fields.
 */
#include "tasks/CDMJobsTrend.h"

#include <spdlog/spdlog.h>

#include "couch/CouchErrors.h"

namespace vel {

namespace {

// One trend run: the "trend" rows with their documents, newest first.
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
    // StartTask passes this parameter even when it is empty, so local runs come through here too.
    // It has to precede the query, which uses the same FCouch.
    if (params.Exists("RemoteHost")) ReRootAtRemote(FCouch, params["RemoteHost"].AsString());

    TJson rows = TJson::array();
    try {
      FCouch->StartQuery();
      FCouch->AddQueryParam("include_docs", "true");
      FCouch->AddQueryParam("descending", "true");
      rows = FCouch->GetView(FDatabaseName, "jobs", "trend");
    } catch (const EGeneralError& e) {
      spdlog::warn("Trend of the jobs index {} not read: {}", FDatabaseName, e.what());
      // Set before SetError so that a failed status also carries "jobs", as an empty array.
      currentStatus["jobs"] = TJson::array();
      SetError("Missing jobs database");
      return;
    }
    currentStatus["jobs"] = std::move(rows);
    SetStatus("done");
  }

 private:
  std::string FDatabaseName;
};

}  // namespace

std::shared_ptr<ICouchDataModule> TCDMJobsTrend::Create(const std::string& jobsDBName, TCouchCallback callback,
                                                        const std::string& remoteConnection,
                                                        std::shared_ptr<IMainLoop> mainLoop) {
  // The constructor is private, so std::make_shared could not call it.
  std::shared_ptr<TCDMJobsTrend> module(
      new TCDMJobsTrend(jobsDBName, std::move(callback), remoteConnection, std::move(mainLoop)));
  module->StartTask();
  return module;
}

TCDMJobsTrend::TCDMJobsTrend(std::string jobsDBName, TCouchCallback callback, std::string remoteConnection,
                             std::shared_ptr<IMainLoop> mainLoop)
    : TCouchDataModuleBase(std::move(callback), std::move(mainLoop)),
      FJobsDBName(std::move(jobsDBName)),
      FRemoteConnection(std::move(remoteConnection)) {}

void TCDMJobsTrend::ReloadData() {
  // A reload asked for while FTask is set is dropped, not queued for later.
  if (!FTask) StartTask();
}

void TCDMJobsTrend::SetNewParams(const std::string&, const std::string&) {}

void TCDMJobsTrend::StartTask() {
  RunTask(std::make_shared<TParallelWorker>(), {{"DatabaseName", FJobsDBName}, {"RemoteHost", FRemoteConnection}});
}

}  // namespace vel
