/*
 * Converts the five XML references to characters in one pass over the text; the way back is left
 * to XmlEscape.
 */
#include "convert/XmlEntities.h"

#include "convert/Text.h"

namespace vel::qdc {

namespace {
constexpr XmlEntity kEntities[] = {
    {'&', "&amp;"}, {'"', "&quot;"}, {'\'', "&apos;"}, {'<', "&lt;"}, {'>', "&gt;"}};
}

std::string XmlEntityTable::Decode(std::string_view s) {
  if (s.find('&') == std::string_view::npos) return std::string(s);
  std::string r;
  r.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    bool matched = false;
    if (s[i] == '&') {
      for (const auto& e : kEntities) {
        if (s.substr(i, e.reference.size()) == e.reference) {
          r += e.character;
          // Moves past the whole reference, and the character written is not looked at again:
          // "&amp;lt;" gives "&lt;", not "<".
          i += e.reference.size();
          matched = true;
          break;
        }
      }
    }
    if (!matched) r += s[i++];
  }
  return r;
}

std::string XmlEntityTable::Encode(std::string_view s) { return XmlEscape(s); }

}  // namespace vel::qdc
