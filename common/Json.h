#pragma once
// JSON values of the program (members keep their order) and the one writer of
// JSON text: compact and pure ASCII, so request bodies reach the database
// unchanged. Every character above code 126 is written as \u with four
// lower-case hexadecimal digits (surrogate pairs beyond the basic plane);
// bytes that are not UTF-8 become U+FFFD. A number that is not finite (NaN,
// infinity) has no JSON form: the writer raises EGeneralError naming where it
// stands instead of writing null, which would read back as 0.
#include <nlohmann/json.hpp>
#include <string>

namespace vel {

using TJson = nlohmann::ordered_json;
using ordered_json = nlohmann::ordered_json;

std::string WriteJson(const TJson& value);

// True when a number in the value is not finite; `path` then holds where it
// stands, as a JSON pointer ("/patches/3/delta_e").
bool FindNonFiniteNumber(const TJson& value, std::string& path);
// The error the writer raises for a number that is not finite at `path`.
[[noreturn]] void RaiseNonFiniteNumber(const std::string& path);
// A member name as a JSON pointer token: "~" is "~0", "/" is "~1".
std::string PointerToken(const std::string& key);

}  // namespace vel
