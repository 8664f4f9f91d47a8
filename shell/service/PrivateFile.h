#pragma once
// Files that only the user may read (they can hold secrets such as the mail
// password): written with mode 0600 through a temporary file beside the
// target that is renamed into place, so a failed write never leaves half a
// file.
#include <string>

namespace vel {

// Creates the folder when needed; raises EGeneralError "Cannot write " +
// path + ": " + reason, leaving the target as it was.
void WritePrivateFile(const std::string& path, const std::string& text);

}  // namespace vel
