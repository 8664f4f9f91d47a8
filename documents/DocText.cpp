/*
 * Text helpers that work on plain bytes and do not depend on the locale.
 */
#include "documents/DocText.h"

#include <charconv>

namespace vel::doctext {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::string_view Trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  const auto first = text.find_first_not_of(kBlanks);
  // Text of blanks only gives an empty view. Otherwise the result points into the caller's text
  // and must not outlive it.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

// Writes to out only on success, so a caller's earlier value survives a failure.
bool ParseInt(std::string_view text, int& out) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    // from_chars accepts a minus but no plus, so the plus is removed by hand. Without this test
    // "+-5" would be read as -5.
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Stopping early means trailing characters: "12a" ends at the "a" and fails. A number too large
  // for int sets ec.
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

}  // namespace vel::doctext
