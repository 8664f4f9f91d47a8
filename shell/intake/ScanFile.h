#pragma once
// One scan file as the intake sees it: which file it is (device, inode, size,
// modification time), and its safe move out of a source folder.
#include <cstdint>
#include <optional>
#include <string>

#include "common/DateTime.h"

namespace vel {

struct TScanFileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = 0;
  std::int64_t mtimeNs = 0;  // nanoseconds since the epoch

  bool operator==(const TScanFileIdentity&) const = default;

  // The identity of the file at path (a symbolic link is not followed);
  // nullopt when it is not a regular file or cannot be examined.
  static std::optional<TScanFileIdentity> Of(const std::string& path);
  // Why the entry at path is no scan file to read: "a symbolic link", "a
  // named pipe", ...; "" for a regular file (or one that is gone).
  static std::string NotRegularReason(const std::string& path);
};

// Reads a scan file through one descriptor, opened without following a
// symbolic link and without waiting on a pipe, and only when it is still the
// regular file `expected` (device, inode, size, modification time): the text
// as UTF-8 (Windows-1252 bytes converted). nullopt when the file at path is
// no longer that one. Throws EGeneralError with the reason when it cannot be
// read.
std::optional<std::string> ReadScanFile(const std::string& path, const TScanFileIdentity& expected);

class TScanFileMove {
 public:
  // Moves source into targetFolder (no trailing "/") under the name
  // TApp::LogFileName(targetFolder, source's name without extension,
  // extension) and answers the new path; a name too long for the file system
  // is shortened (the time stamp and extension kept). Within one file system the file is
  // renamed; across file systems it is copied to a temporary name in the
  // target folder, flushed to disk, renamed and only then the source is
  // removed. An existing target is never overwritten.
  //
  // expected: the identity the caller read the file with. When the file at
  // source is no longer that one (a scanner wrote the same name again), the
  // caller's text is written to the target instead and the new file stays
  // where it is.
  //
  // Throws EGeneralError with the reason on failure; the source is then
  // untouched.
  static std::string Move(const std::string& source, const std::string& targetFolder, const std::string& extension,
                          const std::optional<TScanFileIdentity>& expected = std::nullopt,
                          const std::string& readText = {});

  // Writes text to path as a new file (temporary name, flushed, linked in
  // place); false when path exists, which is never replaced. Throws
  // EGeneralError when the file cannot be written.
  static bool WriteNewFile(const std::string& path, const std::string& text);
};

}  // namespace vel
