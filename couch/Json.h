#pragma once
// The JSON value of the database client: members keep their order.
#include <nlohmann/json.hpp>
#include <string>

namespace vel {

using TJson = nlohmann::ordered_json;

// JSON text as the system writes it: compact, every character above code 126
// escaped as "\u" with four lower-case hexadecimal digits (pure ASCII).
inline std::string WriteJson(const TJson& value) {
  return value.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace vel
