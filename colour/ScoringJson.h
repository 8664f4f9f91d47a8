#pragma once
// Tolerant reading and number writing for the score sheet: inputs lacking a
// member, or holding the wrong kind of value, read as 0, empty text or null.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "colour/ColorTypes.h"
#include "common/Json.h"
#include "documents/JsonMapping.h"

namespace vel::scoresheet {

// A member of an object; null when the value is no object or lacks it.
inline const TJson& Member(const TJson& object, std::string_view key) {
  static const TJson kNull;
  if (!object.is_object()) return kNull;
  const auto found = object.find(key);
  return found == object.end() ? kNull : *found;
}

inline std::string TextOf(const TJson& value) {
  std::string text;
  jsonmap::ReadValue(value, text);
  return text;
}

template <class I>
I IntegerOf(const TJson& value) {
  I number = 0;
  jsonmap::ReadValue(value, number);
  return number;
}

inline double RealOf(const TJson& value) {
  double number = 0;
  jsonmap::ReadValue(value, number);
  return number;
}

// Element i of an array as a real; 0 when it is missing.
inline double ElementOf(const TJson& array, std::size_t i) {
  return array.is_array() && i < array.size() ? RealOf(array[i]) : 0;
}

// {"L", "a", "b"} in one pass over the members.
inline TLAB LabOf(const TJson& value) {
  TLAB lab;
  if (!value.is_object()) return lab;
  for (const auto& [name, number] : value.get_ref<const TJson::object_t&>()) {
    if (name.size() != 1) continue;
    if (name[0] == 'L') lab.L = RealOf(number);
    else if (name[0] == 'a') lab.a = RealOf(number);
    else if (name[0] == 'b') lab.b = RealOf(number);
  }
  return lab;
}

// A real as the documents write it: whole values without a fraction.
inline TJson Number(double value) {
  TJson out;
  jsonmap::WriteValue(value, out);
  return out;
}

inline TJson NumberArray(const std::vector<double>& values) {
  TJson out = TJson::array();
  for (double value : values) out.push_back(Number(value));
  return out;
}

inline std::string LowerCase(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// An empty object with room for `count` members. A member is a pair with a
// constant name, so an object that outgrows its room copies every member's
// whole value (it cannot move them) to the new place: the score sheet's
// sections and entries are made with room for all their members.
inline TJson ObjectWithRoom(std::size_t count) {
  TJson object = TJson::object();
  object.get_ref<TJson::object_t&>().reserve(count);
  return object;
}

// An array member, or an empty array.
inline TJson ArrayOf(const TJson& value) { return value.is_array() ? value : TJson::array(); }

}  // namespace vel::scoresheet
