#include "shell/intake/ScanFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "common/App.h"
#include "common/Encoding.h"
#include "common/SystemError.h"

namespace vel {

namespace {

namespace fs = std::filesystem;

// Closes a descriptor when it goes out of scope.
struct TFd {
  int fd = -1;
  ~TFd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string FolderOf(const std::string& path) { return fs::path(path).parent_path().string(); }

void SyncFolder(const std::string& folder) {
  TFd dir{::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (dir.fd >= 0) ::fsync(dir.fd);
}

// Writes everything of data to fd.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// A file with a temporary name in folder, filled by fill(fd) and flushed to
// disk, then given the name target without replacing a file of that name.
// The temporary file never stays behind. False when target exists.
template <class Fill>
bool PlaceNewFile(const std::string& target, Fill&& fill) {
  const std::string folder = FolderOf(target);
  std::string temp = folder + "/.intake-XXXXXX";
  TFd out{::mkstemp(temp.data())};
  if (out.fd < 0) throw ESystemError("Cannot create a file in " + folder);
  const auto fail = [&](const std::string& what, int code) {
    ::unlink(temp.c_str());
    throw ESystemError(what, code);
  };
  if (!fill(out.fd)) fail("Cannot write " + temp, errno);
  if (::fsync(out.fd) != 0) fail("Cannot flush " + temp, errno);
  ::close(out.fd);
  out.fd = -1;
  // link() refuses an existing name: the target is never replaced.
  if (::link(temp.c_str(), target.c_str()) != 0) {
    if (errno == EEXIST) {
      ::unlink(temp.c_str());
      return false;
    }
    fail("Cannot name the file " + target, errno);
  }
  ::unlink(temp.c_str());
  SyncFolder(folder);
  return true;
}

// Renames source to target unless target exists. Answers the errno of the
// failure, 0 on success.
int RenameNoReplace(const std::string& source, const std::string& target) {
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the no-replace rename: a second name, then the
  // first one goes.
  if (::link(source.c_str(), target.c_str()) != 0) return errno;
  ::unlink(source.c_str());
  return 0;
}

// Copies source to target across file systems; the source goes last.
// False when target exists.
bool CopyAcross(const std::string& source, const std::string& target) {
  TFd in{::open(source.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) throw ESystemError("Cannot open " + source);
  const bool placed = PlaceNewFile(target, [&](int out) {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) return true;
      if (!WriteAll(out, buffer, static_cast<std::size_t>(n))) return false;
    }
  });
  if (!placed) return false;
  if (::unlink(source.c_str()) != 0 && errno != ENOENT) {
    const int code = errno;
    // The copy stays: it is the only one that is sure to be complete.
    throw ESystemError("Copied to " + target + " but cannot remove " + source, code);
  }
  SyncFolder(FolderOf(source));
  return true;
}

// The first bytes of text, at most size, not cutting a UTF-8 sequence.
std::string Utf8Prefix(const std::string& text, std::size_t size) {
  if (text.size() <= size) return text;
  while (size > 0 && (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80) --size;
  return text.substr(0, size);
}

// The target names to try: the time-stamped name, then numbered ones; the
// stem shortened so that the name fits the file system's limit.
std::string TargetName(const std::string& folder, const std::string& stem, const std::string& extension, int attempt) {
  const std::string number = attempt == 0 ? std::string() : "-" + std::to_string(attempt + 1);
  const std::size_t fixed = fs::path(TApp::LogFileName(folder, number, extension)).filename().string().size();
  const std::size_t room = fixed < NAME_MAX ? NAME_MAX - fixed : 0;
  return TApp::LogFileName(folder, Utf8Prefix(stem, room) + number, extension);
}

constexpr int kNameAttempts = 20;

}  // namespace

namespace {

TScanFileIdentity IdentityOf(const struct stat& st) {
  TScanFileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  id.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

}  // namespace

std::optional<TScanFileIdentity> TScanFileIdentity::Of(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return IdentityOf(st);
}

std::string TScanFileIdentity::NotRegularReason(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return "";
  if (S_ISLNK(st.st_mode)) return "a symbolic link";
  if (S_ISFIFO(st.st_mode)) return "a named pipe";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  if (S_ISDIR(st.st_mode)) return "a folder";
  return "a device";
}

std::optional<std::string> ReadScanFile(const std::string& path, const TScanFileIdentity& expected) {
  TFd in{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY)};
  if (in.fd < 0) {
    // A symbolic link put in its place: not the file the poll saw.
    if (errno == ELOOP || errno == ENOENT) return std::nullopt;
    throw ESystemError("Cannot open " + path);
  }
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) throw ESystemError("Cannot examine " + path);
  if (!S_ISREG(st.st_mode) || !(IdentityOf(st) == expected)) return std::nullopt;
  std::string bytes(static_cast<std::size_t>(expected.size), '\0');
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(in.fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw ESystemError("Cannot read " + path);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // Cut short or grown while it was read: it is written again.
  char more = 0;
  if (got != bytes.size() || ::read(in.fd, &more, 1) > 0) return std::nullopt;
  if (IsValidUtf8(bytes)) return bytes;
  const std::size_t zero = bytes.find('\0');
  return Windows1252ToUtf8(std::string_view(bytes).substr(0, zero));
}

bool TScanFileMove::WriteNewFile(const std::string& path, const std::string& text) {
  return PlaceNewFile(path, [&](int out) { return WriteAll(out, text.data(), text.size()); });
}

std::string TScanFileMove::Move(const std::string& source, const std::string& targetFolder,
                                const std::string& extension, const std::optional<TScanFileIdentity>& expected,
                                const std::string& readText) {
  std::error_code error;
  fs::create_directories(targetFolder, error);
  const std::string stem = fs::path(source).stem().string();
  const auto current = TScanFileIdentity::Of(source);
  const bool replaced = expected && (!current || !(*current == *expected));
  if (!current && !replaced) throw EGeneralError("The file " + source + " is gone");

  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    const std::string target = TargetName(targetFolder, stem, extension, attempt);
    if (replaced) {
      // The file now at source is a newer scan: what was read goes to the
      // target, the newer file waits for its own import.
      if (WriteNewFile(target, readText)) return target;
      continue;
    }
    const int code = RenameNoReplace(source, target);
    if (code == 0) {
      SyncFolder(targetFolder);
      return target;
    }
    if (code == EEXIST) continue;
    if (code != EXDEV) throw ESystemError("Cannot move " + source + " to " + target, code);
    if (CopyAcross(source, target)) return target;
  }
  throw EGeneralError("No free name for " + source + " in " + targetFolder);
}

}  // namespace vel
