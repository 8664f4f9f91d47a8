/*
 * Turns the one value a TTaskValue holds into text, an integer, a Boolean or a real. AsInt64,
 * AsBoolean and AsDouble try the alternatives that need no parsing first, then the empty value,
 * then text, and throw ETaskValueError when none fits. AsString has an answer for each kind and
 * does not throw that error itself.
 */
#include "tasks/TaskValue.h"

#include <algorithm>
#include <charconv>
#include <cctype>

namespace vel {

namespace {

// Succeeds only if the whole text is one number in range: "12a" stops before the "a", so end
// differs from last. from_chars accepts a minus but no plus, hence the skip: "+7" gives 7.
bool ParseInt64(const std::string& text, std::int64_t& out) {
  const char* first = text.data();
  const char* last = text.data() + text.size();
  if (first != last && *first == '+') ++first;
  auto [end, ec] = std::from_chars(first, last, out);
  return ec == std::errc() && end == last && first != last;
}

std::string Lower(std::string text) {
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 127 may be as plain char.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

}  // namespace

std::string TTaskValue::AsString() const {
  if (auto* s = std::get_if<std::string>(&FValue)) return *s;
  if (auto* i = std::get_if<std::int64_t>(&FValue)) return std::to_string(*i);
  if (auto* b = std::get_if<bool>(&FValue)) return *b ? "True" : "False";
  if (auto* d = std::get_if<double>(&FValue)) return FloatToDotString(*d, 0);
  return "";
}

std::int64_t TTaskValue::AsInt64() const {
  if (auto* i = std::get_if<std::int64_t>(&FValue)) return *i;
  if (auto* b = std::get_if<bool>(&FValue)) return *b ? 1 : 0;
  if (IsEmpty()) return 0;
  if (auto* s = std::get_if<std::string>(&FValue)) {
    std::int64_t value = 0;
    if (ParseInt64(*s, value)) return value;
  }
  // A real ends here too, even 2.0: it is never cut to an integer.
  throw ETaskValueError("TOmniValue cannot be converted to int64");
}

bool TTaskValue::AsBoolean() const {
  if (auto* b = std::get_if<bool>(&FValue)) return *b;
  if (auto* i = std::get_if<std::int64_t>(&FValue)) return *i != 0;
  if (IsEmpty()) return false;
  if (auto* s = std::get_if<std::string>(&FValue)) {
    const std::string lower = Lower(*s);
    if (lower == "true") return true;
    if (lower == "false") return false;
    std::int64_t value = 0;
    // Text "2" is true and "0" false; "yes" is no number and throws.
    if (ParseInt64(*s, value)) return value != 0;
  }
  throw ETaskValueError("TOmniValue cannot be converted to boolean");
}

double TTaskValue::AsDouble() const {
  if (auto* d = std::get_if<double>(&FValue)) return *d;
  if (auto* i = std::get_if<std::int64_t>(&FValue)) return static_cast<double>(*i);
  if (IsEmpty()) return 0;
  if (auto* s = std::get_if<std::string>(&FValue)) {
    double value = 0;
    if (ParseDotNumber(*s, value)) return value;
  }
  // A Boolean is not taken as 1 or 0 here, unlike in AsInt64.
  throw ETaskValueError("TOmniValue cannot be converted to double");
}

}  // namespace vel
