/*
 * Keeps documents in nested ordered maps and serves them through the database interface, so a task
 * runs against it unchanged. A target seeds it with Put and by filling the view rows directly;
 * rows are not computed from documents, so a later save does not change them. Reads and saves of
 * documents go through one lookup that raises the not-found error for an unknown database, while
 * the availability checks answer false instead. Revisions are a constant and are not compared, so
 * a save replaces what is there and raises no conflict.
 */
#pragma once
// A database in memory for fuzz targets that run a task's reading of outside
// input without a server: documents by database and id, and fixed rows for
// each view. It answers the way the client does (ECouchError_NotFound,
// ECouchError_DbExists, rows with "doc" as with include_docs); query
// parameters are taken and dropped. What a task under fuzzing never asks for
// raises EGeneralError.
#include <map>
#include <string>

#include "couch/CouchErrors.h"
#include "couch/ICouchDB.h"

namespace vel::fuzz {

class TMemoryCouch : public ICouchDB {
 public:
  using TDatabase = std::map<std::string, TJson>;  // id -> document

  std::map<std::string, TDatabase> databases;
  // Filled by the target itself; a view without an entry here reads as having no rows.
  std::map<std::string, TJson> views;  // "db/design/view" -> rows

  // Creates the database when it is new and replaces a document of the same id. The document must
  // hold a string "_id". Unlike SaveDocument it stores the document as given, "_rev" included.
  void Put(const std::string& db, const TJson& doc) { databases[db][doc["_id"].get<std::string>()] = doc; }

  bool CreateDatabase(const std::string& dbName) override {
    // emplace leaves an existing database and its documents untouched and reports that nothing was
    // inserted, which becomes the error.
    if (!databases.emplace(dbName, TDatabase{}).second) throw ECouchError_DbExists("Database exists: " + dbName);
    return true;
  }
  bool DeleteDatabase(const std::string& dbName) override { return databases.erase(dbName) != 0; }
  bool CompactDatabase(const std::string&) override { return true; }
  bool IsDatabaseAvailable(const std::string& dbName) override { return databases.count(dbName) != 0; }
  TJson GetDatabaseInfo(const std::string& dbName) override {
    return {{"db_name", dbName}, {"doc_count", Database(dbName).size()}};
  }
  TJson GetAllDBs() override {
    TJson names = TJson::array();
    for (const auto& [name, docs] : databases) names.push_back(name);
    return names;
  }
  bool IsDocumentAvailable(const std::string& dbName, const std::string& docId) override {
    const auto db = databases.find(dbName);
    // Looks the database up directly rather than through Database(), so an unknown one answers
    // false instead of raising.
    return db != databases.end() && db->second.count(docId) != 0;
  }
  std::string GetDocumentRevision(const std::string& dbName, const std::string& docId) override {
    return IsDocumentAvailable(dbName, docId) ? "1-fuzz" : "";
  }
  TJson GetAllDocs(const std::string& dbName) override {
    TJson rows = TJson::array();
    // The map is ordered by id, so the rows come out sorted by id.
    for (const auto& [id, doc] : Database(dbName)) rows.push_back(Row(id, doc));
    return rows;
  }
  TJson PostAllDocs(const std::string& dbName, const TJson& payload) override {
    const TDatabase& db = Database(dbName);
    TJson rows = TJson::array();
    for (const TJson& key : payload.value("keys", TJson::array())) {
      // One row is answered per requested key, in the order asked and with repeats kept. A key
      // that is no string cannot be an id and counts as missing: keys ["a", 7] with only "a"
      // stored give the row of "a" and an error row for 7.
      const auto found = key.is_string() ? db.find(key.get<std::string>()) : db.end();
      rows.push_back(found == db.end() ? TJson{{"key", key}, {"error", "not_found"}} : Row(found->first, found->second));
    }
    return rows;
  }
  TJson GetDocument(const std::string& dbName, const std::string& docId) override {
    const TDatabase& db = Database(dbName);
    const auto found = db.find(docId);
    if (found == db.end()) throw ECouchError_NotFound("Resource not found: " + dbName + "/" + docId);
    return found->second;
  }
  TJson GetDesignDocument(const std::string& dbName, const std::string& docId) override {
    return GetDocument(dbName, "_design/" + docId);
  }
  TJson SaveDocument(const std::string& dbName, TJson& doc) override {
    // The fallback id is built before value() runs, so Database() raises for an unknown database
    // even when the document has its own id. A document without one, saved as the third, becomes
    // "doc2".
    const std::string id = doc.value("_id", "doc" + std::to_string(Database(dbName).size()));
    // The caller's document is changed too: it loses "_rev" and gains the "_id" it was stored
    // under.
    doc.erase("_rev");
    doc["_id"] = id;
    databases[dbName][id] = doc;
    return {{"ok", true}, {"id", id}, {"rev", "1-fuzz"}};
  }
  TJson SaveDocumentText(const std::string& dbName, const std::string&, const std::string& text) override {
    TJson doc = TJson::parse(text);
    return SaveDocument(dbName, doc);
  }
  std::string SaveDocumentRev(const std::string& dbName, TJson& doc) override {
    return SaveDocument(dbName, doc)["rev"].get<std::string>();
  }
  bool DeleteDocument(const std::string& dbName, const std::string& docId, const std::string&) override {
    // The first half raises for an unknown database before operator[] could create it; a missing
    // document gives false. The revision is not checked.
    return Database(dbName).count(docId) != 0 && databases[dbName].erase(docId) != 0;
  }
  TJson GetView(const std::string& dbName, const std::string& designName, const std::string& viewName) override {
    // Called only for its exception: an unknown database fails, while an unknown view of a known
    // one gives an empty array.
    Database(dbName);
    const auto found = views.find(dbName + "/" + designName + "/" + viewName);
    return found == views.end() ? TJson::array() : found->second;
  }
  TJson PostView(const std::string& dbName, const std::string& designName, const std::string& viewName,
                 const TJson&) override {
    return GetView(dbName, designName, viewName);
  }
  void SaveBulk(const std::string& dbName, const TJson& docs) override {
    Database(dbName);
    // Each document is copied because SaveDocument changes its argument and the list is const.
    // Generated ids and stripped revisions therefore do not reach the caller.
    for (TJson doc : docs) SaveDocument(dbName, doc);
  }
  std::string GetQueryParams() override { return ""; }
  void StartQuery() override {}
  void AddQueryParam(const std::string&, const std::string&) override {}
  void SetNewCredentials(const std::string&, const std::string&, const std::string&) override {}

