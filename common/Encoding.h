#pragma once
// Text encodings met in files from other programs. Texts inside the program
// are UTF-8.
#include <string>
#include <string_view>

namespace vel {

bool IsValidUtf8(std::string_view bytes);
// Windows-1252 ("ANSI") bytes as UTF-8.
std::string Windows1252ToUtf8(std::string_view bytes);
// UTF-16 (little or big endian, without byte-order mark) as UTF-8; unpaired
// surrogates become U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian);

}  // namespace vel
