// The command service: CTP export on demand and by the export schedule, the
// export log, and the task start shared with the spot colour commands.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <utility>

#include "common/JsonMembers.h"
#include "documents/ConfigDesign.h"
#include "shell/service/BroadcastIds.h"
#include "shell/service/ReportServer.h"
#include "shell/service/TaskStatus.h"
#include "shell/service/TrackedTasks.h"
#include "tasks/ParallelAutoCTP.h"
#include "tasks/ParallelExportCTP.h"
#include "tasks/TaskSettings.h"

namespace vel {

namespace {

// Exports CTP data, either once on request or in cycles that a repeating timer starts. A cycle
// alternates two tasks: one selects the next due schedule entry with its jobs, the other exports
// them, and the end of the export asks for the next selection until none is left or one repeats.
// FCtpCycleRunning admits one cycle at a time, so each path that ends a cycle must clear it. Tasks
// are tracked in FCtpSpotTasks and timers watch FCtpSpotLifetime, so that the shutdown can stop
// both.
constexpr const char* kExportErrorTitle = "Error exporting data to VelmoraTVI";
constexpr const char* kAutoExportErrorTitle = "Error automatically exporting data to VelmoraTVI";
constexpr const char* kLogsErrorTitle = "Error loading VOZEV export logs";

// A result not filled yet is no object and is sent as "{}", so the receiver can always parse an
// object.
std::string ObjectText(const TJson& value) { return value.is_object() ? WriteJson(value) : "{}"; }

// "AM" unless the target set names a screening of its own.
std::string ScreeningOr(const std::string& screening) { return screening.empty() ? "AM" : screening; }

}  // namespace

namespace {
// In milliseconds, so 60'000 is one minute. It is shared by the whole process and atomic, so it
// may be set and read from different threads.
std::atomic<long long> gCtpScheduleIntervalMs{60'000};
}  // namespace

void TReportServer::ConstructCtpAndSpots() {}

// Takes effect when the next check is armed; a timeout already waiting keeps its old interval.
void TReportServer::SetCtpScheduleInterval(std::chrono::milliseconds interval) {
  gCtpScheduleIntervalMs = interval.count();
}

std::chrono::milliseconds TReportServer::CtpScheduleInterval() {
  return std::chrono::milliseconds(gCtpScheduleIntervalMs.load());
}

// Starts the schedule at most once per service: a second call returns early. The first check runs
// at once and not after the first interval.
void TReportServer::StartCtpSchedule() {
  // The other workstation of remote mode runs its own schedule.
  if (!FOptions.runCtpSchedule || FCtpScheduleStarted || FRemoteMode) return;
  FCtpScheduleStarted = true;
  spdlog::info("The CTP export schedule is checked every {} s", CtpScheduleInterval().count() / 1000.0);
  try {
    // False begins a fresh cycle, and -1 means that nobody asked for it, so it stays silent if
    // nothing is due.
    StartAutoCTP(false, -1);
  } catch (const std::exception& e) {
    // The error is reported here so that the timer is still armed below and the next check can try
    // again.
    RaiseError(kAutoExportErrorTitle, e.what());
  }
  ArmCtpScheduleCheck();
}

// Arms a single check, whose callback arms the next. The chain therefore ends by itself once a
// callback finds the lifetime token gone.
void TReportServer::ArmCtpScheduleCheck() {
  const std::shared_ptr<IMainLoop> loop = FOptions.mainLoop ? FOptions.mainLoop : IMainLoop::Default();
  loop->AddTimeout(CtpScheduleInterval(), [this, alive = std::weak_ptr<int>(FCtpSpotLifetime)] {
    // Must come before any use of the service: after DestroyCtpAndSpots the captured pointer may
    // no longer be valid.
    if (!alive.lock()) return;
    // A running cycle goes on by itself; the next check comes later.
    if (!FCtpCycleRunning) {
      try {
        StartAutoCTP(false, -1);
      } catch (const std::exception& e) {
        RaiseError(kAutoExportErrorTitle, e.what());
      }
    }
    ArmCtpScheduleCheck();
  });
}

// The token goes first, so that no timer starts a new task while the running ones are being ended.
void TReportServer::DestroyCtpAndSpots() {
  FCtpSpotLifetime.reset();
  EndTrackedTasks(FCtpSpotTasks, kTaskEndLimit, "CTP and spot commands");
}

// Tasks started here are registered in FCtpSpotTasks, the list that DestroyCtpAndSpots ends; a
// task started around it would be missed there.
void TReportServer::StartCtpSpotTask(std::shared_ptr<TParallelBase> worker,
                                     const std::vector<std::pair<std::string, TTaskValue>>& params,
                                     TCtpStatusHandler handler, bool ownThread) {
  StartTrackedStatusTask(FCtpSpotTasks, std::move(worker), params, std::move(handler), FOptions.mainLoop, ownThread);
}

// Exports what the page sent, with the screening of the target set held in FStorage. It leaves the
// flags and counters of the scheduled cycle alone.
void TReportServer::ExportCTP(const std::string& input) {
  StartCtpSpotTask(std::make_shared<TParallelExportCTP>(),
                   {{"Raw", TTaskValue(input)},
                    {"Screening", TTaskValue(ScreeningOr(FStorage.targetset.screening))},
                    {"UseRemoteDB", TTaskValue(false)},
                    {"RemoteIP", TTaskValue(TTaskSettings::RemoteHost())}},
                   [this](const TJson& status) {
                     if (IsTaskError(status)) {
                       RaiseError(kExportErrorTitle, TaskFailureText(status));
                       return;
                     }
                     if (!IsTaskDone(status)) return;
                     const std::string exportStatus = jsonmember::Text(status, "export_status");
                     if (exportStatus != "data_exported") {
                       // Too few accepted measurements: nothing was written for
                       // the plate maker.
                       RaiseError(kExportErrorTitle, exportStatus);
                       return;
                     }
                     // Kept for GetCTPSaveStats, and stored before the broadcast so that a page
                     // reacting to it finds the new numbers.
                     FStorage.ctpSaveStats = status.value("inks", TJson::object());
                     Broadcast(std::string(broadcast::kCtpExported));
                   });
}

std::string TReportServer::GetCTPSaveStats() const { return ObjectText(FStorage.ctpSaveStats); }

std::string TReportServer::GetCTPResults() const { return ObjectText(FStorage.ctpResults); }

// Returns the export log as one object of lists, each holding the documents of one group in the
// order of the view, last key first. A failure raises an error and returns "{}".
std::string TReportServer::GetCTPLogs() {
  try {
    // The parameters are collected first and must be complete before GetView runs the query.
    FCouch->StartQuery();
    FCouch->AddQueryParam("include_docs", "true");
    FCouch->AddQueryParam("descending", "true");
    const TJson rows = FCouch->GetView(kCtpExportDB, kCtpDesign, "log");
    TJson result = TJson::object();
    if (rows.is_array()) {
      for (const TJson& row : rows) {
        const TJson key = row.is_object() ? row.value("key", TJson::array()) : TJson::array();
        std::string group;
        // The group name joins the first two parts of the key if they are strings: ["A","B",3]
        // gives "AB", and a key without such parts goes to the group "".
        for (std::size_t k = 0; k < 2 && key.is_array() && k < key.size(); ++k)
          if (key[k].is_string()) group += key[k].get<std::string>();
        if (!result.contains(group)) result[group] = TJson::array();
        result[group].push_back(row.value("doc", TJson()));
      }
    }
    return WriteJson(result);
  } catch (const std::exception& e) {
    RaiseError(kLogsErrorTitle, e.what());
    return "{}";
  }
}

// Starts the selection task of a cycle. isRecursive continues the present cycle with its totals
// and finished entries; otherwise they are reset. A runImmediately of 0 or more is an explicit
// request for that schedule index, which must be answered even if nothing gets exported.
void TReportServer::StartAutoCTP(bool isRecursive, int runImmediately) {
  if (FCtpCycleRunning) {
    // One cycle at a time: two would race on one export document. The
    // running cycle's end answers this call.
    if (runImmediately >= 0) FCtpCycleAnswer = true;
    spdlog::info("A scheduled CTP export runs already; no second one is started");
    return;
  }
  if (runImmediately >= 0) Broadcast(std::string(broadcast::kCtpAuto1));
  if (!isRecursive) {
    FTotalAutoCTPJobs = 0;
    FRunningSomeCTPExport = false;
    FCtpCycleAnswer = false;
    FCtpCycleEntries.clear();
  }
  // Has to follow the reset above, which would clear it again.
  if (runImmediately >= 0) FCtpCycleAnswer = true;
  // A reference, so a schedule that is no array is replaced in the held configuration itself.
  TJson& schedule = FDataStore.configDoc.schedule_vozev;
  if (!schedule.is_array()) schedule = TJson::array();

  // Set before the task starts, so that a timer check or request arriving meanwhile is turned
  // away.
  FCtpCycleRunning = true;
  try {
    StartCtpSpotTask(std::make_shared<TParallelAutoCTP>(),
                     {{"JobsDB", TTaskValue(kJobsReportDB)},
                      {"Config", TTaskValue(WriteJson(schedule))},
                      {"RunIndexImmediately", TTaskValue(runImmediately)}},
                     [this](const TJson& status) { OnAutoCTPSelection(status); });
  } catch (...) {
    // Without this a failed start would block all later cycles.
    FCtpCycleRunning = false;
    throw;
  }
}

// Decides after each selection whether the cycle exports another entry or ends. An entry is
// identified by its press and target set together.
void TReportServer::OnAutoCTPSelection(const TJson& status) {
  if (IsTaskError(status)) {
    FCtpCycleRunning = false;
    RaiseError(kAutoExportErrorTitle, TaskFailureText(status));
    return;
  }
  if (!IsTaskDone(status)) return;
  const TJson result = status.value("result", TJson::object());
  const TJson autoConfig = status.value("auto_config", TJson::object());
  const std::pair<std::string, std::string> entry = {jsonmember::Text(autoConfig, "press"),
                                                     jsonmember::Text(autoConfig, "targetset")};
  // An entry is exported once per cycle: when the selection names it again
  // (its export left no sign the selection sees), the cycle is over.
  const bool repeated =
      std::find(FCtpCycleEntries.begin(), FCtpCycleEntries.end(), entry) != FCtpCycleEntries.end();
  // An empty result means that nothing is due.
  if (!result.is_object() || result.empty() || repeated) {
    EndAutoCTPCycle();
    return;
  }
  Broadcast(std::string(broadcast::kCtpAuto1));
  // One member of the result counts as one job; the number is added to the total only after a
  // successful export.
  FCtpPendingJobs = static_cast<int>(result.size());
  FRunningSomeCTPExport = true;
  FCtpCycleEntries.push_back(entry);
  try {
    RunCTPExportFromSchedule(jsonmember::Text(status, "targetset"), result, autoConfig);
  } catch (const std::exception& e) {
    // The export did not start, so no callback of it will come to end the cycle.
    FCtpCycleRunning = false;
    RaiseError(kExportErrorTitle, e.what());
    Broadcast(std::string(broadcast::kCtpAuto3));
  }
}

// Tells how the cycle went: kCtpAuto2 if at least one job was exported, kCtpAuto3 if an export was
// tried or an answer is owed. A timed check that found nothing due sends neither.
void TReportServer::EndAutoCTPCycle() {
  FCtpCycleRunning = false;
  if (FTotalAutoCTPJobs > 0)
    Broadcast(std::string(broadcast::kCtpAuto2));
  else if (FRunningSomeCTPExport || FCtpCycleAnswer)
    Broadcast(std::string(broadcast::kCtpAuto3));
  FCtpCycleAnswer = false;
}

// Exports the jobs of one entry. A target set that is not loaded, or names no screening, is
// exported as "AM".
void TReportServer::RunCTPExportFromSchedule(const std::string& targetset, const TJson& input,
                                             const TJson& autoConfig) {
  std::string screening;
  if (FDataStore.targetsetsDocs.is_object()) {
    const auto found = FDataStore.targetsetsDocs.find(targetset);
    if (found != FDataStore.targetsetsDocs.end()) screening = jsonmember::Text(*found, "screening");
  }
  StartCtpSpotTask(std::make_shared<TParallelExportCTP>(),
                   {{"Raw", TTaskValue(WriteJson(input))},
                    {"AutoConfig", TTaskValue(WriteJson(autoConfig))},
                    {"Screening", TTaskValue(ScreeningOr(screening))},
                    {"UseRemoteDB", TTaskValue(false)},
                    {"RemoteIP", TTaskValue(TTaskSettings::RemoteHost())}},
                   [this](const TJson& status) {
                     if (IsTaskError(status)) {
                       // An error ends the whole cycle here, without looking for further entries.
                       FCtpCycleRunning = false;
                       FCtpPendingJobs = 0;
                       RaiseError(kExportErrorTitle, TaskFailureText(status));
                       Broadcast(std::string(broadcast::kCtpAuto3));
                       return;
                     }
                     if (!IsTaskDone(status)) return;
                     const std::string exportStatus = jsonmember::Text(status, "export_status");
                     // The total grows over the cycle: entries of 3 and 2 jobs make 5. Another
                     // export status raises an error and adds nothing, but the cycle still goes
                     // on.
                     if (exportStatus == "data_exported")
                       FTotalAutoCTPJobs += FCtpPendingJobs;
                     else
                       RaiseError(kExportErrorTitle, exportStatus);
                     FCtpPendingJobs = 0;
                     // The next due entry of the cycle.
                     FCtpCycleRunning = false;
                     // The flag had to be cleared first, or this call would return at once. True
                     // keeps the total and the list of finished entries.
                     StartAutoCTP(true, -1);
                   });
}

}  // namespace vel
