/*
 * Keeps the object families in the data store up to date and tells the page when one was reloaded.
 * Target sets and spot target sets are read directly through the controller, other families by a
 * background task, and both ways end in a "loaded:" broadcast. Clones, template imports and
 * deletions finish by calling ReloadObjects, while other file imports wait in FImportedTargetset
 * for the page. Task and dialog answers can arrive after this object is gone, so each handler
 * holds a weak reference to FAlive and tests it before touching a member.
 */
#include "shell/service/ObjectReloads.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>

#include "common/JsonMembers.h"
#include "common/Str.h"
#include "shell/service/TaskStatus.h"
#include "shell/service/TrackedTasks.h"
#include "tasks/ParallelBase.h"
#include "tasks/ParallelCloneTargetset.h"
#include "tasks/ParallelImportJobTemplate.h"
#include "tasks/ParallelImportTargetset.h"
#include "tasks/ParallelInitObjects.h"
#include "tasks/TaskControl.h"

namespace vel {

namespace {

// Also true for empty text, since there is no character to fail the test. The parameter is
// unsigned char because isspace is undefined for negative values.
bool IsBlank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

}  // namespace

// The returned starter holds a share of the loop, so the loop lives at least as long as the
// starter does.
TTaskStarter PoolTaskStarter(std::shared_ptr<IMainLoop> loop) {
  return [loop](std::shared_ptr<TParallelBase> worker, const TTaskStartParams& params, TTaskStatusHandler handler) {
    CreateStatusTask(std::move(worker), params, std::move(handler), loop)->Unobserved().Schedule();
  };
}

TObjectReloads::TObjectReloads(TReportDataStore& store, TJson& importedTargetset, ITargetsetsController& controller,
                               TObjectReloadsPage page, TTaskStarter startTask,
                               std::shared_ptr<ITargetsetImportDialog> dialog, ICouchDBPtr couch)
    : FController(controller),
      FPage(std::move(page)),
      FStartTask(std::move(startTask)),
      FDialog(std::move(dialog)),
      FCouch(std::move(couch)),
      FObjects(store),
      FImportedTargetset(importedTargetset) {}

// Falls back to the English text when no translator is set or when it has no translation, so a
// dialog label is not left blank.
std::string TObjectReloads::Text(const std::string& english) const {
  const std::string translated = FPage.translate ? FPage.translate(english) : "";
  return translated.empty() ? english : translated;
}

// For the two target-set families the store is updated before this returns. For the others it
// returns once the task is started, and the broadcast tells when the load has ended.
void TObjectReloads::ReloadObjects(const std::string& objectType) {
  if (objectType == "targetsets" || objectType == "spot_targetsets") {
    const bool spot = objectType == "spot_targetsets";
    // The getter runs before the assignment, so an exception leaves both the old documents and
    // reloadedFamilies as they were.
    try {
      (spot ? FObjects.spotTargetsetsDocs : FObjects.targetsetsDocs) =
          spot ? FController.GetSpotTargetsets() : FController.GetTargetsets();
      FObjects.reloadedFamilies.insert(objectType);
    } catch (const std::exception& e) {
      // The database cannot be reached: the family keeps what it held.
      FPage.error("Error loading objects", e.what());
    }
    // Sent after a failure too, so a page waiting for the load is released in either case.
    FPage.broadcast(spot ? "loaded:spot_targetsets" : "loaded:targetsets");
    return;
  }
  FStartTask(std::make_shared<TParallelInitObjects>(),
             {{"DatabaseName", TTaskValue("velmora-central")}, {"LoadOnly", TTaskValue(objectType)}},
             [this, alive = std::weak_ptr<bool>(FAlive), objectType](const TJson& status) {
               // Must stay the first statement: the captured this pointer may dangle once FAlive
               // has expired.
               if (alive.expired()) return;
               if (IsTaskError(status)) {
                 // The family keeps what it held; the page still hears that
                 // the load is over.
                 FPage.error("Error loading objects", jsonmember::Text(status, "status"));
               } else if (IsTaskDone(status)) {
                 // Stays null for a type that matches no family. Nothing is stored then, but the
                 // broadcast below still goes out.
                 TJson* member = nullptr;
                 if (objectType == "targetsets") member = &FObjects.targetsetsDocs;
                 if (objectType == "presses") member = &FObjects.pressesDocs;
                 if (objectType == "spot_targetsets") member = &FObjects.spotTargetsetsDocs;
                 if (objectType == "scoring") member = &FObjects.scoringDocs;
                 if (objectType == "automatch") member = &FObjects.autoMatchDocs;
                 // A finished task whose status lacks the family's member changes nothing in the
                 // store and does not mark the family as reloaded.
                 if (member && status.contains(objectType)) {
                   *member = status[objectType];
                   FObjects.reloadedFamilies.insert(objectType);
                 }
               } else {
                 // Neither an error nor the end, so a progress message: the broadcast must wait
                 // for the final one.
                 return;
               }
               FPage.broadcast("loaded:" + objectType);
             });
}

void TObjectReloads::CallbackTargetsets(TTargetsetCallbackType messageId, const TJson& payload) {
  switch (messageId) {
    case TTargetsetCallbackType::tctInvalidFile:
      FPage.error("Invalid file format", "");
      return;
    case TTargetsetCallbackType::tctCGATSParamsNeeded:
      // The controller gets the file before the page is told, so it is already there when the page
      // reacts to the broadcast.
      FController.StoreFileForImport(jsonmember::Text(payload, "path"), jsonmember::Text(payload, "format"));
      FPage.broadcast("import:cgats:" + jsonmember::Text(payload, "name"));
      return;
    case TTargetsetCallbackType::tctCGATSError: {
      // A payload that is no object yields its own end iterator, so it takes the same path as a
      // missing member and the message reads "Not found: []".
      const auto fields = payload.is_object() ? payload.find("error_fields") : payload.end();
      FPage.error("Error preventing import",
                  "Not found: " + (fields != payload.end() ? WriteJson(*fields) : std::string("[]")));
      return;
    }
    case TTargetsetCallbackType::tctCGATSDone:
      FPage.broadcast("done:cgats:" + jsonmember::Text(payload, "name"));
      return;
    case TTargetsetCallbackType::tctSaveError:
      FPage.error("Error saving targetset", jsonmember::Text(payload, "error"));
      return;
    case TTargetsetCallbackType::tctAlreadyExists:
      FPage.broadcast("targetset:exists");
      return;
    case TTargetsetCallbackType::tctFromMeasurement:
      FPage.broadcast("done:measurementtargetset:" + jsonmember::Text(payload, "name"));
      return;
    case TTargetsetCallbackType::tctImportError:
      FPage.error("Error importing targetset", jsonmember::Text(payload, "error"));
      return;
    case TTargetsetCallbackType::tctImportComplete:
      ReloadObjects("targetsets");
      return;
    case TTargetsetCallbackType::tctDeleteDone:
      // The payload names the family the deleted object belonged to, and only that one is
      // reloaded.
      ReloadObjects(jsonmember::Text(payload, "type"));
      return;
  }
}

void TObjectReloads::CloneTargetset(const std::string& rawJson) {
  // Text that is not JSON makes the parse throw to the caller before any task is started.
  const TJson request = TJson::parse(rawJson);
  FStartTask(std::make_shared<TParallelCloneTargetset>(),
             {{"Source", TTaskValue(jsonmember::Text(request, "source"))}, {"Target", TTaskValue(jsonmember::Text(request, "target"))}},
             [this, alive = std::weak_ptr<bool>(FAlive)](const TJson& status) {
               if (alive.expired()) return;
               // Progress messages match neither branch and are ignored.
               if (IsTaskError(status))
                 FPage.error("Error cloning targetset", jsonmember::Text(status, "status"));
               else if (IsTaskDone(status))
                 ReloadObjects("targetsets");
             });
}

void TObjectReloads::ImportTargetset(const std::string& overTargetset) {
  try {
    // Thrown inside the try so that a missing dialog is reported to the page just like one that
    // fails to open.
    if (!FDialog) throw EGeneralError("none available");
    TImportFilesRequest request;
    request.title = Text("Import targetset");
    request.filters = {{Text("All supported file formats"), "*.json;*.cxf"},
                       {Text("QDMove targetsets"), "*.json"},
                       {Text("CXF job templates"), "*.cxf"}};
    // The answer comes after this method has returned, so overTargetset is captured by copy; a
    // reference would dangle by then.
    FDialog->PickImportFiles(request, [this, alive = std::weak_ptr<bool>(FAlive),
                                       overTargetset](const std::optional<std::vector<std::string>>& chosen) {
      if (alive.expired() || !chosen || chosen->empty()) return;
      ImportChosenFiles(*chosen, overTargetset);
    });
  } catch (const std::exception& e) {
    FPage.error("Error on initialization", std::string("Cannot open the file dialog: ") + e.what());
  }
}

void TObjectReloads::ImportChosenFiles(const std::vector<std::string>& chosen, const std::string& overTargetset) {
  // The first file's extension decides the route for the whole selection. It is lowercased, so
  // "Scan.CXF" is handled as a job template too.
  std::string extension = std::filesystem::path(chosen.front()).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::weak_ptr<bool> alive = FAlive;
  if (extension != ".cxf") {
    std::string fileNames;
    // Puts one line break between names and none at the end, because the task takes the whole
    // selection as a single text parameter.
    for (const auto& name : chosen) fileNames += (fileNames.empty() ? "" : "\n") + name;
    FStartTask(std::make_shared<TParallelImportTargetset>(), {{"FileNames", TTaskValue(fileNames)}},
               [this, alive](const TJson& status) {
                 if (alive.expired()) return;
                 if (IsTaskError(status)) {
                   // The import waiting for confirmation stays as it was.
                   FPage.error("Error importing targetset", jsonmember::Text(status, "status"));
                 } else if (IsTaskDone(status)) {
                   // Stored before the broadcast, so a page that answers it with GetPendingImport
                   // finds the new import. The complete status object is kept, replacing any
                   // import still waiting.
                   FImportedTargetset = status;
                   FPage.broadcast("targetset:importready");
                 }
               });
    return;
  }
  // Checked before the task starts, because a job template is merged into an existing target set
  // and cannot stand alone.
  if (overTargetset.empty()) {
    FPage.error("Targetset import",
                "CXF job templates are imported over an existing targetset. Select a G7 targetset first then retry "
                "the import.");
    return;
  }
  FStartTask(std::make_shared<TParallelImportCXFJobTemplate>(),
             {{"FileName", TTaskValue(chosen.front())}, {"OverTargetset", TTaskValue(overTargetset)}},
             [this, alive](const TJson& status) {
               if (alive.expired()) return;
               if (IsTaskError(status)) {
                 FPage.error("Targetset import", jsonmember::Text(status, "status"));
               } else if (IsTaskDone(status)) {
                 ReloadObjects("targetsets");
                 // ReloadObjects reads target sets before it returns, so the page has been told of
                 // the reload by the time this message appears.
                 FPage.error("Import complete", "G7 parameters have been merged into the current targetset");
               }
             });
}

std::string TObjectReloads::GetPendingImport(const std::string& what) const {
  // Null gives "{}" through the last line and an empty object is written as "{}" here, so the page
  // sees one form for no import.
  if (what == "targetsets" && !FImportedTargetset.is_null()) return WriteJson(FImportedTargetset);
  return "{}";
}

void TObjectReloads::DeleteConfigObject(const std::string& docId, const std::string& docRev,
                                        const std::string& reloadWhat) {
  // A blank id would name the central database itself.
  if (IsBlank(docId)) throw EGeneralError("No document id given");
  // If the deletion throws, the reload is skipped and the exception reaches the caller.
  FCouch->DeleteDocument("velmora-central", docId, docRev);
  ReloadObjects(reloadWhat);
}

void TObjectReloads::LoadColorDocs() {
  // Begins a new query before the parameter is added. With include_docs CouchDB puts the document
  // itself into each row, where it would otherwise give only id and revision.
  FCouch->StartQuery();
  FCouch->AddQueryParam("include_docs", "true");
  const TJson rows = FCouch->GetAllDocs("velmora-colors");
  // Emptied only after the rows have arrived, so a read that throws keeps the colours held so far.
  FObjects.colorDocs = TJson::object();
  for (const auto& row : rows) {
    const std::string id = jsonmember::Text(row, "id");
    // Documents are keyed by id. A row without a document still gets an entry, with a null value.
    if (!id.empty()) FObjects.colorDocs[id] = row.contains("doc") ? row["doc"] : TJson();
  }
}

}  // namespace vel
