#pragma once
// Log lines that outside text cannot forge: control characters in a message
// (a newline or an escape sequence in a file or job name) are written as
// escapes ("\n", "\r", "\t", "\x1b", ...), so one message stays one line.
#include <memory>
#include <string>
#include <string_view>

#include <spdlog/formatter.h>

namespace vel {

// The text with its control characters (below 0x20, and 0x7f) escaped, and a
// backslash doubled; everything else, UTF-8 included, as it is.
std::string EscapeLogText(std::string_view text);

// spdlog's pattern formatter over the escaped message.
std::unique_ptr<spdlog::formatter> MakeEscapingLogFormatter(const std::string& pattern = "%+");

// Makes every logger (those there are and those made later) escape its messages.
void EscapeLogMessages();

}  // namespace vel
