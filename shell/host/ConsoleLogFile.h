#pragma once
// The console log file: logging to it is switched on by creating an empty
// file, never by the program. Each line is appended whole (threads may log at
// the same time) and ends in LF.
#include <string>

namespace vel {

class TConsoleLogFile {
 public:
  // The line for a message: local time as XML Schema date-time with
  // milliseconds and zone offset, ": ", the text, LF.
  static std::string Line(const std::string& messageText);
  // Appends the message's line when the file exists; false when it does not.
  // Throws EGeneralError when the file exists but cannot be written.
  static bool Append(const std::string& path, const std::string& messageText);
};

}  // namespace vel
