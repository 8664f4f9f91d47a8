// The other workstation's jobs index in remote mode: its update sequence,
// read every 10 s off the main loop, tells when the jobs list must be loaded
// again, and when the workstation stops and starts answering.
#include <spdlog/spdlog.h>

#include <cstdint>
#include <exception>

#include "couch/CouchDBIndy.h"
#include "shell/service/BroadcastIds.h"
#include "shell/service/ReportServer.h"
#include "tasks/TaskPool.h"
#include "tasks/TaskSettings.h"

namespace vel {

namespace {

// The database's "update_seq" as text (decimal for a number); throws when
// the information cannot be read or has none.
std::string UpdateSequence(ICouchDB& client, const std::string& db) {
  const TJson info = client.GetDatabaseInfo(db);
  const auto seq = info.is_object() ? info.find("update_seq") : info.end();
  if (seq == info.end()) throw EGeneralError("The database " + db + " tells no update sequence");
  if (seq->is_string()) return seq->get<std::string>();
  if (seq->is_number_unsigned()) return std::to_string(seq->get<std::uint64_t>());
  if (seq->is_number_integer()) return std::to_string(seq->get<std::int64_t>());
  return seq->dump();
}

}  // namespace

std::optional<std::string> TReportServer::GetDocsCount(const std::string& db) {
  try {
    return UpdateSequence(*FCouch, db);
  } catch (const std::exception& e) {
    spdlog::info("No update sequence of {}: {}", db, e.what());
    return std::nullopt;
  }
}

void TReportServer::RecheckReplicatedJobs() {
  // One read at a time: a workstation that answers slowly is not asked again
  // before it answered.
  if (FRecheckRunning || FIsRunningRemote.empty()) return;
  FRecheckRunning = true;
  TTaskPool::Queue([root = TTaskSettings::RemoteRootUrl(FIsRunningRemote), db = FRemoteJobsStore,
                    loop = FOptions.mainLoop, alive = std::weak_ptr<bool>(FSettingsAlive), this] {
    std::optional<std::string> count;
    std::string failure;
    try {
      TCouchDBIndy client(root);
      count = UpdateSequence(client, db);
    } catch (const std::exception& e) {
      failure = e.what();
    }
    if (!loop) return;
    loop->Post([count, failure, alive, this] {
      const auto flag = alive.lock();
      if (flag && *flag) CallbackRecheck(count, failure);
    });
  });
}

void TReportServer::CallbackRecheck(const std::optional<std::string>& count, const std::string& failure) {
  FRecheckRunning = false;
  if (!count) {
    spdlog::info("The remote workstation {} does not answer: {}", FIsRunningRemote, failure);
    if (!FRemoteUnanswered) {
      FRemoteUnanswered = true;
      RaiseError("Remote workstation", "The remote workstation " + FIsRunningRemote + " does not answer (" +
                                           failure + "); the program keeps trying");
    }
    return;
  }
  const bool recovered = FRemoteUnanswered;
  FRemoteUnanswered = false;
  if (!recovered && *count == FTotalJobsCount) return;
  FTotalJobsCount = *count;
  ReloadJobs();
  ReloadJobsStats();
  if (recovered) {
    spdlog::info("The remote workstation {} answers again", FIsRunningRemote);
    if (!FStorage.indexDoc._id.empty()) RefreshJob();
    Broadcast(std::string(broadcast::kDatabaseAvailable));
  }
}

}  // namespace vel