  TJson CallDatabaseFunction(const std::string&, const std::string&, const TJson&) override { Refuse(); }
  bool CopyDocument(const std::string&, const std::string&, const std::string&) override { Refuse(); }
  TJson GetShow(const std::string&, const std::string&, const std::string&, const std::string&) override {
    Refuse();
  }
  std::string PostShow(const std::string&, const std::string&, const std::string&, const std::string&,
                       const TJson&) override {
    Refuse();
  }
  std::string PostShowXML(const std::string&, const std::string&, const std::string&, const std::string&,
                          const TJson&) override {
    Refuse();
  }
  TJson GetList(const std::string&, const std::string&, const std::string&, const std::string&) override {
    Refuse();
  }
  TJson PostList(const std::string&, const std::string&, const std::string&, const std::string&,
                 const TJson&) override {
    Refuse();
  }
  std::string SaveAttachment(const std::string&, const std::string&, const std::string&, const std::string&,
                             const std::string&) override {
    Refuse();
  }
  bool SaveAttachmentFromHTTP(const std::string&, const std::string&) override { Refuse(); }
  std::string GetXml(const std::string&) override { Refuse(); }
  bool GetPng(const std::string&, const std::string&) override { Refuse(); }
  // Does nothing instead of refusing, so a task that asks for a refresh carries on.
  void RefreshStaleView(const std::string&, const std::string&, const std::string&) override {}
  std::string UpdateDocument(const std::string&, const std::string&, const std::string&, const std::string&,
                             const TJson&) override {
    Refuse();
  }
  TJson UpdateDocumentAndReturn(const std::string&, const std::string&, const std::string&, const std::string&,
                                const TJson&) override {
    Refuse();
  }
  TJson GetAllUsers() override { Refuse(); }
  void CreateUser(TJson) override { Refuse(); }
  bool AuthenticateUser(const std::string&, const std::string&) override { Refuse(); }
  void Purge(const std::string&, const TJson&) override { Refuse(); }
  void CancelReplications() override {}
  bool Replicate(const std::string&, const std::string&, bool, bool, int, const std::string&) override {
    Refuse();
  }
  TJson WatchChangesFeed(const std::string&, const std::string&) override { Refuse(); }
  TJson WatchChangesFeedExtended(const std::string&, const std::string&, const std::string&, const std::string&,
                                 bool, int) override {
    Refuse();
  }

 private:
  // Being noreturn lets the overrides that call it leave out a return value.
  [[noreturn]] static void Refuse() {
    throw EGeneralError("The in-memory database does not offer this operation");
  }

  static TJson Row(const std::string& id, const TJson& doc) {
    return {{"id", id}, {"key", id}, {"value", {{"rev", "1-fuzz"}}}, {"doc", doc}};
  }

  // Uses find, as operator[] would create the database that is being asked for. The reference
  // points into the map and ends with the database's deletion.
  const TDatabase& Database(const std::string& dbName) const {
    const auto found = databases.find(dbName);
    if (found == databases.end()) throw ECouchError_NotFound("Resource not found: " + dbName);
    return found->second;
  }
};

}  // namespace vel::fuzz
