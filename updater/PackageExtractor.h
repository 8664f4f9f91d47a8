#pragma once
// Unpacking an update package into a fresh staging folder. Every entry is
// checked before the first byte is written: only regular files and folders
// with plain relative names, within limits on count, size and compression
// ratio (common/ZipReader.h). Nothing is ever written outside the staging
// folder.
#include <string>
#include <vector>

#include "common/ZipReader.h"

namespace vel {

using TExtractLimits = TZipLimits;

// The name of the package file; no entry may carry it.
inline constexpr const char* kPackageFileName = "package.zip";

// Creates a new private folder for the unpacked files inside parent.
// Throws EGeneralError.
std::string MakeStagingFolder(const std::string& parent);

// Unpacks the archive into staging (which must exist and be empty) and
// returns the files' relative names. Throws EGeneralError naming the refused
// entry; then nothing has been written.
std::vector<std::string> ExtractPackage(const std::string& zipPath, const std::string& staging,
                                        const TExtractLimits& limits = {});

}  // namespace vel
