#pragma once
// The five references the XML reader knows: &amp; &quot; &apos; &lt; &gt;.
#include <string>
#include <string_view>

namespace vel::qdc {

struct XmlEntity {
  char character;
  std::string_view reference;
};

class XmlEntityTable {
 public:
  // References to characters; anything else (an unknown or unterminated
  // reference included) is copied as written.
  static std::string Decode(std::string_view s);
  // The five characters to their references.
  static std::string Encode(std::string_view s);
};

}  // namespace vel::qdc
