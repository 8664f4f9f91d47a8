/*
 * Writes JSON text and names the place of a number that has no JSON form. WriteJson searches for
 * that place with FindNonFiniteNumber only after the writer has reported a failure, so a
 * successful write needs no second walk.
 */
#include "common/Json.h"

#include <cmath>

#include "common/JsonText.h"
#include "common/Str.h"

namespace vel {

std::string PointerToken(const std::string& key) {
  std::string token;
  for (const char c : key) {
    if (c == '~')
      token += "~0";
    else if (c == '/')
      token += "~1";
    else
      token += c;
  }
  return token;
}

// Stops at the first hit and builds the path from the inside out as the calls return, so `path`
// must start empty. For {"a":[1,NaN]} it grows from "" to "/1" to "/a/1".
bool FindNonFiniteNumber(const TJson& value, std::string& path) {
  switch (value.type()) {
    case TJson::value_t::number_float:
      return !std::isfinite(value.get<double>());
    case TJson::value_t::array:
      for (std::size_t i = 0; i < value.size(); ++i)
        if (FindNonFiniteNumber(value[i], path)) {
          path.insert(0, "/" + std::to_string(i));
          return true;
        }
      return false;
    case TJson::value_t::object:
      for (auto it = value.begin(); it != value.end(); ++it)
        if (FindNonFiniteNumber(it.value(), path)) {
          path.insert(0, "/" + PointerToken(it.key()));
          return true;
        }
      return false;
    default:
      return false;
  }
}

void RaiseNonFiniteNumber(const std::string& path) {
  throw EGeneralError("A number that is not finite cannot be written as JSON (at \"" + path + "\")");
}

std::string WriteJson(const TJson& value) {
  std::string text;
  bool finite = true;
  {
    TTextOut out(text);
    finite = jsontext::AppendValue(value, out);
  }
  if (!finite) {
    std::string path;
    FindNonFiniteNumber(value, path);
    RaiseNonFiniteNumber(path);
  }
  return text;
}

}  // namespace vel
