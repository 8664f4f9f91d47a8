#pragma once
// Small text helpers shared by the document records and their importers.
#include <string>
#include <string_view>

namespace vel::doctext {

// ASCII letters in lower case; other bytes unchanged.
std::string Lower(std::string_view text);
// The text without leading and trailing blanks, tabs and line ends.
std::string_view Trim(std::string_view text);
// The text read as a whole decimal number (optional sign, nothing else);
// false when it is not one or does not fit.
bool ParseInt(std::string_view text, int& out);

}  // namespace vel::doctext
