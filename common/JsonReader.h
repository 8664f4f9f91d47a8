#pragma once
// The reader of JSON text into the program's JSON value. It gives the same
// value as TJson::parse (members in their order; a repeated member name keeps
// the first place and the last value) and raises the same
// nlohmann::json::parse_error, but it is several times cheaper on large
// documents of many objects: the library's own tree builder adds each member
// to an object whose member list then grows, and every growth copies the
// members already read with their whole subtrees (a member of an ordered
// object cannot be moved). Here the members of an object are gathered first
// and the object is made once, at its end.
#include <string_view>

#include "common/Json.h"

namespace vel {

// Throws nlohmann::json::parse_error for text that is not one JSON value.
TJson ReadJson(std::string_view text);

}  // namespace vel
