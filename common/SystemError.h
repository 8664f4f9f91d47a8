#pragma once
// A failure of an operating-system call, carrying the system's own text for
// the error code.
#include <string>

#include "common/Str.h"

namespace vel {

class ESystemError : public EGeneralError {
 public:
  // Message: AMsg, CR LF, "System giving message: " and the text of the
  // current errno; the system's text alone when AMsg is empty.
  explicit ESystemError(const std::string& AMsg);
  // The same for a known error code.
  ESystemError(const std::string& AMsg, int errorCode);

  static std::string MessageFor(const std::string& AMsg, int errorCode);
};

}  // namespace vel
