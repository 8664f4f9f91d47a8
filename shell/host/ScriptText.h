#pragma once
// Text that goes into a script run in the page enters it only as a string
// literal, so that no id, name or message can end the literal and run as
// code.
#include <string>

namespace vel {

// A double-quoted JavaScript string literal holding the text: JSON escapes,
// every character outside ASCII (U+2028 and U+2029 among them) as \u escape,
// "<" as \u003c. Invalid UTF-8 becomes U+FFFD.
std::string JsStringLiteral(const std::string& text);

}  // namespace vel
