#pragma once
// The system's whole vocabulary for the database server. The one
// implementation is TCouchDBIndy; a client belongs to one thread.
//
// Paths are relative to the client's root URL. Unless an operation says it
// talks to the HTTP client directly, it goes through the client's request
// routine: pending query parameters are appended and consumed, failures map to
// the database exceptions of couch/CouchErrors.h.
//
// An operation on one document refuses an empty database name and an empty
// or blank document id before any request (such a path names the database
// itself): it raises EGeneralError "No document id given for database ...",
// or, when it answers instead of raising, answers "no such document".
#include <memory>
#include <string>

#include "couch/Json.h"

namespace vel {

class ICouchDB {
 public:
  virtual ~ICouchDB() = default;

  // PUT enc(dbName). True; an existing database raises ECouchError_DbExists.
  virtual bool CreateDatabase(const std::string& dbName) = 0;
  // DELETE enc(dbName). True; False when the server answers 404.
  virtual bool DeleteDatabase(const std::string& dbName) = 0;
  // POST enc(dbName)/_compact. True; failures raised.
  virtual bool CompactDatabase(const std::string& dbName) = 0;
  // HEAD dbName. False on any failure, never raises.
  virtual bool IsDatabaseAvailable(const std::string& dbName) = 0;
  // GET enc(dbName): doc_count and the other database information.
  virtual TJson GetDatabaseInfo(const std::string& dbName) = 0;
  // GET _all_dbs; an empty array on any failure.
  virtual TJson GetAllDBs() = 0;
  // PUT dbName/endpoint with the payload; the response.
  virtual TJson CallDatabaseFunction(const std::string& dbName, const std::string& endpoint,
                                     const TJson& payload) = 0;
  // HEAD dbName/enc(docId). False for an empty or blank id and on any failure.
  virtual bool IsDocumentAvailable(const std::string& dbName, const std::string& docId) = 0;
  // The document's current revision, read from its row of POST
  // dbName/_all_docs without the body (a local document: HEAD, its ETag
  // without quotes); empty when it does not exist, is deleted or anything
  // fails.
  virtual std::string GetDocumentRevision(const std::string& dbName, const std::string& docId) = 0;
  // GET dbName/_all_docs: the "rows" (empty when there are none).
  virtual TJson GetAllDocs(const std::string& dbName) = 0;
  // POST dbName/_all_docs with {"keys": [...]}: the "rows".
  virtual TJson PostAllDocs(const std::string& dbName, const TJson& payload) = 0;
  // GET dbName/enc(docId); ECouchError_NotFound when missing.
  virtual TJson GetDocument(const std::string& dbName, const std::string& docId) = 0;
  // GET dbName/_design/docId (docId without the prefix, not encoded).
  virtual TJson GetDesignDocument(const std::string& dbName, const std::string& docId) = 0;
  // POST dbName with the document, which is first prepared in place: an empty
  // "_rev" is removed, attachments that are not stubs are dropped. The answer
  // {"ok", "id", "rev"}; ECouchError_Conflict for a stale or missing revision.
  virtual TJson SaveDocument(const std::string& dbName, TJson& doc) = 0;
  // Direct: COPY dbName/enc(sourceId) to destinationId. False on any failure.
  virtual bool CopyDocument(const std::string& dbName, const std::string& sourceId,
                            const std::string& destinationId) = 0;
  // POST dbName with a document's finished JSON text (no empty "_rev", no
  // attachments that are not stubs), written by the caller straight from its
  // record; docId is the text's "_id" and is refused as SaveDocument refuses
  // it. The answer and errors as SaveDocument.
  virtual TJson SaveDocumentText(const std::string& dbName, const std::string& docId, const std::string& text) = 0;
  // As SaveDocument; the new revision.
  virtual std::string SaveDocumentRev(const std::string& dbName, TJson& doc) = 0;
  // DELETE dbName/enc(docId)?rev=docRev; an empty docRev is looked up first.
  virtual bool DeleteDocument(const std::string& dbName, const std::string& docId, const std::string& docRev) = 0;
  // GET dbName/_design/designName/_show/showName[/enc(docId)], parsed.
  virtual TJson GetShow(const std::string& dbName, const std::string& designName, const std::string& showName,
                        const std::string& docId) = 0;
  // POST dbName/_design/designName/_show/showName/docId; the answer as JSON text.
  virtual std::string PostShow(const std::string& dbName, const std::string& designName,
                               const std::string& showName, const std::string& docId, const TJson& payload) = 0;
  // Direct: the same POST; the raw response text (an XML show).
  virtual std::string PostShowXML(const std::string& dbName, const std::string& designName,
                                  const std::string& showName, const std::string& docId, const TJson& payload) = 0;
  // The pending query parameters joined with "&".
  virtual std::string GetQueryParams() = 0;
  // GET dbName/_design/designName/_view/viewName: the "rows".
  virtual TJson GetView(const std::string& dbName, const std::string& designName, const std::string& viewName) = 0;
  // POST of the same path with {"keys": [...]}: the "rows".
  virtual TJson PostView(const std::string& dbName, const std::string& designName, const std::string& viewName,
                         const TJson& payload) = 0;
  // GET dbName/_design/designName/_list/listName/viewName, parsed.
  virtual TJson GetList(const std::string& dbName, const std::string& designName, const std::string& listName,
                        const std::string& viewName) = 0;
  // POST of the same path with the payload, parsed.
  virtual TJson PostList(const std::string& dbName, const std::string& designName, const std::string& listName,
                         const std::string& viewName, const TJson& payload) = 0;
  // Direct: PUT the file as attachment of the document revision, with the
  // media type of the attachment name's extension (".png" image/png, ".jpg"
  // and ".jpeg" image/jpeg, others application/octet-stream); the new
  // revision. Any failure raises EGeneralError "Cannot save
  // attachment: ...".
  virtual std::string SaveAttachment(const std::string& dbName, const std::string& docId, const std::string& docRev,
                                     const std::string& filePath, const std::string& attachmentName) = 0;
  // Direct: GET of an absolute URL, written to the file attachmentName.
  // Credentials are sent only when the URL lies under the root URL. False on
  // any failure.
  virtual bool SaveAttachmentFromHTTP(const std::string& url, const std::string& attachmentName) = 0;
  // Direct: GET root URL + url; the response text.
  virtual std::string GetXml(const std::string& url) = 0;
  // Direct: GET root URL + url, decoded as PNG and saved to filePath. False on
  // any failure.
  virtual bool GetPng(const std::string& url, const std::string& filePath) = 0;
  // GetView with stale=update_after and limit=1; the rows are dropped.
  virtual void RefreshStaleView(const std::string& dbName, const std::string& designName,
                                const std::string& viewName) = 0;
  // Clears the pending query parameters.
  virtual void StartQuery() = 0;
  // Adds one pending query parameter; the value is encoded, the name is not.
  virtual void AddQueryParam(const std::string& paramName, const std::string& paramValue) = 0;
  // POST dbName/_design/configDocName/_update/updateName[/enc(docName)]; the
  // response header X-Couch-Update-NewRev (empty when absent).
  virtual std::string UpdateDocument(const std::string& dbName, const std::string& configDocName,
                                     const std::string& updateName, const std::string& docName,
                                     const TJson& payload) = 0;
  // As UpdateDocument; the response parsed.
  virtual TJson UpdateDocumentAndReturn(const std::string& dbName, const std::string& configDocName,
                                        const std::string& updateName, const std::string& docName,
                                        const TJson& payload) = 0;
  // POST dbName/_bulk_docs {"docs": docs}; nothing is sent for an empty array.
  // A document the server refused raises after the whole batch was sent.
  virtual void SaveBulk(const std::string& dbName, const TJson& docs) = 0;
  // "none" keeps a credential; an empty newRoot keeps the root URL.
  virtual void SetNewCredentials(const std::string& newRoot, const std::string& user, const std::string& pass) = 0;
  // All users of "_users", keyed by name.
  virtual TJson GetAllUsers() = 0;
  // PUT _users/org.couchdb.user:<name>, the document completed with roles,
  // _id, type and (when empty) the default user password.
  virtual void CreateUser(TJson userDoc) = 0;
  // POST _session; the answer's "ok". An empty password means the default
  // user password.
  virtual bool AuthenticateUser(const std::string& user, const std::string& password) = 0;
  // POST dbName/_purge with {id: [revs]}.
  virtual void Purge(const std::string& dbName, const TJson& payload) = 0;
  // Cancels every running replication listed by _active_tasks.
  virtual void CancelReplications() = 0;
  // Stops a replication with the same parameters, then starts it, trying up
  // to `retries` times. True when the server accepted one attempt.
  virtual bool Replicate(const std::string& source, const std::string& destination, bool continuous,
                         bool createTarget, int retries, const std::string& docIds) = 0;
  // Direct: longpoll changes of dbName since seq, 3000 ms read time limit.
  virtual TJson WatchChangesFeed(const std::string& dbName, const std::string& seq) = 0;
  // Direct: changes with the given feed, filter, include_docs and time limit
  // in milliseconds.
  virtual TJson WatchChangesFeedExtended(const std::string& dbName, const std::string& seq, const std::string& feed,
                                         const std::string& filter, bool includeDocs, int timeout) = 0;
};

using ICouchDBPtr = std::shared_ptr<ICouchDB>;

}  // namespace vel
