/*
 * Joins the caller's text with the strerror text of an error code.
 */
#include "common/SystemError.h"

#include <cerrno>
#include <cstring>

namespace vel {

std::string ESystemError::MessageFor(const std::string& AMsg, int errorCode) {
  const std::string systemText = std::strerror(errorCode);
  if (AMsg.empty()) return systemText;
  return AMsg + "\r\nSystem giving message: " + systemText;
}

// Reads errno at construction, so no call that may change it should come in between.
ESystemError::ESystemError(const std::string& AMsg) : ESystemError(AMsg, errno) {}

ESystemError::ESystemError(const std::string& AMsg, int errorCode)
    : EGeneralError(MessageFor(AMsg, errorCode)) {}

}  // namespace vel
