// Views, shows, lists and update handlers of design documents.
#include <utility>

#include "couch/CouchDBIndy.h"
#include "couch/UrlEncoding.h"

namespace vel {

namespace {

// Joins the parts as they stand: "db", "app", "_view" and "byName" give
// "db/_design/app/_view/byName". Callers append a document or view name themselves.
std::string DesignPath(const std::string& dbName, const std::string& designName, const std::string& kind,
                       const std::string& name) {
  return dbName + "/_design/" + designName + "/" + kind + "/" + name;
}

}  // namespace

// Without a docId the path ends at the show name, and the show function runs with no document.
TJson TCouchDBIndy::GetShow(const std::string& dbName, const std::string& designName, const std::string& showName,
                            const std::string& docId) {
  std::string path = DesignPath(dbName, designName, "_show", showName);
  if (!docId.empty()) path += "/" + EncodeComponent(docId);
  return SendRequest("GET", path, {}, TRetry::Once);
}

// The answer is parsed and then written out again, so the text returned is equivalent JSON, not
// the server's own bytes. A show that answers with something other than JSON goes through
// PostShowXML.
std::string TCouchDBIndy::PostShow(const std::string& dbName, const std::string& designName,
                                   const std::string& showName, const std::string& docId, const TJson& payload) {
  const std::string path = DesignPath(dbName, designName, "_show", showName) + "/" + docId;
  return WriteJson(SendRequest("POST", path, WriteJson(payload), TRetry::Once));
}

std::string TCouchDBIndy::PostShowXML(const std::string& dbName, const std::string& designName,
                                      const std::string& showName, const std::string& docId,
                                      const TJson& payload) {
  THttpRequest request;
  request.method = "POST";
  request.url = EncodeWholeUrl(rootURL + DesignPath(dbName, designName, "_show", showName) + "/" + docId);
  request.body = WriteJson(payload);
  request.hasBody = true;
  request.contentType = "application/json";
  THttpResponse response = DirectRequest(request);
  // Must come before the body is handed out, or an error answer would be returned as if it were
  // the show's XML.
  TCustomIndy::CheckStatus(response);
  // A member of a local is not moved on return by itself; without std::move the whole body would
  // be copied.
  return std::move(response.body);
}

TJson TCouchDBIndy::GetView(const std::string& dbName, const std::string& designName,
                            const std::string& viewName) {
  return Rows(SendRequest("GET", DesignPath(dbName, designName, "_view", viewName), {}, TRetry::Once));
}

// A POST that only reads: the payload selects rows, for instance by "keys", so it is given the
// same TRetry::Once as the GET in GetView.
TJson TCouchDBIndy::PostView(const std::string& dbName, const std::string& designName,
                             const std::string& viewName, const TJson& payload) {
  return Rows(
      SendRequest("POST", DesignPath(dbName, designName, "_view", viewName), WriteJson(payload), TRetry::Once));
}

// The view name follows the list name, as in "db/_design/app/_list/table/byName". The answer does
// not pass through Rows, because the list function decides its shape.
TJson TCouchDBIndy::GetList(const std::string& dbName, const std::string& designName, const std::string& listName,
                            const std::string& viewName) {
  return SendRequest("GET", DesignPath(dbName, designName, "_list", listName) + "/" + viewName, {}, TRetry::Once);
}

TJson TCouchDBIndy::PostList(const std::string& dbName, const std::string& designName,
                             const std::string& listName, const std::string& viewName, const TJson& payload) {
  return SendRequest("POST", DesignPath(dbName, designName, "_list", listName) + "/" + viewName,
                     WriteJson(payload), TRetry::Once);
}

// With update_after CouchDB answers from the index as it is and starts updating it afterwards, so
// the update may still be running on return. The limit of 1 keeps the unused answer small. Both
// parameters must be added before GetView, whose request takes them along.
void TCouchDBIndy::RefreshStaleView(const std::string& dbName, const std::string& designName,
                                    const std::string& viewName) {
  AddQueryParam("stale", "update_after");
  AddQueryParam("limit", "1");
  GetView(dbName, designName, viewName);
}

std::string TCouchDBIndy::UpdateDocument(const std::string& dbName, const std::string& configDocName,
                                         const std::string& updateName, const std::string& docName,
                                         const TJson& payload) {
  std::string path = DesignPath(dbName, configDocName, "_update", updateName);
  if (!docName.empty()) path += "/" + EncodeComponent(docName);
  THttpResponse response;
  // TRetry::None, since a repeated request could run the update handler, and so its change, a
  // second time.
  SendRequest("POST", path, WriteJson(payload), TRetry::None, response);
  // The handler's body is dropped; the new revision comes from the header CouchDB adds when the
  // handler saved a document.
  return response.Header("X-Couch-Update-NewRev");
}

// Same address as UpdateDocument, but returns what the handler answered instead of the new
// revision.
TJson TCouchDBIndy::UpdateDocumentAndReturn(const std::string& dbName, const std::string& configDocName,
                                            const std::string& updateName, const std::string& docName,
                                            const TJson& payload) {
  std::string path = DesignPath(dbName, configDocName, "_update", updateName);
  if (!docName.empty()) path += "/" + EncodeComponent(docName);
  return SendRequest("POST", path, WriteJson(payload));
}

}  // namespace vel
