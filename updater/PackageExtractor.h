#pragma once
// Unpacking an update package into a fresh staging folder. Every entry is
// checked before the first byte is written: only regular files and folders
// with plain relative names, within limits on count, size and compression
// ratio. Nothing is ever written outside the staging folder.
#include <cstdint>
#include <string>
#include <vector>

namespace vel {

struct TExtractLimits {
  std::size_t maxEntries = 10000;
  std::uint64_t maxTotalBytes = std::uint64_t(2) << 30;  // unpacked, all entries together
  // An entry may unpack to at most this many times its packed size, once it
  // is larger than ratioFloor bytes (small files compress well legitimately).
  double maxRatio = 200;
  std::uint64_t ratioFloor = 1 << 20;
};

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
