#pragma once
// Finding the files of our own helper programs under tools/ (the development
// database launcher, the page renderer's script): under the install prefix,
// or, for a development build, in the source tree it was built from. Nothing
// else is searched (not the program's folder, not the current one), and a
// file that another user could have replaced is refused.
#include <string>
#include <vector>

namespace vel {

// The first file tools/<relative> in those places that passes
// IsTrustedToolFile; empty when there is none (a refused one is logged).
// relative is e.g. "dbserver/dbserver.js".
std::string FindToolFile(const std::string& relative);

// The same search in the given folders (each holding a tools/ folder).
std::string FindToolFileIn(const std::string& relative, const std::vector<std::string>& roots);

// Whether path is a regular file that only its owner and root can change:
// it and every folder above it are owned by root or by this user and not
// writable by group or others (a sticky folder owned by root, such as /tmp,
// lets nobody replace what is ours inside it and is accepted). Links are
// followed and the folders of their targets checked. On false, why says why.
bool IsTrustedToolFile(const std::string& path, std::string* why = nullptr);

}  // namespace vel
