#pragma once
// The page's last error: a title and a content text, announced by the
// message id "error"; the page reads it back with GetLastError. A new error
// overwrites the last one; it is never cleared. Main thread only.
#include <functional>
#include <string>

#include "common/Json.h"

namespace vel {

class TErrorChannel {
 public:
  using TBroadcast = std::function<void(const std::string& messageId)>;
  explicit TErrorChannel(TBroadcast broadcast) : FBroadcast(std::move(broadcast)) {}

  void RaiseError(const std::string& errorTitle, const std::string& errorContent);
  // The last error as compact JSON text, "{}" before the first.
  std::string GetLastError() const;

 private:
  TBroadcast FBroadcast;
  TJson FLastError = TJson::object();
};

}  // namespace vel
