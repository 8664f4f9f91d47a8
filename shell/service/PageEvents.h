#pragma once
// What the command service's helpers tell the page: message ids it reacts to
// (the browser host's Broadcast) and errors with a title and a content text
// (the command service's RaiseError). Main thread only.
#include <string>

namespace vel {

class IPageEvents {
 public:
  virtual ~IPageEvents() = default;
  virtual void Broadcast(const std::string& messageId) = 0;
  virtual void RaiseError(const std::string& errorTitle, const std::string& errorContent) = 0;
};

}  // namespace vel
