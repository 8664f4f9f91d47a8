#pragma once
// Failures of the database client. The six database exceptions carry only the
// message text; callers tell them apart by type (a missing document, an
// existing document or stale revision, an existing database, a stopped
// server). The two HTTP exceptions are what the HTTP client itself raises.
#include <string>

#include "common/Str.h"

namespace vel {

// HTTP status 400: "Bad request: " and the relative path.
class ECouchError_BadRequest : public EGeneralError {
 public:
  using EGeneralError::EGeneralError;
};

// HTTP status 403: the "reason" of the server's error body.
class ECouchError_Forbidden : public EGeneralError {
 public:
  using EGeneralError::EGeneralError;
};

// HTTP status 404: "Resource not found: " and the relative path.
class ECouchError_NotFound : public EGeneralError {
 public:
  using EGeneralError::EGeneralError;
};

// HTTP status 409: "Conflict: ", the relative path and the document id.
class ECouchError_Conflict : public EGeneralError {
 public:
  using EGeneralError::EGeneralError;
};

// HTTP status 412: "Database exists: " and the relative path.
class ECouchError_DbExists : public EGeneralError {
 public:
  using EGeneralError::EGeneralError;
};

// The server cannot be reached: "Database server is stopped. " and the
// connection error's own text.
class ECouchError_ServerOff : public EGeneralError {
 public:
  using EGeneralError::EGeneralError;
};

// An HTTP error status that has no database exception of its own; the message
// is the server's status line, such as "HTTP/1.1 401 Unauthorized".
class EHttpError : public EGeneralError {
 public:
  EHttpError(long statusCode, const std::string& message) : EGeneralError(message), statusCode_(statusCode) {}
  long StatusCode() const { return statusCode_; }

 private:
  long statusCode_;
};

// A failure below HTTP: no connection, a dropped connection, a time limit.
// The message is the transfer library's own text.
class EHttpConnectionError : public EGeneralError {
 public:
  EHttpConnectionError(int code, const std::string& message) : EGeneralError(message), code_(code) {}
  // The transfer library's error code (CURLcode).
  int Code() const { return code_; }
  // True when the peer could not be reached or dropped the connection, as
  // opposed to a local failure or a time limit of a request that was answered
  // too slowly.
  bool IsConnectionLost() const;

 private:
  int code_;
};

}  // namespace vel
