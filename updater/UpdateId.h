#pragma once
// The update id names the package's folder, so only plain names are taken.
#include <string>

namespace vel {

// True for 1 to 64 characters from A-Z, a-z, 0-9, "_" and "-".
bool IsValidUpdateId(const std::string& id);

}  // namespace vel
