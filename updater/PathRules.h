#pragma once
// Where the updater may read and write: paths are compared after resolving
// symbolic links and "." / ".." parts, so a link cannot lead out of a folder.
#include <string>
#include <vector>

namespace vel {

// The absolute path with links of its existing part resolved and without "."
// and ".." parts; empty for a relative or empty path.
std::string ResolvePath(const std::string& path);

// True when path is folder itself or lies below it (both resolved).
bool IsInsideFolder(const std::string& path, const std::string& folder);

// True when path is inside one of the folders.
bool IsInsideAnyFolder(const std::string& path, const std::vector<std::string>& folders);

// The reason a relative name inside the package is refused, empty when it is
// acceptable: empty, absolute, a drive letter, a backslash, "..", an empty or
// "." part, a control character.
std::string PackageNameFault(const std::string& name);

}  // namespace vel
