/*
 * Converts single values between JSON and C++ for the field tables, along two writing paths that
 * must agree: WriteValue builds a JSON value and AppendText writes the text directly. Reading
 * never rejects a value of the wrong kind but turns it into something the member can hold. Writing
 * text is stricter: a number that is not finite throws, and the path to it is put together while
 * the exception travels outwards.
 */
#include "documents/JsonMapping.h"

#include <cmath>
#include <limits>

#include "common/Json.h"
#include "common/JsonText.h"
#include "common/Str.h"

namespace vel::jsonmap {

namespace {

// A number member as a real; text is read tolerantly, anything else is 0.
double AsReal(const ordered_json& j) {
  switch (j.type()) {
    case ordered_json::value_t::number_integer:
      return static_cast<double>(j.get<std::int64_t>());
    case ordered_json::value_t::number_unsigned:
      return static_cast<double>(j.get<std::uint64_t>());
    case ordered_json::value_t::number_float:
      return j.get<double>();
    case ordered_json::value_t::string:
      return TStr(j.get_ref<const std::string&>()).ToDoubleSafe(0);
    // true in a number field reads as 1, unlike null, arrays and objects, which give 0.
    case ordered_json::value_t::boolean:
      return j.get<bool>() ? 1 : 0;
    default:
      return 0;
  }
}

// Whole numbers keep their exact value; reals are cut towards zero and held
// inside the range of the field.
template <class I>
I AsInteger(const ordered_json& j) {
  constexpr auto lo = std::numeric_limits<I>::min();
  constexpr auto hi = std::numeric_limits<I>::max();
  if (j.is_number_integer()) {
    const std::int64_t v = j.get<std::int64_t>();
    return static_cast<I>(std::clamp<std::int64_t>(v, lo, hi));
  }
  if (j.is_number_unsigned()) {
    const std::uint64_t v = j.get<std::uint64_t>();
    return v > static_cast<std::uint64_t>(hi) ? hi : static_cast<I>(v);
  }
  // Text and reals arrive here: 12.7 gives 12 and -12.7 gives -12.
  const double v = std::trunc(AsReal(j));
  if (std::isnan(v)) return 0;
  if (v <= static_cast<double>(lo)) return lo;
  // The test includes equality because the largest 64-bit integer rounds up to 2^63 as a double,
  // and casting that back would overflow.
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<I>(v);
}

}  // namespace

void ReadValue(const ordered_json& j, std::string& out) {
  if (j.is_string()) {
    out = j.get_ref<const std::string&>();
  } else if (j.is_number() || j.is_boolean()) {
    // The JSON text is kept, so 5 reads as "5" and true as "true".
    out = j.dump();
  } else {
    out.clear();
  }
}

void ReadValue(const ordered_json& j, bool& out) {
  if (j.is_boolean()) {
    out = j.get<bool>();
  } else {
    // Text is false here, even "1" or "true".
    out = j.is_number() && AsReal(j) != 0;
  }
}

void ReadValue(const ordered_json& j, std::int32_t& out) { out = AsInteger<std::int32_t>(j); }
void ReadValue(const ordered_json& j, std::int64_t& out) { out = AsInteger<std::int64_t>(j); }
void ReadValue(const ordered_json& j, double& out) { out = AsReal(j); }

void WriteValue(double v, ordered_json& out) {
  constexpr double kExactLimit = 9007199254740992.0;  // 2^53: every whole real below is exact
  if (std::trunc(v) == v && std::fabs(v) < kExactLimit) {
    out = static_cast<std::int64_t>(v);
  } else {
    out = v;
  }
}

void AppendText(const std::string& v, TTextOut& out) { jsontext::AppendString(v, out); }
void AppendText(std::int32_t v, TTextOut& out) { jsontext::AppendInteger(v, out); }
void AppendText(std::int64_t v, TTextOut& out) { jsontext::AppendInteger(v, out); }

void AppendText(double v, TTextOut& out) {
  // As WriteValue stores it: whole reals as integers, others as reals.
  constexpr double kExactLimit = 9007199254740992.0;
  // The range is tested before the cast, which is undefined for a value that does not fit. NaN and
  // infinities fail this test and reach the check below.
  if (std::fabs(v) < kExactLimit) {
    const auto whole = static_cast<std::int64_t>(v);
    if (static_cast<double>(whole) == v) return jsontext::AppendInteger(whole, out);
  }
  if (!std::isfinite(v)) throw TNonFiniteNumber{};
  jsontext::AppendReal(v, out);
}

void AppendText(const ordered_json& v, TTextOut& out) {
  if (!jsontext::AppendValue(v, out)) {
    std::string path;
    FindNonFiniteNumber(v, path);
    throw TNonFiniteNumber{path};
  }
}

void AddPathToken(TNonFiniteNumber& error, const std::string& token) {
  // Outer levels catch the error later, so each puts its name in front: "/x" becomes "/2/x" in a
  // list and then "/list/2/x".
  error.path.insert(0, "/" + PointerToken(token));
}

}  // namespace vel::jsonmap
