#pragma once
// Lenient reads of one member of a JSON object, for documents written by
// other program versions or by hand: a missing member or one of another kind
// gives the fallback instead of an error.
#include <string>

#include "common/Json.h"
#include "common/Str.h"

namespace vel::jsonmember {

// A number member, or a number written as text with a dot; `fallback` otherwise.
inline double Number(const TJson& object, const char* name, double fallback) {
  if (!object.is_object()) return fallback;
  const auto it = object.find(name);
  if (it == object.end()) return fallback;
  if (it->is_number()) return it->get<double>();
  double parsed = 0;
  if (it->is_string() && ParseDotNumber(it->get<std::string>(), parsed)) return parsed;
  return fallback;
}

// A text member; "" otherwise.
inline std::string Text(const TJson& object, const char* name) {
  if (!object.is_object()) return "";
  const auto it = object.find(name);
  return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}

}  // namespace vel::jsonmember
