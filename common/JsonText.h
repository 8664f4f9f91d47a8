#pragma once
// The pieces of the program's JSON text: numbers, texts and whole values,
// byte for byte as the JSON library writes them compact and pure ASCII (see
// Json.h). The tree writer (WriteJson) and the record writer
// (documents/JsonMapping.h) are both built from these.
#include <charconv>
#include <cstdint>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/TextOut.h"

namespace vel::jsontext {

// A finite real as the library writes it: the shortest digits that read
// back as the same real ("0.1", "1e-07", "1.7976931348623157e+308"), a whole
// real with ".0" ("5.0", "-0.0").
void AppendReal(double value, TTextOut& out);

template <class I>
void AppendInteger(I value, TTextOut& out) {
  char* to = out.Room(24);
  if (static_cast<std::uint64_t>(value) < 10) {  // most often 0 or a small count
    *to = static_cast<char>('0' + value);
    out.Advance(to + 1);
    return;
  }
  out.Advance(std::to_chars(to, to + 24, value).ptr);
}

// A text in quotes. Quote, backslash and control characters are escaped,
// every character above code 126 is written as \u with four lower-case
// hexadecimal digits (surrogate pairs beyond the basic plane), and bytes
// that are not UTF-8 become U+FFFD.
void AppendString(std::string_view text, TTextOut& out);

// A whole JSON value; false, with part of it written, when it holds a
// number that is not finite.
bool AppendValue(const nlohmann::ordered_json& value, TTextOut& out);

}  // namespace vel::jsontext
