/*
 * Unpacks a package in two passes over the entries of the zip reader: the first checks names and
 * types, the second creates folders and writes files. Refusals go through the reader's Refuse,
 * while failures of the file system throw EGeneralError with the system's reason. The file
 * functions check again while writing, because two entries can each be acceptable alone and still
 * clash, such as a file "a" and a file "a/b". Folders are created as needed, so the archive need
 * not list them.
 */
#include "updater/PackageExtractor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/Str.h"
#include "updater/PathRules.h"

namespace vel {

namespace {

// What a package may hold beyond the reader's own checks: plain relative
// names, regular files and folders, nothing named like the package itself.
void CheckPackageEntries(const TZipReader& reader) {
  for (const TZipEntry& entry : reader.Entries()) {
    // The stored name is judged as the archive holds it, before the checks that use entry.name.
    if (const std::string fault = PackageNameFault(entry.storedName); !fault.empty())
      reader.Refuse(entry.storedName, fault);
    if (!entry.plain) reader.Refuse(entry.name, "not a regular file");
    if (!entry.folder && entry.name == kPackageFileName) reader.Refuse(entry.name, "it would replace the package");
  }
}

// Creates the folders of a relative path below staging, refusing anything
// that is not a folder this extraction made.
void MakeFolders(const TZipReader& reader, const std::string& staging, const std::string& relative) {
  // Each "/" ends one folder: "a/b/c.txt" creates "a" and then "a/b", while "c.txt" creates
  // nothing.
  size_t pos = 0;
  while ((pos = relative.find('/', pos)) != std::string::npos) {
    const std::string folder = staging + "/" + relative.substr(0, pos);
    // An existing name is accepted here because entries share folders; the lstat below then makes
    // sure that it is a real folder and not a file or a link.
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
      throw EGeneralError("Cannot create folder " + folder + ": " + std::strerror(errno));
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      reader.Refuse(relative, "a file of the package is in the way");
    ++pos;
  }
}

void ExtractFile(TZipReader& reader, const TZipEntry& entry, const std::string& staging) {
  MakeFolders(reader, staging, entry.name);
  const std::string path = staging + "/" + entry.name;
  if (!IsInsideFolder(path, staging)) reader.Refuse(entry.name, "outside the staging folder");
  // O_EXCL makes a second entry with the same path fail instead of overwriting the first, and also
  // refuses a link already at that path.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.mode);
  if (fd < 0) throw EGeneralError("Cannot write " + path + ": " + std::strerror(errno));
  try {
    // The reader delivers the contents in pieces, and each piece is written in full, with
    // interrupted and short writes continued.
    reader.Read(entry, [&](const char* data, std::size_t size) {
      for (std::size_t off = 0; off < size;) {
        const ssize_t w = ::write(fd, data + off, size - off);
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) throw EGeneralError("Cannot write " + path + ": " + std::strerror(errno));
        off += static_cast<std::size_t>(w);
      }
    });
    ::fchmod(fd, entry.mode);  // the umask is not to narrow an executable
  } catch (...) {
    ::close(fd);
    // The descriptor is closed on this path too, then the original error goes on unchanged. The
    // partly written file stays in the staging folder.
    throw;
  }
  if (::close(fd) != 0) throw EGeneralError("Cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace

std::string MakeStagingFolder(const std::string& parent) {
  // mkdtemp replaces the X's in place with a unique ending and creates the folder with access for
  // its owner only.
  std::string pattern = parent + "/staging-XXXXXX";
  if (!::mkdtemp(pattern.data()))
    throw EGeneralError("Cannot create a staging folder in " + parent + ": " + std::strerror(errno));
  return pattern;
}

std::vector<std::string> ExtractPackage(const std::string& zipPath, const std::string& staging,
                                        const TExtractLimits& limits) {
  TZipReader reader(zipPath, limits, "package");
  // The whole list is checked before the loop starts, so a bad last entry is refused before the
  // first file is written.
  CheckPackageEntries(reader);
  std::vector<std::string> files;
  for (const auto& entry : reader.Entries()) {
    if (entry.folder) {
      // MakeFolders creates a part only when a "/" follows it; the added slash makes it create the
      // last part as well.
      MakeFolders(reader, staging, entry.name + "/");
      continue;
    }
    ExtractFile(reader, entry, staging);
    files.push_back(entry.name);
  }
  return files;
}

}  // namespace vel
