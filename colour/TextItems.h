#pragma once
// Splitting and number reading for the colour text parsers.
#include <string_view>
#include <vector>

namespace vel::colourtext {

// Every single separator ends an item: two in a row give an empty item, and
// the empty text is one empty item.
std::vector<std::string_view> SplitStrict(std::string_view text, char separator);
// Without leading and trailing blanks and control characters.
std::string_view Trim(std::string_view text);
// A number through the tolerant reader (comma or dot); 0 when unreadable.
double ToNumber(std::string_view item);
// A whole decimal number with an optional sign that fits 32 bits, else
// defaultValue.
int ToInteger(std::string_view item, int defaultValue);

}  // namespace vel::colourtext
