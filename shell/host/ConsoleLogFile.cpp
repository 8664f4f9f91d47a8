/*
 * Adds time-stamped lines to a log file that must already exist. Append builds its line before
 * taking the mutex, then opens, writes and closes the file for each message, so no descriptor is
 * held between calls.
 */
#include "shell/host/ConsoleLogFile.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>

#include "common/DateTime.h"
#include "common/Str.h"

namespace vel {

namespace {

// One writer at a time in this process; O_APPEND keeps whole lines against
// other processes.
std::mutex appendMutex;

std::string LocalXmlDateTime() {
  using namespace std::chrono;
  const auto now = TClock::Current();
  const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count();
  time_t seconds = static_cast<time_t>(ms / 1000);
  int millis = static_cast<int>(ms % 1000);
  // Division rounds toward zero, so a time before the epoch leaves a negative remainder: -1 ms
  // gives 0 s and -1 ms, turned here into -1 s and 999 ms.
  if (millis < 0) {
    millis += 1000;
    --seconds;
  }
  std::tm local{};
  localtime_r(&seconds, &local);
  const long offset = local.tm_gmtoff / 60;
  // The sign is written separately: -210 minutes becomes "-03:30".
  const long absOffset = offset < 0 ? -offset : offset;
  return fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}.{:03d}{}{:02d}:{:02d}", local.tm_year + 1900,
                     local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, millis,
                     offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60);
}

}  // namespace

std::string TConsoleLogFile::Line(const std::string& messageText) {
  return LocalXmlDateTime() + ": " + messageText + "\n";
}

bool TConsoleLogFile::Append(const std::string& path, const std::string& messageText) {
  const std::string line = Line(messageText);
  std::lock_guard lock(appendMutex);
  // Without O_CREAT a missing file is not created; it ends in the false result below.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    throw EGeneralError(std::strerror(errno));
  }
  size_t done = 0;
  int error = 0;
  // A write may take only part of the line, so the loop continues from what is done.
  while (done < line.size()) {
    const ssize_t n = ::write(fd, line.data() + done, line.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Kept because close may change errno.
      error = errno;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  if (error) throw EGeneralError(std::strerror(error));
  return true;
}

}  // namespace vel
