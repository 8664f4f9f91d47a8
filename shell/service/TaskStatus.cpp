/*
 * Parses task messages into JSON statuses and reads failure, completion and failure text from
 * them.
 */
#include "shell/service/TaskStatus.h"

#include <spdlog/spdlog.h>

#include "common/JsonMembers.h"

namespace vel {

TJson ParseTaskStatus(const std::string& data) {
  try {
    return TJson::parse(data);
  } catch (const TJson::exception& e) {
    spdlog::error("A task answered text that is no JSON: {}", e.what());
    return {{"status", "Invalid task answer"}, {"error", true}};
  }
}

bool IsTaskError(const TJson& status) {
  // A status that is no object takes end() and counts as no error. Only a Boolean true is a
  // failure: {"error": 1} or {"error": "true"} gives false.
  const auto found = status.is_object() ? status.find("error") : status.end();
  return found != status.end() && found->is_boolean() && found->get<bool>();
}

bool IsTaskDone(const TJson& status) { return jsonmember::Text(status, "status") == "done"; }

std::string TaskFailureText(const TJson& status) {
  const std::string text = jsonmember::Text(status, "status");
  return text.empty() ? WriteJson(status) : text;
}

}  // namespace vel
