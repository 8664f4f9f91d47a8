/*
 * Cuts text into items and reads numbers from them without throwing on bad input: unreadable items
 * give 0 or the caller's default. The items are views, so the text must outlive them.
 */
#include "colour/TextItems.h"

#include <charconv>
#include <string>

#include "common/FastNumber.h"
#include "common/Str.h"

namespace vel::colourtext {

std::vector<std::string_view> SplitStrict(std::string_view text, char separator) {
  std::vector<std::string_view> items;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      items.push_back(text.substr(start));
      return items;
    }
    // "a,,b" gives "a", "" and "b", and "a," ends with an empty item.
    items.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

double ToNumber(std::string_view item) {
  // Scan files are full of plain decimals; only the rest needs the copy that
  // the tolerant reader takes.
  double value;
  if (ReadPlainDecimal(item, value)) return value;
  return TStr(std::string(item)).ToDoubleSafe(0);
}

int ToInteger(std::string_view item, int defaultValue) {
  // std::from_chars accepts a minus but no plus, so the plus is removed first; without the second
  // test "+-5" would read as -5.
  if (!item.empty() && item.front() == '+') {
    item.remove_prefix(1);
    if (!item.empty() && item.front() == '-') return defaultValue;
  }
  int value = 0;
  auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
  // Comparing end rejects trailing characters, as in "12a".
  if (item.empty() || ec != std::errc() || end != item.data() + item.size()) return defaultValue;
  return value;
}

}  // namespace vel::colourtext
