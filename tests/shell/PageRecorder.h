#pragma once
// A stand-in for the page: records the message ids and errors it is told.
#include <string>
#include <utility>
#include <vector>

#include "shell/service/PageEvents.h"

namespace vel::test {

class PageRecorder : public IPageEvents {
 public:
  void Broadcast(const std::string& messageId) override { broadcasts.push_back(messageId); }
  void RaiseError(const std::string& errorTitle, const std::string& errorContent) override {
    errors.emplace_back(errorTitle, errorContent);
  }

  int Count(const std::string& messageId) const {
    int n = 0;
    for (const auto& id : broadcasts) n += id == messageId;
    return n;
  }

  std::vector<std::string> broadcasts;
  std::vector<std::pair<std::string, std::string>> errors;
};

}  // namespace vel::test
