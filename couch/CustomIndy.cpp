/*
 * Performs one HTTP transfer at a time on a reused libcurl handle and collects status line,
 * headers and body into a response. Request resets the handle, sets its options afresh and runs
 * the transfer, during which libcurl calls the collector functions with pointers to objects on
 * Request's stack. Failures of the transfer are thrown with their libcurl code, while an HTTP
 * error status is returned like any other answer. Callers that want an exception for such a status
 * pass the response to CheckStatus.
 */
#include "couch/CustomIndy.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <mutex>
#include <strings.h>

#include "common/RequestCancel.h"
#include "common/RequestLimits.h"
#include "couch/CouchErrors.h"

namespace vel {

namespace {

// libcurl's global set-up has to run before the first handle is created. call_once makes threads
// that construct clients at the same time wait until it is done.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where the answer's body goes.
struct TBodySink {
  // Borrowed from the client, to ask for the announced length while the transfer is running.
  CURL* curl;
  std::string* body;
};

// The most room made for a body in advance on the server's word; a larger
// body still arrives, only growing as it comes.
constexpr curl_off_t kMaxBodyReserve = curl_off_t{256} << 20;

// The data is not null-terminated, so its length is size * count. Returning any other number would
// make libcurl abort the transfer with a write error.
size_t CollectBody(char* data, size_t size, size_t count, void* userData) {
  auto* sink = static_cast<TBodySink*>(userData);
  if (sink->body->empty()) {
    // The first piece: room for the whole body when the server gave its
    // length, so a large body is not copied again each time it outgrows its
    // buffer.
    curl_off_t length = -1;
    // The length is -1 when the server did not announce one, as with a chunked answer. The limit
    // is 256 << 20 = 268,435,456 bytes; above it nothing is reserved and the string grows by
    // itself.
    if (curl_easy_getinfo(sink->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0 &&
        length <= kMaxBodyReserve)
      sink->body->reserve(static_cast<size_t>(length));
  }
  sink->body->append(data, size * count);
  return size * count;
}

// Header lines arrive with their line end: " text/plain\r\n" becomes "text/plain". A string of
// blanks becomes empty.
std::string Trim(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
  size_t start = s.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : s.substr(start);
}

// libcurl calls this once for each complete header line, including the status line and the blank
// line that ends the block; the latter has no colon and is skipped.
size_t CollectHeader(char* data, size_t size, size_t count, void* userData) {
  auto* response = static_cast<THttpResponse*>(userData);
  std::string line(data, size * count);
  if (line.rfind("HTTP/", 0) == 0) {
    // A new answer (after a redirect or a 100 Continue) replaces the last one.
    response->statusLine = Trim(line);
    response->headers.clear();
  } else if (auto colon = line.find(':'); colon != std::string::npos) {
    // Split at the first colon only, so a value such as "12:30" stays whole. Repeated headers are
    // kept in order of arrival.
    response->headers.emplace_back(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
  }
  return size * count;
}

}  // namespace

// Decides what SendRequest reports as a stopped server. A time limit and a cancelled transfer
// count as lost too, so both lead there to a new client and ECouchError_ServerOff.
bool EHttpConnectionError::IsConnectionLost() const {
  switch (code_) {
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_PARTIAL_FILE:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_ABORTED_BY_CALLBACK:
      return true;
    default:
      return false;
  }
}

// Searches from the back so that the last of several headers with the same name wins. An absent
// header and an empty one look alike to the caller.
std::string THttpResponse::Header(const std::string& name) const {
  for (auto it = headers.rbegin(); it != headers.rend(); ++it)
    if (strcasecmp(it->first.c_str(), name.c_str()) == 0) return it->second;
  return {};
}

// GlobalInit must come before curl_easy_init. If no handle is created the constructor throws, and
// the destructor does not run for the unfinished object.
TCustomIndy::TCustomIndy(std::string user, std::string password)
    : curl_(nullptr), user_(std::move(user)), password_(std::move(password)) {
  GlobalInit();
  curl_ = curl_easy_init();
  if (!curl_) throw EGeneralError("Cannot create the HTTP client");
}

// Also closes the connections that the handle kept open.
TCustomIndy::~TCustomIndy() { curl_easy_cleanup(static_cast<CURL*>(curl_)); }

THttpResponse TCustomIndy::Request(const THttpRequest& request) {
  CURL* c = static_cast<CURL*>(curl_);
  // Checked before any set-up, so a request that is already cancelled opens no connection. The
  // code is the one a cancellation during the transfer gives, so callers handle both alike.
  if (TRequestCancel::ShouldStop(request.stop))
    throw EHttpConnectionError(CURLE_ABORTED_BY_CALLBACK, "The request was cancelled");
  curl_easy_reset(c);  // options of the last request go; open connections stay
  THttpResponse response;
  // The error buffer, the response and the sink below are handed to libcurl as pointers and must
  // stay in place until curl_easy_perform returns.
  char errorText[CURL_ERROR_SIZE] = {0};

  curl_slist* headers = nullptr;
  if (!request.contentType.empty())
    headers = curl_slist_append(headers, ("Content-Type: " + request.contentType).c_str());
  headers = curl_slist_append(headers, "Expect:");  // no 100-continue round trip
  for (const auto& h : request.headers) headers = curl_slist_append(headers, h.c_str());

  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // Limits both the first URL and redirect targets to HTTP, so a redirect cannot lead to another
  // scheme such as file.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_UNRESTRICTED_AUTH, 0L);
  // Keeps libcurl from using signals for its time limits, which would affect the whole process
  // when several threads have clients.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  // A positive limit of the request wins over the settings; longRequest matters only without one.
  // The limit covers the whole transfer, connecting included.
  const long timeLimitMs = request.timeoutMs > 0
                               ? request.timeoutMs
                               : static_cast<long>(TRequestLimits::For(request.longRequest).count());
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeLimitMs);
  // Polled about once a second also while nothing arrives.
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, TRequestCancel::CurlProgress);
  // The token is passed as an untyped pointer and may be null when the request has none. The cast
  // is there because libcurl takes a non-const pointer.
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, const_cast<void*>(static_cast<const void*>(request.stop)));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, CollectBody);
  TBodySink sink{c, &response.body};
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, CollectHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &response);
  if (request.sendCredentials && !user_.empty()) {
    // Basic authentication with the first request, without waiting for a
    // challenge.
    curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC));
    curl_easy_setopt(c, CURLOPT_USERNAME, user_.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, password_.c_str());
  }

  // NOBODY makes libcurl send HEAD and not wait for a body, even if the answer announces a length.
  if (request.method == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else if (request.method == "GET" && !request.hasBody) {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else {
    if (request.hasBody || request.method == "POST") {
      // The size is given explicitly because the body may contain null bytes. A POST without a
      // body sends length 0. libcurl does not copy the data, so request.body must outlive the
      // transfer.
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    }
    // Replaces only the verb: a PUT with a body goes out as a POST renamed to PUT, while a COPY or
    // DELETE without one is a renamed GET.
    if (request.method != "POST") curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  const CURLcode rc = curl_easy_perform(c);
  // The list must exist during the transfer and is freed before the error check, so the throw
  // below does not leak it.
  curl_slist_free_all(headers);
  if (rc != CURLE_OK) {
    std::string text = errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(rc));
    // A time-out gets its own text only if no status line has arrived; otherwise the server did
    // answer and libcurl's text stays. The limit is rounded up to whole seconds: 2500 ms gives
    // (2500 + 999) / 1000 = 3.
    if (rc == CURLE_ABORTED_BY_CALLBACK)
      text = "The request was cancelled";
    else if (rc == CURLE_OPERATION_TIMEDOUT && response.statusLine.empty())
      text = fmt::format("No answer within {} s ({})", (timeLimitMs + 999) / 1000, text);
    throw EHttpConnectionError(rc, text);
  }
  // After redirects this is the status of the last answer, matching the status line and headers
  // kept by CollectHeader.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
  return response;
}

void TCustomIndy::CheckStatus(const THttpResponse& response) {
  if (response.status < 400) return;
  // The fallback keeps the message from being empty, for example "HTTP error 502".
  throw EHttpError(response.status, response.statusLine.empty()
                                        ? fmt::format("HTTP error {}", response.status)
                                        : response.statusLine);
}

}  // namespace vel
