#include "updater/PackageExtractor.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "common/Str.h"
#include "updater/PathRules.h"

namespace vel {

namespace {

struct ArchiveCloser {
  void operator()(zip_t* za) const { zip_discard(za); }
};
struct EntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct TEntry {
  zip_uint64_t index;
  std::string name;
  bool folder;
  mode_t mode;  // permission bits of a file
  zip_uint64_t size;
};

[[noreturn]] void Refuse(const std::string& name, const std::string& reason) {
  throw EGeneralError("Package entry " + name + " refused: " + reason);
}

// The entry's kind from its external attributes: false when it is neither a
// regular file nor a folder (link, device, pipe, socket).
bool PlainKind(zip_t* za, zip_uint64_t index, bool& folder, mode_t& mode) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  mode = 0644;
  if (zip_file_get_external_attributes(za, index, 0, &opsys, &attributes) != 0) return true;
  if (opsys == ZIP_OPSYS_UNIX) {
    const mode_t unixMode = attributes >> 16;
    const mode_t type = unixMode & S_IFMT;
    if (type == S_IFDIR) folder = true;
    else if (type != 0 && type != S_IFREG) return false;
    if (unixMode & 0111) mode = 0755;
  } else if (attributes & 0x10) {  // MS-DOS directory attribute
    folder = true;
  }
  return true;
}

std::vector<TEntry> CheckEntries(zip_t* za, const TExtractLimits& limits) {
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0 || static_cast<std::uint64_t>(count) > limits.maxEntries)
    throw EGeneralError("The package holds too many entries");
  std::vector<TEntry> entries;
  std::set<std::string> names;
  std::uint64_t total = 0;
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, i, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
      throw EGeneralError("The package cannot be read: " + std::string(zip_strerror(za)));
    // A name with an embedded zero byte would be cut short here; compare lengths.
    const char* raw = zip_get_name(za, i, ZIP_FL_ENC_RAW);
    std::string name = st.name;
    if (raw && std::strlen(raw) != name.size()) Refuse(name, "unreadable name");
    if (const std::string fault = PackageNameFault(name); !fault.empty()) Refuse(name, fault);

    TEntry entry{i, name, name.back() == '/', 0644, st.size};
    if (!PlainKind(za, i, entry.folder, entry.mode)) Refuse(name, "not a regular file");
    if (entry.folder && name.back() == '/') name.pop_back();
    entry.name = name;
    if (!entry.folder && name == kPackageFileName) Refuse(name, "it would replace the package");
    if (!names.insert(name).second) Refuse(name, "listed twice");
    if (entry.folder) {
      entries.push_back(entry);
      continue;
    }
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      Refuse(name, "encrypted");
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE)) Refuse(name, "unknown size");
    if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0))
      Refuse(name, "unsupported compression");
    if (st.size > limits.ratioFloor && static_cast<double>(st.size) > limits.maxRatio * static_cast<double>(st.comp_size))
      Refuse(name, "compression ratio too high");
    total += st.size;
    if (total > limits.maxTotalBytes) throw EGeneralError("The package unpacks to more than the allowed size");
    entries.push_back(entry);
  }
  return entries;
}

// Creates the folders of a relative path below staging, refusing anything
// that is not a folder this extraction made.
void MakeFolders(const std::string& staging, const std::string& relative) {
  size_t pos = 0;
  while ((pos = relative.find('/', pos)) != std::string::npos) {
    const std::string folder = staging + "/" + relative.substr(0, pos);
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
      throw EGeneralError("Cannot create folder " + folder + ": " + std::strerror(errno));
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      Refuse(relative, "a file of the package is in the way");
    ++pos;
  }
}

void ExtractFile(zip_t* za, const TEntry& entry, const std::string& staging, std::uint64_t& total,
                 const TExtractLimits& limits) {
  MakeFolders(staging, entry.name);
  const std::string path = staging + "/" + entry.name;
  if (!IsInsideFolder(path, staging)) Refuse(entry.name, "outside the staging folder");
  std::unique_ptr<zip_file_t, EntryCloser> in(zip_fopen_index(za, entry.index, 0));
  if (!in) Refuse(entry.name, zip_strerror(za));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.mode);
  if (fd < 0) throw EGeneralError("Cannot write " + path + ": " + std::strerror(errno));
  std::uint64_t written = 0;
  char buffer[64 * 1024];
  try {
    for (;;) {
      const zip_int64_t n = zip_fread(in.get(), buffer, sizeof buffer);
      if (n < 0) Refuse(entry.name, zip_file_strerror(in.get()));
      if (n == 0) break;
      // The recorded sizes are not trusted: the bytes themselves are counted.
      written += static_cast<std::uint64_t>(n);
      total += static_cast<std::uint64_t>(n);
      if (written > entry.size) Refuse(entry.name, "larger than recorded");
      if (total > limits.maxTotalBytes) throw EGeneralError("The package unpacks to more than the allowed size");
      for (zip_int64_t off = 0; off < n;) {
        const ssize_t w = ::write(fd, buffer + off, static_cast<size_t>(n - off));
        if (w < 0 && errno == EINTR) continue;
        if (w < 0) throw EGeneralError("Cannot write " + path + ": " + std::strerror(errno));
        off += w;
      }
    }
    if (written != entry.size) Refuse(entry.name, "shorter than recorded");
    ::fchmod(fd, entry.mode);  // the umask is not to narrow an executable
  } catch (...) {
    ::close(fd);
    throw;
  }
  if (::close(fd) != 0) throw EGeneralError("Cannot write " + path + ": " + std::strerror(errno));
}

}  // namespace

std::string MakeStagingFolder(const std::string& parent) {
  std::string pattern = parent + "/staging-XXXXXX";
  if (!::mkdtemp(pattern.data()))
    throw EGeneralError("Cannot create a staging folder in " + parent + ": " + std::strerror(errno));
  return pattern;
}

std::vector<std::string> ExtractPackage(const std::string& zipPath, const std::string& staging,
                                        const TExtractLimits& limits) {
  int error = 0;
  Archive za(zip_open(zipPath.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
  if (!za) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, error);
    const std::string text = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    throw EGeneralError("Cannot open the package " + zipPath + ": " + text);
  }
  const std::vector<TEntry> entries = CheckEntries(za.get(), limits);
  std::vector<std::string> files;
  std::uint64_t total = 0;
  for (const auto& entry : entries) {
    if (entry.folder) {
      MakeFolders(staging, entry.name + "/");
      continue;
    }
    ExtractFile(za.get(), entry, staging, total, limits);
    files.push_back(entry.name);
  }
  return files;
}

}  // namespace vel
