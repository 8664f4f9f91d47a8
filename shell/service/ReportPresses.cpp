// The command service: presses, auto-match settings and the alias documents.
#include <spdlog/spdlog.h>

#include <exception>

#include "documents/AutoMatchDoc.h"
#include "documents/PressDoc.h"
#include "shell/service/ReportServer.h"

namespace vel {

std::string TReportServer::SavePress(const std::string& rawDoc) {
  TPressDoc doc = FromJson<TPressDoc>(TJson::parse(rawDoc));
  // A press sent without an id gets one from its name: "Line1" becomes "press_Line1". An id that
  // was sent stays, even when the name has changed.
  if (doc._id.empty()) doc._id = "press_" + doc.name;
  // Both fills must come before ToJson, or the stored document would lack what they add.
  doc.FillDefaultKeysStatus();
  doc.FillBackUnitsForWeb();
  TJson json = ToJson(doc);
  FCouch->SaveDocument(kCentralDB, json);
  // Reloading follows the save so that it can pick up the new press. A failed save throws to the
  // caller before this point.
  SettingsReloadObjects("presses");
  return doc.name;
}

std::string TReportServer::SaveAutoMatch(const std::string& rawDoc) {
  try {
    TAutoMatchDoc doc = FromJson<TAutoMatchDoc>(TJson::parse(rawDoc));
    if (doc._id.empty()) doc._id = "automatch_" + doc.name;
    doc.SetDefaultGrays();
    doc.SetDefaultRaster();
    doc._rev = FCouch->UpdateDocument(kCentralDB, "config", "update-any-doc", doc._id, ToJson(doc));
    SettingsReloadObjects("automatch");
    return doc.name;
  } catch (const std::exception& e) {
    RaiseError("Problem saving automatch", e.what());
    // The empty name tells the caller that nothing was confirmed as saved; the reason has gone out
    // through RaiseError. SavePress lets its exceptions pass instead.
    return "";
  }
}

std::string TReportServer::SaveAlias(const std::string& rawDoc, const std::string& defaultId) {
  try {
    TJson doc = TJson::parse(rawDoc);
    if (!doc.is_object()) throw EGeneralError("The aliases are no JSON object");
    // The id has to be settled first, because the revision lookup below uses it.
    if (!doc.contains("_id") || !doc["_id"].is_string() || doc["_id"].get<std::string>().empty())
      doc["_id"] = defaultId;
    // A document sent without its revision replaces the stored one.
    if (!doc.contains("_rev") || !doc["_rev"].is_string() || doc["_rev"].get<std::string>().empty()) {
      const std::string stored = FCouch->GetDocumentRevision(kCentralDB, doc["_id"].get<std::string>());
      if (!stored.empty()) doc["_rev"] = stored;
    }
    // The new revision goes into the answer, so a page that sends this document back saves over
    // the revision it was given.
    doc["_rev"] = FCouch->SaveDocumentRev(kCentralDB, doc);
    return WriteJson(doc);
  } catch (const std::exception& e) {
    RaiseError("Error saving aliases", e.what());
    return "{}";
  }
}

std::string TReportServer::GetAlias(const std::string& id) {
  try {
    return WriteJson(FCouch->GetDocument(kCentralDB, id));
  } catch (const std::exception& e) {
    // A failed read counts as having no aliases: it is logged as information and raises no error
    // on the page.
    spdlog::info("No alias document {}: {}", id, e.what());
    return "{}";
  }
}

}  // namespace vel
