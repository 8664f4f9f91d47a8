// The client object, its request routine and the failure mapping.
#include "couch/CouchDBIndy.h"

#include <chrono>
#include <thread>

#include "common/JsonReader.h"
#include "common/Settings.h"
#include "couch/CouchErrors.h"
#include "couch/UrlEncoding.h"

namespace vel {

namespace {

// Stands in for the answer of a HEAD request, which has no body to parse. SendRequest returns it
// instead of raising, so the caller has to look at "error".
TJson HeadResult(bool failed) { return TJson{{"error", failed}}; }

// Request paths are joined to the root by plain concatenation, so the root must end in a slash:
// "a" becomes "a/", "a/" stays as it is, and an empty address becomes "/".
std::string WithTrailingSlash(std::string url) {
  if (url.empty() || url.back() != '/') url += '/';
  return url;
}

}  // namespace

// user_ and password_ must be filled before CreateHTTPClient, which hands them to the new client.
TCouchDBIndy::TCouchDBIndy(const std::string& rootAddress) : rootURL(WithTrailingSlash(rootAddress)) {
  const auto settings = TSettings::Get();
  user_ = settings->databaseUser;
  password_ = settings->databasePassword;
  CreateHTTPClient();
}

TCouchDBIndy::~TCouchDBIndy() = default;

std::string TCouchDBIndy::EncodeComponent(const std::string& text, bool queryValue) {
  return EncodeUrlComponent(text, queryValue);
}

// TCustomIndy holds its own copies of the account, so a change to user_ or password_ takes effect
// only after this call. Assigning the pointer also destroys the previous client and closes its
// connections.
void TCouchDBIndy::CreateHTTPClient() { httpServer = std::make_unique<TCustomIndy>(user_, password_); }

void TCouchDBIndy::RequirePassword() const {
  if (password_.empty())
    throw EGeneralError("No password is configured for the database account \"" + user_ + "\"");
}

// The search yields npos both for an empty id and for one made up of white space; " a" stops at
// index 1 and is therefore not blank.
bool TCouchDBIndy::IsBlankId(const std::string& docId) {
  return docId.find_first_not_of(" \t\r\n\f\v") == std::string::npos;
}

void TCouchDBIndy::RequireDocumentPath(const std::string& dbName, const std::string& docId) {
  if (dbName.empty()) throw EGeneralError("No database name given for document \"" + docId + "\"");
  if (IsBlankId(docId))
    throw EGeneralError("No document id given for database \"" + dbName + "\" (an empty or blank id is refused)");
}

// Only the word "none" keeps a credential. An empty password is stored as given, and SendRequest
// then refuses to send until another one is set. The client is rebuilt last so that it gets the
// new values.
void TCouchDBIndy::SetNewCredentials(const std::string& newRoot, const std::string& user, const std::string& pass) {
  if (user != "none") user_ = user;
  if (pass != "none") password_ = pass;
  if (!newRoot.empty()) rootURL = WithTrailingSlash(newRoot);
  CreateHTTPClient();
}

// Drops parameters that were added but never used up by SendRequest, so they cannot end up on the
// next request.
void TCouchDBIndy::StartQuery() { queryParams.clear(); }

// Stored ready for the URL: the name "key" with the value "a b" becomes "key=a+b".
void TCouchDBIndy::AddQueryParam(const std::string& paramName, const std::string& paramValue) {
  queryParams.push_back(paramName + "=" + EncodeComponent(paramValue, true));
}

// Leaves the list untouched; SendRequest does the clearing. Each entry holds at least "=", so an
// empty joined string always means the first entry.
std::string TCouchDBIndy::GetQueryParams() {
  std::string joined;
  for (const auto& p : queryParams) {
    if (!joined.empty()) joined += '&';
    joined += p;
  }
  return joined;
}

TJson TCouchDBIndy::SendRequest(const std::string& method, const std::string& relPath, const std::string& body,
                                TRetry retry) {
  THttpResponse response;
  return SendRequest(method, relPath, body, retry, response);
}

// Builds the request, sends it at most twice, then turns the outcome into JSON or an exception.
// HEAD is handled at each exit before anything is raised, so connection errors and error statuses
// both come back as {"error": true}.
TJson TCouchDBIndy::SendRequest(const std::string& method, const std::string& relPath, const std::string& body,
                                TRetry retry, THttpResponse& response) {
  THttpRequest request;
  request.method = method;
  request.url = rootURL + relPath;
  // The pending parameters belong to this request whatever its outcome.
  if (!queryParams.empty()) {
    request.url += "?" + GetQueryParams();
    queryParams.clear();
  }
  request.body = body;
  request.hasBody = !body.empty();
  request.contentType = "application/json";
  request.longRequest = IsLongRequest(relPath);
  request.stop = &stop_;
  const bool isHead = method == "HEAD";

  // Checked after the pending parameters were consumed, so a refused request does not leave them
  // behind for the next one.
  if (password_.empty()) {
    if (isHead) return HeadResult(true);
    RequirePassword();
  }

  // The loop ends through break, return or throw. With TRetry::Once, a 500 on attempt 0 leads to
  // attempt 1, whose answer is taken whatever its status; with TRetry::None the first answer
  // stands.
  for (int attempt = 0;; ++attempt) {
    try {
      response = httpServer->Request(request);
    } catch (const EHttpConnectionError& e) {
      if (e.IsConnectionLost()) {
        // Start over with a fresh connection next time; the caller decides
        // whether to try again.
        CreateHTTPClient();
        if (isHead) return HeadResult(true);
        throw ECouchError_ServerOff(std::string("Database server is stopped. ") + e.what());
      }
      if (isHead) return HeadResult(true);
      throw EGeneralError(std::string("Unknown data error: ") + e.what());
    }
    // A request that cannot have changed anything is asked once more.
    if (response.status == 500 && retry == TRetry::Once && attempt == 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    break;
  }

  if (isHead) return HeadResult(response.status >= 400);
  if (response.status >= 400) RaiseForStatus(response, relPath, body);
  // Null therefore means success without content to read, since error statuses have already been
  // raised above.
  if (method == "DELETE" || response.body.empty()) return TJson();
  // The status was a success here, so unreadable JSON does not mean the server left the request
  // undone.
  try {
    return ReadJson(response.body);
  } catch (const std::exception& e) {
    throw EGeneralError(std::string("Unknown data error: ") + e.what());
  }
}

// Called only for a status of 400 or more. The statuses callers need to tell apart get their own
// type; the others, such as 401 or a repeated 500, become EHttpError.
void TCouchDBIndy::RaiseForStatus(const THttpResponse& response, const std::string& relPath,
                                  const std::string& body) const {
  switch (response.status) {
    case 400:
      throw ECouchError_BadRequest("Bad request: " + relPath);
    case 403:
      throw ECouchError_Forbidden(ErrorReason(response.body));
    case 404:
      throw ECouchError_NotFound("Resource not found: " + relPath);
    case 409: {
      // The document id, not the body: bodies can be large and hold secrets.
      std::string message = "Conflict: " + relPath;
      // With exceptions switched off, a body that is not JSON gives a discarded value, which is
      // not an object; the message then ends after the path.
      const TJson sent = TJson::parse(body, nullptr, false);
      if (sent.is_object())
        if (auto id = sent.find("_id"); id != sent.end() && id->is_string())
          message += " " + id->get<std::string>();
      throw ECouchError_Conflict(message);
    }
    case 412:
      throw ECouchError_DbExists("Database exists: " + relPath);
    default:
      // Throws for every status that reaches this point, with a substitute text when the status
      // line is empty. The throw below it keeps the [[noreturn]] promise.
      TCustomIndy::CheckStatus(response);
      throw EHttpError(response.status, response.statusLine);
  }
}

// Falls back to the raw body when it is not JSON, not an object or has no string "reason", so the
// server's text is not lost.
std::string TCouchDBIndy::ErrorReason(const std::string& body) {
  const TJson error = TJson::parse(body, nullptr, false);
  if (error.is_object())
    if (auto reason = error.find("reason"); reason != error.end() && reason->is_string())
      return reason->get<std::string>();
  return body;
}

// Takes the answer by value so that the rows can be moved out of it. A null answer, or one whose
// "rows" is missing or not an array, gives an empty array, so callers can iterate without a check.
TJson TCouchDBIndy::Rows(TJson answer) {
  TJson rows = TJson::array();
  if (answer.is_object())
    if (auto it = answer.find("rows"); it != answer.end() && it->is_array()) {
      rows.get_ref<TJson::array_t&>().reserve(it->size());
      for (auto& row : *it) rows.push_back(std::move(row));
    }
  return rows;
}

// Neither adds nor clears the pending query parameters and does not look at the status; both are
// left to the caller. The request's own stop pointer is overwritten with this client's token.
THttpResponse TCouchDBIndy::DirectRequest(THttpRequest request) {
  if (request.sendCredentials) RequirePassword();
  request.stop = &stop_;
  return httpServer->Request(request);
}

// The query is cut off first so that a parameter value cannot match: "db/_all_docs?limit=1" is
// tested as "db/_all_docs" and is long, "db/doc?x=/_view/" is not. "_replicate" has no leading
// slash because it can stand at the start of a relative path.
bool TCouchDBIndy::IsLongRequest(const std::string& relPath) {
  const std::string path = relPath.substr(0, relPath.find('?'));
  for (const char* part : {"/_view/", "/_list/", "/_all_docs", "/_bulk_docs", "/_compact", "_replicate"})
    if (path.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace vel
