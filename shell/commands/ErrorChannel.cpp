#include "shell/commands/ErrorChannel.h"

namespace vel {

void TErrorChannel::RaiseError(const std::string& errorTitle, const std::string& errorContent) {
  FLastError["title"] = errorTitle;
  FLastError["content"] = errorContent;
  if (FBroadcast) FBroadcast("error");
}

std::string TErrorChannel::GetLastError() const { return WriteJson(FLastError); }

}  // namespace vel
