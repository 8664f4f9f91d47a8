// The command service: scoring sheets (save, clone, export, import).
#include <spdlog/spdlog.h>

#include <exception>

#include "common/Str.h"
#include "couch/UrlEncoding.h"
#include "shell/service/BroadcastIds.h"
#include "shell/FileDialogs.h"
#include "shell/service/ReportServer.h"
#include "tasks/ParallelSaveContentToFile.h"

namespace vel {

namespace {

constexpr const char* kScoringMask = "*.qdmscoring";
constexpr const char* kScoringExtension = ".qdmscoring";

// The name decides the document id, so "House" gives "scoring_House"; an import appends a number
// to this.
std::string IdOfScoring(const std::string& name) { return "scoring_" + name; }

}  // namespace

// A sheet that comes with an id keeps it, even when its name has changed. Only one without an id
// gets an id from its name and the default scores. The family is reloaded after the save, so that
// the data store and the page see the stored state.
std::string TReportServer::SaveScoringDoc(const std::string& rawDoc) {
  try {
    TScoringDoc doc = FromJson<TScoringDoc>(TJson::parse(rawDoc));
    doc.EnsureValidArrays();
    if (doc._id.empty()) {
      if (doc.name.empty()) throw EGeneralError("The scoring sheet has no name");
      doc._id = IdOfScoring(doc.name);
      doc.UseDefaultScores();
    }
    // The stored revision wins over the one the page had; a sheet that is
    // not stored yet is created.
    doc._rev = FCouch->GetDocumentRevision(kCentralDB, doc._id);
    TJson json = ToJson(doc);
    const std::string rev = FCouch->SaveDocumentRev(kCentralDB, json);
    ReloadObjects("scoring");
    return WriteJson(TJson{{"name", doc.name}, {"rev", rev}});
  } catch (const std::exception& e) {
    RaiseError("Error saving scoring", e.what());
    return "";
  }
}

// Copies the stored document rather than the one in memory, so members that TScoringDoc does not
// know are carried over too.
void TReportServer::CloneScoring(const std::string& rawJson) {
  try {
    const TJson request = TJson::parse(rawJson);
    const std::string source = request.value("source", "");
    const std::string target = request.value("target", "");
    FCouch->StartQuery();
    // CouchDB expects a view key as JSON, so House must be sent with its quotes, as "House".
    FCouch->AddQueryParam("key", WriteJson(TJson(source)));
    FCouch->AddQueryParam("include_docs", "true");
    const TJson rows = FCouch->GetView(kCentralDB, "config", "scoring");
    // With "include_docs" the sheet itself is in the row's "doc"; no row, or a row without a
    // document, means that the source does not exist.
    if (!rows.is_array() || rows.empty() || !rows[0].contains("doc") || !rows[0]["doc"].is_object()) {
      RaiseError("Error cloning scoring", source + " not found");
      return;
    }
    if (target.empty()) throw EGeneralError("The copy has no name");
    TJson doc = rows[0]["doc"];
    // The copy is a new document. CouchDB refuses a revision for a document it does not hold, so
    // the source's revision has to go before the save.
    doc.erase("_rev");
    doc["name"] = target;
    doc["_id"] = IdOfScoring(target);
    FCouch->SaveDocument(kCentralDB, doc);
    ReloadObjects("scoring");
  } catch (const std::exception& e) {
    RaiseError("Error cloning scoring", e.what());
  }
}

// The dialog answers through a callback. An empty path list means cancelled: nothing is exported,
// but `done` still runs.
void TReportServer::ExportScoring(const std::string& name, std::function<void()> done) {
  TFileDialogOptions options;
  options.filters = {{LanguageText("Scoring"), kScoringMask}};
  options.defaultExtension = kScoringExtension;
  options.overwritePrompt = true;
  options.fileName = name + kScoringExtension;
  auto answer = [this, alive = std::weak_ptr<bool>(FSettingsAlive), name,
                 done](const std::vector<std::string>& paths) {
    // The dialog can outlive the service, so the flag is checked before any member is touched;
    // once the service is gone, `done` is not run either.
    const auto flag = alive.lock();
    if (!flag || !*flag) return;
    if (!paths.empty()) {
      const std::string file = paths.front();
      std::string id;
      // The loaded family is keyed by sheet name and supplies the document id. A family that is
      // not loaded, an unknown name and an entry without "_id" all leave id empty and end in the
      // same page error.
      if (FDataStore.scoringDocs.is_object()) {
        const auto found = FDataStore.scoringDocs.find(name);
        if (found != FDataStore.scoringDocs.end() && found->is_object()) id = found->value("_id", "");
      }
      if (id.empty()) {
        RaiseError("Error exporting scoring", name + " not found");
      } else {
        // The stored document as the server writes it: a "|" in a value
        // stays a "|".
        StartSettingsTask(std::make_shared<TParallelSaveContentToFile>("scoring " + name),
                          {{"FilePath", TTaskValue(file)},
                           {"URL", TTaskValue(std::string(kCentralDB) + "/" + EncodeUrlComponent(id, false))}},
                          [this, file](const std::string& text) {
                            // Parsing without exceptions turns a message that is no JSON into a
                            // value that is no object, which is then ignored. Progress messages
                            // pass without effect too; only an error or "done" leads to an action.
                            const TJson status = TJson::parse(text, nullptr, false);
                            if (!status.is_object()) return;
                            if (status.value("error", false))
                              RaiseError("Error exporting scoring", status.value("status", ""));
                            else if (status.value("status", "") == "done" && FRevealFile)
                              FRevealFile(file);
                          });
      }
    }
    // This runs once the dialog is answered and the task started; the file may still be being
    // written, and its outcome arrives through the handler above.
    if (done) done();
  };
  try {
    // Missing dialogs take the same path as a dialog that fails to open, so the page gets its
    // error and `done` runs in both cases.
    if (!FSettingsDialogs) throw EGeneralError("No file dialogs");
    FSettingsDialogs->Save(options, std::move(answer));
  } catch (const std::exception& e) {
    spdlog::error("The export dialog cannot be shown: {}", e.what());
    RaiseDialogError();
    if (done) done();
  }
}

// Only parks the chosen sheet in FImportedScoring and tells the page. Nothing reaches the database
// until the page confirms with a name through ConfirmAction.
void TReportServer::ImportScoring(std::function<void()> done) {
  TFileDialogOptions options;
  options.title = LanguageText("Import scoring");
  options.filters = {{LanguageText("Scoring"), kScoringMask}};
  auto answer = [this, alive = std::weak_ptr<bool>(FSettingsAlive), done](const std::vector<std::string>& paths) {
    const auto flag = alive.lock();
    if (!flag || !*flag) return;
    if (!paths.empty()) {
      try {
        const TJson parsed = TJson::parse(TStr::ReadUnicodeSafe(paths.front()));
        if (!parsed.is_object()) throw EGeneralError(paths.front() + " holds no scoring sheet");
        // The assignment comes after reading and mapping have succeeded, so a bad file leaves an
        // earlier parked sheet as it was. A good one replaces it.
        FImportedScoring = FromJson<TScoringDoc>(parsed);
        Broadcast(std::string(broadcast::kScoringImportReady));
      } catch (const std::exception& e) {
        RaiseError("Error on initialization", e.what());
      }
    }
    if (done) done();
  };
  try {
    if (!FSettingsDialogs) throw EGeneralError("No file dialogs");
    FSettingsDialogs->Open(options, std::move(answer));
  } catch (const std::exception& e) {
    spdlog::error("The import dialog cannot be shown: {}", e.what());
    RaiseDialogError();
    if (done) done();
  }
}

// Action types other than "scoring" are ignored without an error.
void TReportServer::ConfirmAction(const std::string& actionType, const std::string& payload) {
  if (actionType == "scoring") PerformImportScoring(payload);
}

// The confirmed name replaces the one from the file. The sheet stays parked afterwards, so
// confirming again stores another copy under the next number.
void TReportServer::PerformImportScoring(const std::string& name) {
  try {
    FImportedScoring.name = name;
    const std::string base = IdOfScoring(name);
    // Counting starts at 0, so even the first import gets a number. For "House", with
    // scoring_House0 and scoring_House1 taken, the loop stops at 2 and the id is scoring_House2,
    // while the name stays "House".
    int n = 0;
    while (FCouch->IsDocumentAvailable(kCentralDB, base + std::to_string(n))) ++n;
    FImportedScoring._id = base + std::to_string(n);
    // The revision in the file belongs to the document it was exported from, not to the one
    // created here.
    FImportedScoring._rev.clear();
    TJson doc = ToJson(FImportedScoring);
    FCouch->SaveDocument(kCentralDB, doc);
    ReloadObjects("scoring");
  } catch (const std::exception& e) {
    RaiseError("Error on scoring import", e.what());
  }
}


}  // namespace vel
