// Databases and documents.
#include "common/JsonMembers.h"
#include "couch/CouchDBIndy.h"
#include "couch/CouchErrors.h"

namespace vel {

namespace {

// What a document may carry when it is saved: an empty "_rev" asks for a new
// document; attachments that are not already on the server (stubs) are
// uploaded separately, never inside the document. A new document (a copy
// of another) has no attachments on the server, so it carries no stubs.
void PrepareDocForSave(TJson& doc) {
  if (!doc.is_object()) return;
  if (auto rev = doc.find("_rev"); rev != doc.end() && rev->is_string() && rev->get<std::string>().empty())
    doc.erase(rev);
  auto attachments = doc.find("_attachments");
  if (attachments == doc.end()) return;
  if (!doc.contains("_rev")) {
    doc.erase(attachments);
    return;
  }
  TJson kept = TJson::object();
  if (attachments->is_object())
    for (auto it = attachments->begin(); it != attachments->end(); ++it)
      if (it->is_object() && it->value("stub", false) == true) kept[it.key()] = *it;
  if (kept.empty())
    doc.erase("_attachments");
  else
    *attachments = std::move(kept);
}

}  // namespace

bool TCouchDBIndy::CreateDatabase(const std::string& dbName) {
  SendRequest("PUT", EncodeComponent(dbName));
  return true;
}

bool TCouchDBIndy::DeleteDatabase(const std::string& dbName) {
  try {
    SendRequest("DELETE", EncodeComponent(dbName));
    return true;
  } catch (const ECouchError_NotFound&) {
    return false;
  }
}

bool TCouchDBIndy::CompactDatabase(const std::string& dbName) {
  SendRequest("POST", EncodeComponent(dbName) + "/_compact");
  return true;
}

bool TCouchDBIndy::IsDatabaseAvailable(const std::string& dbName) {
  return !SendRequest("HEAD", dbName, {}, TRetry::Once).value("error", true);
}

TJson TCouchDBIndy::GetDatabaseInfo(const std::string& dbName) {
  return SendRequest("GET", EncodeComponent(dbName), {}, TRetry::Once);
}

TJson TCouchDBIndy::GetAllDBs() {
  try {
    TJson names = SendRequest("GET", "_all_dbs", {}, TRetry::Once);
    if (names.is_array()) return names;
  } catch (const std::exception&) {
    // the question's answer is "none"
  }
  return TJson::array();
}

TJson TCouchDBIndy::CallDatabaseFunction(const std::string& dbName, const std::string& endpoint,
                                         const TJson& payload) {
  return SendRequest("PUT", dbName + "/" + endpoint, WriteJson(payload));
}

bool TCouchDBIndy::IsDocumentAvailable(const std::string& dbName, const std::string& docId) {
  if (dbName.empty() || IsBlankId(docId)) return false;
  return !SendRequest("HEAD", dbName + "/" + EncodeComponent(docId), {}, TRetry::Once).value("error", true);
}

std::string TCouchDBIndy::GetDocumentRevision(const std::string& dbName, const std::string& docId) {
  // No document has such an id; asking would answer for the database.
  if (dbName.empty() || IsBlankId(docId)) return {};
  if (docId.rfind("_local/", 0) != 0) {
    // The index row carries the revision without the body, which can be
    // large; a deleted document's row says so and counts as missing.
    try {
      const TJson rows = Rows(SendRequest("POST", dbName + "/_all_docs", WriteJson(TJson{{"keys", {docId}}}),
                                          TRetry::Once));
      if (rows.size() != 1) return {};
      const TJson& value = rows[0].contains("value") ? rows[0]["value"] : TJson();
      if (!value.is_object() || value.value("deleted", false)) return {};
      return value.value("rev", std::string());
    } catch (const std::exception&) {
      return {};
    }
  }
  // Local documents are not listed in the index.
  THttpResponse response;
  const TJson head = SendRequest("HEAD", dbName + "/" + EncodeComponent(docId), {}, TRetry::Once, response);
  if (head.value("error", true)) return {};
  std::string rev = response.Header("ETag");
  if (rev.rfind("W/", 0) == 0) {
    // A weak ETag is the server's digest of the answer, not the document's
    // revision (servers other than CouchDB send one); local documents are
    // small, so the revision is read from the document itself.
    try {
      return GetDocument(dbName, docId).value("_rev", std::string());
    } catch (const std::exception&) {
      return {};
    }
  }
  std::erase(rev, '"');
  return rev;
}

TJson TCouchDBIndy::GetAllDocs(const std::string& dbName) {
  return Rows(SendRequest("GET", dbName + "/_all_docs", {}, TRetry::Once));
}

TJson TCouchDBIndy::PostAllDocs(const std::string& dbName, const TJson& payload) {
  return Rows(SendRequest("POST", dbName + "/_all_docs", WriteJson(payload), TRetry::Once));
}

TJson TCouchDBIndy::GetDocument(const std::string& dbName, const std::string& docId) {
  RequireDocumentPath(dbName, docId);
  return SendRequest("GET", dbName + "/" + EncodeComponent(docId), {}, TRetry::Once);
}

TJson TCouchDBIndy::GetDesignDocument(const std::string& dbName, const std::string& docId) {
  RequireDocumentPath(dbName, docId);
  return SendRequest("GET", dbName + "/_design/" + docId, {}, TRetry::Once);
}

TJson TCouchDBIndy::SaveDocument(const std::string& dbName, TJson& doc) {
  // A document without "_id" gets one from the server; a given id must name
  // a document.
  if (doc.is_object())
    if (auto id = doc.find("_id"); id != doc.end() && id->is_string())
      RequireDocumentPath(dbName, id->get<std::string>());
  PrepareDocForSave(doc);
  return SendRequest("POST", dbName, WriteJson(doc));
}

TJson TCouchDBIndy::SaveDocumentText(const std::string& dbName, const std::string& docId, const std::string& text) {
  RequireDocumentPath(dbName, docId);
  return SendRequest("POST", dbName, text);
}

std::string TCouchDBIndy::SaveDocumentRev(const std::string& dbName, TJson& doc) {
  // An answer without a text "rev" (or without a body) gives no revision.
  return jsonmember::Text(SaveDocument(dbName, doc), "rev");
}

bool TCouchDBIndy::DeleteDocument(const std::string& dbName, const std::string& docId, const std::string& docRev) {
  RequireDocumentPath(dbName, docId);
  const std::string rev = docRev.empty() ? GetDocumentRevision(dbName, docId) : docRev;
  AddQueryParam("rev", rev);
  SendRequest("DELETE", dbName + "/" + EncodeComponent(docId));
  return true;
}

}  // namespace vel
