// The command service: the object families the page selects from, the
// configuration's saved job filters, saving a target set and the first-run
// installation of the preinstalled target sets.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "colour/TargetsetDoc.h"
#include "common/JsonMembers.h"
#include "common/Str.h"
#include "documents/PressDoc.h"
#include "shell/service/ReportServer.h"
#include "shell/service/TaskStatus.h"
#include "shell/service/TrackedTasks.h"
#include "tasks/JobDatabases.h"
#include "tasks/ParallelBase.h"
#include "tasks/ParallelCopyStandardInktargets.h"
#include "tasks/ParallelInitObjects.h"
#include "tasks/ParallelSetupTargetsets.h"

namespace vel {

namespace {

// A family as the page reads it: "{}" while it is not loaded.
std::string FamilyText(const TJson& family) { return family.is_object() ? WriteJson(family) : "{}"; }

// A family member of a status answer; an absent one leaves the family
// unloaded.
TJson FamilyOf(const TJson& status, const char* family) {
  const auto found = status.find(family);
  return found != status.end() && found->is_object() ? *found : TJson();
}

}  // namespace

void TReportServer::ConstructObjects() {}

void TReportServer::DestroyObjects() {
  // Handlers of these tasks (the data upgrade's too) reach into the service:
  // none may run after it.
  EndTrackedTasks(FObjectTasks, kTaskEndLimit, "object commands");
}

void TReportServer::BootstrapDatabaseObjects() { InitializeDatabaseObjects(); }

std::shared_ptr<TTaskControl> TReportServer::StartObjectTask(std::shared_ptr<TParallelBase> worker,
                                                             const TObjectTaskParams& params,
                                                             std::function<void(const TJson& status)> handler,
                                                             bool ownThread) {
  return StartTrackedStatusTask(FObjectTasks, std::move(worker), params, std::move(handler), FOptions.mainLoop,
                                ownThread);
}

void TReportServer::InitializeDatabaseObjects() {
  FDataStore.reloadedFamilies.clear();
  StartObjectTask(std::make_shared<TParallelInitObjects>(), {{"DatabaseName", TTaskValue(kCentralDB)}},
                  [this](const TJson& status) { CallbackInitializeDatabaseObjects(status); });
}

void TReportServer::CallbackInitializeDatabaseObjects(const TJson& status) {
  if (IsTaskError(status)) {
    const std::string text = jsonmember::Text(status, "status");
    RaiseError("Error on initialization", text);
    AddInitializationError(text);
  } else if (IsTaskDone(status)) {
    // A family reloaded after a change in the meantime (a set made on a page
    // before this load ended) holds newer documents than this load read.
    const auto take = [&](TJson& member, const char* family) {
      if (FDataStore.reloadedFamilies.count(family) == 0) member = FamilyOf(status, family);
    };
    take(FDataStore.pressesDocs, "presses");
    take(FDataStore.targetsetsDocs, "targetsets");
    take(FDataStore.spotTargetsetsDocs, "spot_targetsets");
    take(FDataStore.scoringDocs, "scoring");
    take(FDataStore.autoMatchDocs, "automatch");
    Broadcast("initialized");
  } else {
    return;
  }
  FObjectLoadEnded = true;
  StartCtpSchedule();
  if (FSetupWaitsForObjects) {
    FSetupWaitsForObjects = false;
    CheckNeededTargetsetSetup();
  }
}

std::string TReportServer::GetConfigDoc() const { return WriteJson(ToJson(FDataStore.configDoc)); }

void TReportServer::ReloadConfigDoc() {
  // Remote mode keeps this workstation's configuration in its local file
  // (the copy held is what the file holds): the other workstation's record
  // never replaces it.
  if (FRemoteMode) return;
  FromJson(FCouch->GetDocument(kCentralDB, kConfigId), FDataStore.configDoc);
}

std::string TReportServer::GetAnyConfigDoc(const std::string& docId) {
  return WriteJson(FCouch->GetDocument(kCentralDB, docId));
}

std::string TReportServer::GetSpotDoc(const std::string& docId) {
  return WriteJson(FCouch->GetDocument(kSpotsDB, docId));
}

std::string TReportServer::GetAutoMatch() const { return FamilyText(FDataStore.autoMatchDocs); }
std::string TReportServer::GetPresses() const { return FamilyText(FDataStore.pressesDocs); }
std::string TReportServer::GetScoring() const { return FamilyText(FDataStore.scoringDocs); }
std::string TReportServer::GetTargetsets() const { return FamilyText(FDataStore.targetsetsDocs); }

std::string TReportServer::GetPress(const std::string& name) const {
  if (name == "_new") return WriteJson(InitializeNewPress());
  const TJson& presses = FDataStore.pressesDocs;
  const auto found = presses.is_object() ? presses.find(name) : presses.end();
  if (found == presses.end()) throw EGeneralError("Press not found: " + name);
  return WriteJson(*found);
}

TJson TReportServer::InitializeNewPress() {
  TJson press = ToJson(TPressDoc{});
  press["inkkeys"] = TJson::object();
  for (const char* units : {"unit_perfecting", "unit_nonperfecting"}) {
    TJson& list = press[units];
    if (!list.is_array()) list = TJson::array();
    for (const char* colour : {"black", "cyan", "magenta", "yellow"}) list.push_back({{"color_name", colour}});
  }
  return press;
}

std::string TReportServer::GetStandardColors() const {
  if (!FDataStore.colorDocs.is_object()) throw EGeneralError("The standard colours are not loaded");
  return WriteJson(FDataStore.colorDocs);
}

std::string TReportServer::SaveTargetset(const std::string& rawDoc) {
  TTargetsetDoc targetset = FromJson<TTargetsetDoc>(TJson::parse(rawDoc));
  const bool isNew = targetset._id.empty();
  if (isNew) targetset._id = "targetset_" + targetset.name;
  TJson doc = ToJson(targetset);
  FCouch->SaveDocument(kTargetsetsDB, doc);
  ReloadObjects("targetsets");
  if (isNew) {
    StartObjectTask(std::make_shared<TParallelCopyStandardInktargets>(),
                    {{"TargetsetId", TTaskValue(targetset._id)}}, [this, id = targetset._id](const TJson& status) {
                      if (IsTaskError(status)) {
                        spdlog::error("The standard ink targets of {} were not copied: {}", id,
                                      jsonmember::Text(status, "status"));
                      } else if (IsTaskDone(status)) {
                        Broadcast("loaded:targetsets");
                      }
                    });
  }
  return targetset.name;
}

void TReportServer::ImportData(const std::string& what, const std::string& custom) {
  if (what == "targetsets") ImportTargetset(custom);
}

std::string TReportServer::ChangeJobFilters(const std::function<void(TJson& filters)>& change,
                                            const char* errorTitle) {
  TConfigReportDoc& config = FDataStore.configDoc;
  const std::string before = GetConfigDoc();
  const TJson filtersBefore = config.saved_job_filters;
  try {
    if (!config.saved_job_filters.is_object()) config.saved_job_filters = TJson::object();
    change(config.saved_job_filters);
    if (FRemoteMode) {
      // The filters belong to this workstation's configuration, which
      // remote mode keeps in its local file.
      SaveConfig();
      return GetConfigDoc();
    }
    TJson doc = ToJson(config);
    FCouch->SaveDocument(kCentralDB, doc);
    ReloadConfigDoc();
    return GetConfigDoc();
  } catch (const std::exception& e) {
    // What the page shows stays what is stored.
    config.saved_job_filters = filtersBefore;
    RaiseError(errorTitle, e.what());
    return before;
  }
}

std::string TReportServer::SaveJobFilter(const std::string& filterName, const std::string& filterData) {
  return ChangeJobFilters([&](TJson& filters) { filters[filterName] = TJson::parse(filterData); },
                          "Error saving filter");
}

std::string TReportServer::DeleteJobFilter(const std::string& filterName) {
  return ChangeJobFilters([&](TJson& filters) { filters.erase(filterName); }, "Error deleting filter");
}

bool TReportServer::CheckNeededTargetsetSetup() {
  const TJson& codes = FDataStore.setupTargetsets;
  if (!codes.is_array() || codes.empty() || FSetupRunning) return true;
  // The installation reloads the target sets: it starts after the start-up
  // loading of the families, which would otherwise overwrite them. A page
  // shown after "initialized" can ask at once.
  if (!FRemoteMode && !FObjectLoadEnded) {
    FSetupWaitsForObjects = true;
    return true;
  }
  Broadcast("setup:targetsets");
  FSetupRunning = true;
  try {
    StartObjectTask(std::make_shared<TParallelSetupTargetsets>(), {{"Codes", TTaskValue(WriteJson(codes))}},
                    [this](const TJson& status) { CallbackSetupTargetsets(status); });
  } catch (...) {
    FSetupRunning = false;
    throw;
  }
  return true;
}

void TReportServer::CallbackSetupTargetsets(const TJson& status) {
  if (IsTaskError(status)) {
    // The codes stay: a later call installs them again.
    FSetupRunning = false;
    RaiseError("Error importing targetsets", jsonmember::Text(status, "status"));
    Broadcast("setup:done");
    return;
  }
  // The closing "done" still carries the last progress, already announced.
  const auto progress = status.find("progress");
  if (!IsTaskDone(status) && progress != status.end() && progress->is_number_integer() && progress->get<std::int64_t>() > 0)
    Broadcast("setupprogress:" + std::to_string(progress->get<std::int64_t>()));
  if (IsTaskDone(status)) {
    FSetupRunning = false;
    Broadcast("setup:done");
    ReloadObjects("targetsets");
    FDataStore.setupTargetsets = TJson::array();
  }
}

}  // namespace vel
