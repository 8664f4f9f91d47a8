#pragma once
// Finding the files of our own helper programs under tools/ (the development
// database launcher, the page renderer's script): beside the program or in a
// folder above it (a build tree), under the install prefix, or in the source
// tree the program was built from.
#include <string>

namespace vel {

// The first existing regular file tools/<relative> in those places; empty
// when there is none. relative is e.g. "dbserver/dbserver.js".
std::string FindToolFile(const std::string& relative);

}  // namespace vel
