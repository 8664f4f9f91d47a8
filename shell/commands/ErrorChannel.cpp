/*
 * Keeps the latest failure as one JSON object, which both ways of raising fill through the
 * three-argument form.
 */
#include "shell/commands/ErrorChannel.h"

namespace vel {

void TErrorChannel::RaiseError(const std::string& errorTitle, const std::string& errorContent) {
  RaiseError(errorTitle, errorContent, "");
}

void TErrorChannel::RaiseError(const std::string& errorTitle, const std::string& errorContent,
                               const std::string& reason) {
  FLastError = {{"title", errorTitle}, {"content", errorContent}};
  if (!reason.empty()) FLastError["reason"] = reason;
  // Sent last, so a listener reading back during the broadcast gets the new error.
  if (FBroadcast) FBroadcast("error");
}

std::string TErrorChannel::GetLastError() const { return WriteJson(FLastError); }

}  // namespace vel
