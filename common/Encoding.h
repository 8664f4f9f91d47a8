#pragma once
// Text encodings met in files from other programs. Texts inside the program
// are UTF-8.
#include <cstddef>
#include <string>
#include <string_view>

namespace vel {

bool IsValidUtf8(std::string_view bytes);
// The code point of the UTF-8 sequence at `pos`, which is advanced past it. A
// byte that starts no valid sequence (overlong forms and surrogates
// included) is returned as itself, one byte consumed, with `valid` false.
char32_t DecodeUtf8At(std::string_view bytes, std::size_t& pos, bool& valid);
// Appends the UTF-8 bytes of one code point.
void AppendUtf8(std::string& out, char32_t codePoint);
// Windows-1252 ("ANSI") bytes as UTF-8.
std::string Windows1252ToUtf8(std::string_view bytes);
// UTF-16 (little or big endian, without byte-order mark) as UTF-8; unpaired
// surrogates become U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);

}  // namespace vel
