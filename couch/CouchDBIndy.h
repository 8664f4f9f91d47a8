#pragma once
// The database client on libcurl. Every request of the operations that are not
// marked direct goes through SendRequest, which appends and consumes the
// pending query parameters and maps failures to the database exceptions.
//
// The client logs in with Basic authentication as the database account of
// the system settings ("velmora" and the database password); it refuses to
// send a request when no database password is configured.
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "couch/CustomIndy.h"
#include "couch/ICouchDB.h"

namespace vel {

class TCouchDBIndy : public ICouchDB {
 public:
  explicit TCouchDBIndy(const std::string& rootAddress);
  ~TCouchDBIndy() override;

  // Every request of this client ends early (as a stopped server) once the
  // token is signalled: a task's clients follow the task's termination.
  void SetStopToken(std::stop_token token) { stop_ = std::move(token); }

  // True for a path whose answer may have to wait for an index to be built
  // (views, lists, _all_docs, bulk requests): it gets the longer time limit.
  static bool IsLongRequest(const std::string& relPath);

  // Percent-encoding of one URL component (see EncodeUrlComponent): a blank
  // is "%20" in a path component and "+" in a query value.
  static std::string EncodeComponent(const std::string& text, bool queryValue = false);

  bool CreateDatabase(const std::string& dbName) override;
  bool DeleteDatabase(const std::string& dbName) override;
  bool CompactDatabase(const std::string& dbName) override;
  bool IsDatabaseAvailable(const std::string& dbName) override;
  TJson GetDatabaseInfo(const std::string& dbName) override;
  TJson GetAllDBs() override;
  TJson CallDatabaseFunction(const std::string& dbName, const std::string& endpoint, const TJson& payload) override;
  bool IsDocumentAvailable(const std::string& dbName, const std::string& docId) override;
  std::string GetDocumentRevision(const std::string& dbName, const std::string& docId) override;
  TJson GetAllDocs(const std::string& dbName) override;
  TJson PostAllDocs(const std::string& dbName, const TJson& payload) override;
  TJson GetDocument(const std::string& dbName, const std::string& docId) override;
  TJson GetDesignDocument(const std::string& dbName, const std::string& docId) override;
  TJson SaveDocument(const std::string& dbName, TJson& doc) override;
  TJson SaveDocumentText(const std::string& dbName, const std::string& docId, const std::string& text) override;
  bool CopyDocument(const std::string& dbName, const std::string& sourceId,
                    const std::string& destinationId) override;
  std::string SaveDocumentRev(const std::string& dbName, TJson& doc) override;
  bool DeleteDocument(const std::string& dbName, const std::string& docId, const std::string& docRev) override;
  TJson GetShow(const std::string& dbName, const std::string& designName, const std::string& showName,
                const std::string& docId) override;
  std::string PostShow(const std::string& dbName, const std::string& designName, const std::string& showName,
                       const std::string& docId, const TJson& payload) override;
  std::string PostShowXML(const std::string& dbName, const std::string& designName, const std::string& showName,
                          const std::string& docId, const TJson& payload) override;
  std::string GetQueryParams() override;
  TJson GetView(const std::string& dbName, const std::string& designName, const std::string& viewName) override;
  TJson PostView(const std::string& dbName, const std::string& designName, const std::string& viewName,
                 const TJson& payload) override;
  TJson GetList(const std::string& dbName, const std::string& designName, const std::string& listName,
                const std::string& viewName) override;
  TJson PostList(const std::string& dbName, const std::string& designName, const std::string& listName,
                 const std::string& viewName, const TJson& payload) override;
  std::string SaveAttachment(const std::string& dbName, const std::string& docId, const std::string& docRev,
                             const std::string& filePath, const std::string& attachmentName) override;
  bool SaveAttachmentFromHTTP(const std::string& url, const std::string& attachmentName) override;
  std::string GetXml(const std::string& url) override;
  bool GetPng(const std::string& url, const std::string& filePath) override;
  void RefreshStaleView(const std::string& dbName, const std::string& designName,
                        const std::string& viewName) override;
  void StartQuery() override;
  void AddQueryParam(const std::string& paramName, const std::string& paramValue) override;
  std::string UpdateDocument(const std::string& dbName, const std::string& configDocName,
                             const std::string& updateName, const std::string& docName,
                             const TJson& payload) override;
  TJson UpdateDocumentAndReturn(const std::string& dbName, const std::string& configDocName,
                                const std::string& updateName, const std::string& docName,
                                const TJson& payload) override;
  void SaveBulk(const std::string& dbName, const TJson& docs) override;
  void SetNewCredentials(const std::string& newRoot, const std::string& user, const std::string& pass) override;
  TJson GetAllUsers() override;
  void CreateUser(TJson userDoc) override;
  bool AuthenticateUser(const std::string& user, const std::string& password) override;
  void Purge(const std::string& dbName, const TJson& payload) override;
  void CancelReplications() override;
  bool Replicate(const std::string& source, const std::string& destination, bool continuous, bool createTarget,
                 int retries, const std::string& docIds) override;
  TJson WatchChangesFeed(const std::string& dbName, const std::string& seq) override;
  TJson WatchChangesFeedExtended(const std::string& dbName, const std::string& seq, const std::string& feed,
                                 const std::string& filter, bool includeDocs, int timeout) override;

 private:
  // How a request may be repeated after a 500 answer.
  enum class TRetry { None, Once };

  // The request routine. GET, POST and PUT answers are parsed as JSON, a
  // DELETE answer is not (null is returned); a HEAD gives {"error": bool} and
  // never raises. A 500 is retried once when `retry` says the request only
  // reads.
  TJson SendRequest(const std::string& method, const std::string& relPath, const std::string& body = {},
                    TRetry retry = TRetry::None);
  // As SendRequest, also handing back the answer's headers.
  TJson SendRequest(const std::string& method, const std::string& relPath, const std::string& body, TRetry retry,
                    THttpResponse& response);
  // Raises the database exception for an error status of a request.
  [[noreturn]] void RaiseForStatus(const THttpResponse& response, const std::string& relPath,
                                   const std::string& body) const;
  // The "reason" of an error body (the body itself when it has none).
  static std::string ErrorReason(const std::string& body);
  // A new HTTP client with this client's account.
  void CreateHTTPClient();
  // A request to the root URL plus path, for the direct operations.
  THttpResponse DirectRequest(THttpRequest request);
  // The "rows" of a view or _all_docs answer, copied into a new array.
  static TJson Rows(TJson answer);
  // Checks that there is a password to log in with.
  void RequirePassword() const;
  // Refuses an empty database name and an empty or blank document id before
  // any request: the path would name the database itself (a DELETE would
  // remove it) or another resource.
  static void RequireDocumentPath(const std::string& dbName, const std::string& docId);
  // True when the id is empty or only white space.
  static bool IsBlankId(const std::string& docId);

  std::string rootURL;
  std::unique_ptr<TCustomIndy> httpServer;
  std::vector<std::string> queryParams;
  std::string user_;
  std::string password_;
  std::stop_token stop_;
};

}  // namespace vel
