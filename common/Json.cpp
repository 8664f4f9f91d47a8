#include "common/Json.h"

namespace vel {

std::string WriteJson(const TJson& value) {
  std::string text = value.dump(-1, ' ', true, TJson::error_handler_t::replace);
  // The library leaves DEL (127) as it is; it can only stand inside strings.
  if (text.find('\x7f') == std::string::npos) return text;
  std::string escaped;
  escaped.reserve(text.size() + 8);
  for (const char c : text) {
    if (c == '\x7f')
      escaped += "\\u007f";
    else
      escaped += c;
  }
  return escaped;
}

}  // namespace vel
