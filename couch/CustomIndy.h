#pragma once
// The HTTP client of the database client: one libcurl easy handle, so the
// connection to the server is kept alive between requests. Any method name can
// be sent (COPY). Not shared between threads.
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace vel {

struct THttpResponse {
  long status = 0;
  std::string statusLine;  // "HTTP/1.1 200 OK"
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of the last header of that name (any case); empty when absent.
  std::string Header(const std::string& name) const;
};

struct THttpRequest {
  std::string method = "GET";
  std::string url;
  std::string body;
  bool hasBody = false;
  std::string contentType;
  std::vector<std::string> headers;  // "Name: value"
  long timeoutMs = 0;                // the whole transfer; 0: the settings' limit (TRequestLimits)
  bool longRequest = false;          // a view, list or bulk request: the longer limit
  const std::stop_token* stop = nullptr;  // ends the transfer when signalled; not owned
  bool sendCredentials = true;
};

class TCustomIndy {
 public:
  TCustomIndy(std::string user, std::string password);
  ~TCustomIndy();
  TCustomIndy(const TCustomIndy&) = delete;
  TCustomIndy& operator=(const TCustomIndy&) = delete;

  // Sends the request and reads the whole answer, following redirects (the
  // credentials go only to the host and port of the request's own URL).
  // Throws EHttpConnectionError when no answer arrived in time or the
  // transfer was cancelled (TRequestCancel, the request's stop token); any
  // HTTP status is returned.
  THttpResponse Request(const THttpRequest& request);

  // Throws EHttpError for a status of 400 or more.
  static void CheckStatus(const THttpResponse& response);

  // Time allowed to open a connection.
  static constexpr long kConnectTimeoutMs = 5000;

 private:
  void* curl_;  // CURL*
  std::string user_, password_;
};

}  // namespace vel
