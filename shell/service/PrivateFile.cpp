/*
 * Writes the text to a ".new" file beside the target, flushes it to disk and only then renames it
 * over the target. In that order a reader finds either the old content or the complete new one.
 */
#include "shell/service/PrivateFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/Str.h"

namespace vel {

void WritePrivateFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::string temporary = path + ".new";
  // The mode given to open counts only when the file is created; the fchmod below also narrows a
  // leftover temporary file.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) throw EGeneralError("Cannot write " + path + ": " + std::strerror(errno));
  ::fchmod(fd, 0600);
  size_t written = 0;
  while (written < text.size()) {
    // A write may take only part of the text, so the next one continues from the bytes already
    // written.
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first because close and unlink can overwrite errno.
      const std::string reason = std::strerror(errno);
      ::close(fd);
      ::unlink(temporary.c_str());
      throw EGeneralError("Cannot write " + path + ": " + reason);
    }
    written += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(temporary.c_str());
    throw EGeneralError("Cannot write " + path + ": " + std::strerror(errno));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    ::unlink(temporary.c_str());
    throw EGeneralError("Cannot write " + path + ": " + reason);
  }
}

}  // namespace vel
