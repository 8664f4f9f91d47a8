#pragma once
// Some scripts of the job and report design documents arrive with later
// work (the job shows, lists and libraries, the report design). Tests of a
// builder skip while one of those is missing and run by themselves once it
// is there; any other missing resource is a fault and fails the test.
#include <optional>
#include <string>
#include <string_view>

#include "common/Str.h"

namespace vel::test {

// Runs the builder; the id of the missing resource when it failed for one
// that is still to come, nothing when it succeeded. Other failures escape.
template <class Builder>
std::optional<std::string> MissingLaterResource(Builder build) {
  try {
    build();
    return std::nullopt;
  } catch (const EGeneralError& e) {
    const std::string_view message = e.what();
    constexpr std::string_view prefix = "Resource ", suffix = " not found";
    if (!message.starts_with(prefix) || !message.ends_with(suffix)) throw;
    const std::string id(message.substr(prefix.size(), message.size() - prefix.size() - suffix.size()));
    for (std::string_view later : {"JOB_SHOW_", "JOB_LIST_", "JOB_LIB_", "REPORT_"}) {
      if (id.starts_with(later)) return id;
    }
    throw;
  }
}

}  // namespace vel::test
