/*
 * Turns text into a script literal by way of JSON's escaping.
 */
#include "shell/host/ScriptText.h"

#include <nlohmann/json.hpp>

namespace vel {

std::string JsStringLiteral(const std::string& text) {
  const std::string json =
      nlohmann::json(text).dump(-1, ' ', /*ensure_ascii=*/true, nlohmann::json::error_handler_t::replace);
  std::string literal;
  literal.reserve(json.size());
  for (const char c : json) {
    // Keeps "</script>" in the text from closing a surrounding script element.
    if (c == '<')
      literal += "\\u003c";
    else
      literal += c;
  }
  return literal;
}

}  // namespace vel
