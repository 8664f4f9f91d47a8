#pragma once
// Splitting and number reading for the colour text parsers.
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

namespace vel::colourtext {

// Every single separator ends an item: two in a row give an empty item, and
// the empty text is one empty item.
std::vector<std::string_view> SplitStrict(std::string_view text, char separator);
// The same items as SplitStrict without a list: the first N go into items,
// and the answer is the number of items, counted up to N + 1 at most (so
// "exactly N" can be told from "more").
template <std::size_t N>
std::size_t SplitInto(std::string_view text, char separator, std::array<std::string_view, N>& items) {
  std::size_t count = 0;
  for (;;) {
    const std::size_t at = text.find(separator);
    if (count == N) return N + 1;
    items[count++] = text.substr(0, at);
    if (at == std::string_view::npos) return count;
    text.remove_prefix(at + 1);
  }
}
// Without leading and trailing blanks and control characters.
std::string_view Trim(std::string_view text);
// A number through the tolerant reader (comma or dot); 0 when unreadable.
double ToNumber(std::string_view item);
// A whole decimal number with an optional sign that fits 32 bits, else
// defaultValue.
int ToInteger(std::string_view item, int defaultValue);

}  // namespace vel::colourtext
