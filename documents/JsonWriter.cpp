#include "documents/JsonWriter.h"

namespace vel {

std::string WriteJson(const ordered_json& value) {
  std::string text = value.dump(-1, ' ', true, ordered_json::error_handler_t::replace);
  // The library leaves DEL (127) as it is; it can only stand inside strings.
  if (text.find('\x7f') == std::string::npos) return text;
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (const char c : text) {
    if (c == '\x7f') {
      escaped += "\\u007f";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

}  // namespace vel
