#pragma once
// The page's last error: a title and a content text, and, when the failure
// said why, its reason, announced by the message id "error"; the page reads
// it back with GetLastError. A new error overwrites the last one (its reason
// too); it is never cleared. Main thread only.
#include <functional>
#include <string>

#include "common/Json.h"

namespace vel {

class TErrorChannel {
 public:
  using TBroadcast = std::function<void(const std::string& messageId)>;
  explicit TErrorChannel(TBroadcast broadcast) : FBroadcast(std::move(broadcast)) {}

  void RaiseError(const std::string& errorTitle, const std::string& errorContent);
  // With the failure's own message as "reason" (left out when empty).
  void RaiseError(const std::string& errorTitle, const std::string& errorContent, const std::string& reason);
  // The last error as compact JSON text, "{}" before the first:
  // {"title", "content"[, "reason"]}.
  std::string GetLastError() const;

 private:
  TBroadcast FBroadcast;
  TJson FLastError = TJson::object();
};

}  // namespace vel
