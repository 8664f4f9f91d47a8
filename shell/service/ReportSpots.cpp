// The command service: spot colours. A new spot ink target from the
// template, spot target sets saved and deleted, CxF files imported into a
// spot target set and a spot target set exported as a CxF3 file, and the
// service's own ink-target save.
#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <utility>

#include "colour/SpotTargetsetDoc.h"
#include "common/JsonMembers.h"
#include "common/Str.h"
#include "couch/CouchDBIndy.h"
#include "documents/JsonMapping.h"
#include "shell/FileDialogs.h"
#include "shell/TargetsetsController.h"
#include "shell/service/BroadcastIds.h"
#include "shell/service/ReportServer.h"
#include "shell/service/TaskStatus.h"
#include "tasks/JobDatabases.h"
#include "tasks/ParallelImportSpots.h"
#include "tasks/ParallelSaveContentToFile.h"
#include "tasks/TargetsetStore.h"

namespace vel {

namespace {

// These titles serve both a task that cannot be started and one that fails later, so the page
// shows the same heading for either.
constexpr const char* kImportErrorTitle = "Error importing spots";
constexpr const char* kExportErrorTitle = "Error exporting spots library";

// The list of a spot target set's ink targets as CxF3, below the server's
// root. The keys are JSON texts, percent-encoded: a quote or "&" in the name
// stays part of it.
std::string Cxf3ListPath(const std::string& key) {
  // For the key "targetset_A" the range runs from ["targetset_A"] to ["targetset_A",{}]. CouchDB
  // sorts a shorter array before its extensions and objects after all other values, so the range
  // takes in the rows whose key array begins with this id, whatever simple value follows it.
  const std::string startKey = WriteJson(TJson::array({key}));
  const std::string endKey = WriteJson(TJson::array({key, TJson::object()}));
  return std::string(kSpotsDB) + "/_design/config/_list/cxf3/inktargets?include_docs=true&startkey=" +
         TCouchDBIndy::EncodeComponent(startKey, true) + "&endkey=" + TCouchDBIndy::EncodeComponent(endKey, true);
}

// The key of a spot target set's colours in the ink-target view: the set's
// document id. A name the data store does not know is taken as the key
// itself.
std::string SpotColoursKey(const TJson& sets, const std::string& targetsetName) {
  const auto set = sets.is_object() ? sets.find(targetsetName) : sets.end();
  // The name is also the answer when the entry is not an object or has no id. With an _id of
  // "targetset_Brand" the set "Brand" gives "targetset_Brand"; without one it gives "Brand".
  if (!sets.is_object() || set == sets.end() || !set->is_object()) return targetsetName;
  const std::string id = jsonmember::Text(*set, "_id");
  return id.empty() ? targetsetName : id;
}

// A proposed file name is a name only: a separator in the set's name would
// propose another folder.
std::string FileNameOnly(std::string name) {
  // "Brand A/B.cxf" becomes "Brand A_B.cxf".
  std::replace(name.begin(), name.end(), '/', '_');
  return name;
}

}  // namespace

// Builds the ink target in memory and returns it as JSON text; nothing is stored here. An unknown
// set, curves that do not parse or a malformed tone point throw, so the caller gets a complete
// document or an exception.
std::string TReportServer::GetFreshSpot(const std::string& spotName, const std::string& channel,
                                        const std::string& tviCurve, const std::string& allCurves,
                                        const std::string& targetsetName) {
  // The stored document "spot" is the template: members not overwritten below keep its values.
  TJson doc = FCouch->GetDocument(kColorsDB, "spot");
  const TJson& sets = FDataStore.spotTargetsetsDocs;
  const auto set = sets.is_object() ? sets.find(targetsetName) : sets.end();
  if (!sets.is_object() || set == sets.end()) throw EGeneralError("Unknown spot target set " + targetsetName);
  const std::string setId = jsonmember::Text(*set, "_id");

  // The id joins set and colour, so the same spot name can exist in several sets: set id
  // "targetset_A" and spot "Red" give "inktarget_targetset_A_Red".
  doc["_id"] = fmt::format("inktarget_{}_{}", setId, spotName);
  // The template's revision belongs to another document and must not go along with the new id.
  doc["_rev"] = "";
  doc["targetset_id"] = setId;
  doc["color"] = spotName;
  doc["color_id"] = spotName;
  // "MAX" is not written as a channel: the document then keeps whatever channel the template has.
  if (channel != "MAX") doc["channel"] = channel;

  TJson targets = TJson::array();
  const TJson curves = TJson::parse(allCurves);
  // A curve missing from allCurves is no error. The document then names the curve but has an empty
  // target list.
  const auto curve = curves.is_object() ? curves.find(tviCurve) : curves.end();
  if (curves.is_object() && curve != curves.end() && curve->is_object()) {
    for (const auto& [point, value] : curve->items()) {
      std::size_t used = 0;
      const int position = std::stoi(point, &used);
      // std::stoi stops at the first character that is no digit, so "50%" would pass as 50. It
      // used 2 of 3 characters, and the comparison rejects it. Text with no leading number makes
      // stoi itself throw.
      if (used != point.size()) throw EGeneralError("The tone value point " + point + " is no whole number");
      // The point "50" with value 14.3 becomes point 50, target 14.3 and tolerance [3, 5]. The
      // tolerance pair is the same for each point.
      targets.push_back({{"point", position}, {"target", value}, {"tolerance", {3, 5}}});
    }
  }
  doc["dotgain"] = {{"curve", tviCurve}, {"targets", std::move(targets)}};
  return WriteJson(doc);
}

// Failures do not escape: the page gets an error message and the caller an empty string instead of
// the set's name. What is stored is the document rebuilt from TSpotTargetsetDoc, not the text that
// came in.
std::string TReportServer::SaveSpotTargetset(const std::string& rawDoc) {
  try {
    TSpotTargetsetDoc set = FromJson<TSpotTargetsetDoc>(TJson::parse(rawDoc));
    // Only a set without an id gets one from its name, "Brand" giving "targetset_Brand". A set
    // that has an id keeps it, even when its name has changed.
    if (set._id.empty()) set._id = "targetset_" + set.name;
    TJson doc = ToJson(set);
    FCouch->SaveDocument(kSpotsDB, doc);
    ReloadObjects("spot_targetsets");
    return set.name;
  } catch (const std::exception& e) {
    RaiseError("Name already exists in the database", e.what());
    return "";
  }
}

void TReportServer::DeleteSpot(const std::string& docId) {
  // An empty id would name the spot database itself.
  if (docId.empty()) throw EGeneralError("No spot document to delete");
  // CouchDB deletes a document only against its current revision, so it is fetched just before. A
  // failure in either call escapes to the caller, and the reload is then skipped.
  const std::string rev = FCouch->GetDocumentRevision(kSpotsDB, docId);
  FCouch->DeleteDocument(kSpotsDB, docId, rev);
  ReloadObjects("spot_targetsets");
}

// The work continues in the dialog's callback, so the import settings are captured by value.
// "answered" means that the dialog is dealt with, not that the import has ended: it runs once the
// task is started, the dialog is cancelled or an error is raised.
void TReportServer::ImportSpots(const TSpotImport& import, std::function<void()> answered) {
  try {
    if (!FSpotDialogs) throw EGeneralError("No file dialogs");
    TFileDialogOptions options;
    options.title = LanguageText("Import spots");
    options.filters = {{LanguageText("CXF files"), "*.cxf"}};
    std::weak_ptr<int> alive = FCtpSpotLifetime;
    FSpotDialogs->Open(options, [this, alive, import, answered](const std::vector<std::string>& paths) {
      // This test comes before any use of the service, because the captured this may no longer be
      // valid. "answered" is not called in that case.
      if (alive.expired()) return;
      if (paths.empty()) {
        // A cancelled dialog starts no task whose status could end the page's spinner, so it is
        // hidden here.
        Broadcast(std::string(broadcast::kSpinHide));
      } else {
        try {
          // One file is imported per call: the first path is passed on and further ones are
          // ignored.
          StartCtpSpotTask(std::make_shared<TParallelImportSpots>(),
                           {{"TargetsetId", TTaskValue(import.targetsetId)},
                            {"Density1", TTaskValue(import.density1)},
                            {"Density2", TTaskValue(import.density2)},
                            {"DeltaE1", TTaskValue(import.deltaE1)},
                            {"DeltaE2", TTaskValue(import.deltaE2)},
                            {"DensityFilter", TTaskValue(import.densityFilter)},
                            {"TVICurve", TTaskValue(import.tviCurve)},
                            {"Overwrite", TTaskValue(import.overwrite)},
                            {"FileName", TTaskValue(paths.front())}},
                           [this](const TJson& status) {
                             // The handler acts on the two final states only; a status that is
                             // neither error nor done passes without a message.
                             if (IsTaskError(status)) {
                               RaiseError(kImportErrorTitle, TaskFailureText(status));
                               Broadcast(std::string(broadcast::kSpinHide));
                             } else if (IsTaskDone(status)) {
                               Broadcast(std::string(broadcast::kSpotsImported));
                             }
                           });
        } catch (const std::exception& e) {
          // A failed start is caught inside the callback, so no exception reaches the dialog code
          // and "answered" below still runs.
          RaiseError(kImportErrorTitle, e.what());
          Broadcast(std::string(broadcast::kSpinHide));
        }
      }
      if (answered) answered();
    });
  } catch (const std::exception& e) {
    spdlog::error("The spot import dialog cannot open: {}", e.what());
    RaiseError("Error on initialization", "VelmoraMove4 must not be executed in WinXP compatibility mode");
    if (answered) answered();
  }
}

// Follows the same course as the import: a dialog, then a task, with "answered" called once the
// dialog is dealt with and not when the file is written.
void TReportServer::ExportSpotsCXF(const std::string& targetsetName, std::function<void()> answered) {
  try {
    if (!FSpotDialogs) throw EGeneralError("No file dialogs");
    TFileDialogOptions options;
    options.filters = {{LanguageText("CXF files"), "*.cxf"}};
    options.defaultExtension = ".cxf";
    options.fileName = FileNameOnly(targetsetName + ".cxf");
    options.overwritePrompt = true;
    std::weak_ptr<int> alive = FCtpSpotLifetime;
    // The colours are stored under the set's id, the page names the set.
    const std::string key = SpotColoursKey(FDataStore.spotTargetsetsDocs, targetsetName);
    // The key is worked out before the dialog opens and captured by value, so a reload of the sets
    // while the user chooses a file does not change what is exported.
    FSpotDialogs->Save(options, [this, alive, key, answered](const std::vector<std::string>& paths) {
      if (alive.expired()) return;
      if (!paths.empty()) {
        const std::string file = paths.front();
        try {
          // The spinner starts only after a file is chosen, so a cancelled dialog has nothing to
          // hide. From here the failed start, the task error and the finished task each hide it.
          Broadcast(std::string(broadcast::kSpinShow));
          StartCtpSpotTask(std::make_shared<TParallelSaveContentToFile>("spots library"),
                           {{"FilePath", TTaskValue(file)}, {"URL", TTaskValue(Cxf3ListPath(key))}},
                           [this, file](const TJson& status) {
                             if (IsTaskError(status)) {
                               RaiseError(kExportErrorTitle, TaskFailureText(status));
                               Broadcast(std::string(broadcast::kSpinHide));
                             } else if (IsTaskDone(status)) {
                               Broadcast(std::string(broadcast::kSpinHide));
                               // The file is revealed only after the task reports done, when it
                               // has been written. The callback is optional.
                               if (FSpotRevealFile) FSpotRevealFile(file);
                             }
                           },
                           true);
        } catch (const std::exception& e) {
          RaiseError(kExportErrorTitle, e.what());
          Broadcast(std::string(broadcast::kSpinHide));
        }
      }
      if (answered) answered();
    });
  } catch (const std::exception& e) {
    RaiseError(kExportErrorTitle, e.what());
    if (answered) answered();
  }
}

// Text that is no JSON, a value that is no object and database failures all throw to the caller;
// no error is raised on the page here.
void TReportServer::SaveInktarget(const std::string& rawDoc) {
  TJson doc = TJson::parse(rawDoc);
  if (!doc.is_object()) throw EGeneralError("The ink target is no JSON object");
  TJson labTarget = TJson::array();
  // An ink target without a "lab" object or without its "target" goes on with an empty array.
  if (doc.contains("lab") && doc["lab"].is_object()) labTarget = doc["lab"].value("target", TJson::array());
  targetsetstore::SetDisplayColour(doc, targetsetstore::DisplayColourOf(labTarget));
  // Only the exact text "Spot" selects the spot database. A missing or different color_type goes
  // to the target set database.
  const char* db = jsonmember::Text(doc, "color_type") == "Spot" ? kSpotsDB : kTargetsetsDB;
  FCouch->SaveDocument(db, doc);
}

}  // namespace vel
