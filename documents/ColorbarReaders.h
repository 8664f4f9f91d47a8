#pragma once
// The readers of colour-bar files from other programs, one per file kind.
// Each reads the whole file text and raises EGeneralError naming the file
// kind and the line or element of the first fault; nothing half-read is
// returned.
#include <string>
#include <string_view>
#include <vector>

#include "documents/ColorbarDoc.h"

namespace vel::colorbarimport {

TColorbarDoc ReadJson(std::string_view text, const std::string& filePath);
TColorbarDoc ReadCbf(std::string_view text, const std::string& filePath);
TColorbarDoc ReadXml(std::string_view text, const std::string& filePath);
TColorbarDoc ReadStp(std::string_view text, const std::string& filePath);

// Shared by the readers.
constexpr int kMaxInks = 16;  // K, C, M, Y and the spots S1..S12
[[noreturn]] void Fail(std::string_view kind, const std::string& filePath, std::string_view where,
                       std::string_view reason);
// "Black", "Cyan", "Magenta", "Yellow" for 0..3, "S1", "S2", ... for spots.
std::string InkName(int inkIndex);
// The text without a leading byte-order mark, split into lines (CR LF or LF).
std::vector<std::string_view> SplitLines(std::string_view text);
// A whole number read the tolerant way (a real is cut towards zero).
int WholeNumber(std::string_view text);
// Blank-separated whole numbers.
std::vector<int> WholeNumbers(std::string_view text);

}  // namespace vel::colorbarimport
