/*
 * Collects a text from the parameters or the database server, turns its line ends into CR LF and
 * writes the same bytes to the target and up to two extra files. Start reads the parameters,
 * optionally waits for an old target to vanish, then calls WriteAll and repeats it once after a
 * failure. WriteAll first writes a temporary file beside each destination and begins renaming once
 * the last of them is complete. The console callback is shared by the tasks of the program and
 * guarded by a mutex.
 */
#include "tasks/ParallelSaveContentToFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include "common/Str.h"

namespace vel {

namespace {

namespace fs = std::filesystem;

std::mutex consoleMutex;
TParallelSaveContentToFile::TConsoleLog consoleLog;

void LogToConsole(const std::string& line) {
  TParallelSaveContentToFile::TConsoleLog log;
  {
    // The callback is copied under the lock and called after it is released, so a slow callback
    // does not block other threads and one that calls SetConsoleLog does not deadlock.
    std::lock_guard lock(consoleMutex);
    log = consoleLog;
  }
  if (log)
    log(line);
  else
    spdlog::warn("{}", line);
}

// A path below the server's root: no scheme, no host, no step up.
bool IsPathBelowRoot(const std::string& url) {
  if (url.rfind("//", 0) == 0 || url.find('\\') != std::string::npos) return false;
  const size_t colon = url.find(':');
  // A colon before the first "/", "?" or "#" marks a scheme: "http:x" is refused, while "db/a:b"
  // passes because its slash comes first.
  if (colon != std::string::npos && url.find_first_of("/?#") > colon) return false;
  const std::string path = url.substr(0, url.find_first_of("?#"));
  size_t start = 0;
  // With <= the empty segment after a trailing "/" and an empty path are handled too; start then
  // moves past size and the loop ends.
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    // A dot may be written "%2e" or "%2E".
    std::string segment;
    for (size_t i = start; i < end; ++i) {
      if (path.compare(i, 3, "%2e") == 0 || path.compare(i, 3, "%2E") == 0) {
        segment += '.';
        i += 2;
      } else {
        segment += path[i];
      }
    }
    // Compares the whole decoded segment: "db/%2E./x" is refused, while a name such as "..a" is
    // accepted.
    if (segment == "..") return false;
    start = end + 1;
  }
  return true;
}

// Writes all bytes to a new file at path; false with errno set on failure.
bool WriteNewFile(const std::string& path, const std::string& bytes) {
  // O_EXCL makes the call fail when the name already exists, so an existing file is never
  // overwritten here.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // A signal that interrupts the write before any byte was written is not an error; the same
      // range is tried again.
      if (errno == EINTR) continue;
      const int saved = errno;
      ::close(fd);
      // close may change errno, and the caller builds its message from it.
      errno = saved;
      return false;
    }
    // write may accept fewer bytes than asked for, so the loop goes on from the first unwritten
    // one.
    done += static_cast<size_t>(n);
  }
  if (::fsync(fd) != 0 || ::close(fd) != 0) return false;
  return true;
}

// The temporary name stays in the destination's folder because rename cannot move a file between
// file systems. "out.txt" becomes "out.txt.~" and 16 hex digits, which with the terminator fill
// the 17 characters of suffix. The generator is per thread and so needs no lock.
std::string TemporaryNameBeside(const std::string& file) {
  static thread_local std::mt19937_64 random{std::random_device{}()};
  char suffix[17];
  std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
  return file + ".~" + suffix;
}

}  // namespace

void TParallelSaveContentToFile::SetConsoleLog(TConsoleLog log) {
  std::lock_guard lock(consoleMutex);
  consoleLog = std::move(log);
}

TParallelSaveContentToFile::TParallelSaveContentToFile(std::string identifier) : FIdentifier(std::move(identifier)) {}

std::string TParallelSaveContentToFile::ToCrLf(const std::string& text, const std::string& newLineChar) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (size_t i = 0; i < text.size();) {
    // CR LF is tested first so that the pair counts as one line end even when newLineChar is "\r"
    // or "\n". With "|" as newLineChar, "a\r\nb|c\n" becomes three lines ending in CR LF. A lone
    // CR is otherwise copied unchanged.
    if (text.compare(i, 2, "\r\n") == 0) {
      i += 2;
    } else if (!newLineChar.empty() && text.compare(i, newLineChar.size(), newLineChar) == 0) {
      i += newLineChar.size();
    } else if (text[i] == '\n') {
      i += 1;
    } else {
      out += text[i++];
      continue;
    }
    out += "\r\n";
  }
  return out;
}

void TParallelSaveContentToFile::WriteAll(const std::vector<std::string>& files, const std::string& bytes) {
  std::vector<std::string> temporaries;
  auto removeTemporaries = [&temporaries] {
    for (const std::string& t : temporaries) ::unlink(t.c_str());
  };
  for (const std::string& file : files) {
    const std::string temporary = TemporaryNameBeside(file);
    if (!WriteNewFile(temporary, bytes)) {
      // The reason is taken before the unlink calls, which may change errno.
      const std::string reason = std::strerror(errno);
      ::unlink(temporary.c_str());
      removeTemporaries();
      throw EGeneralError("Cannot write " + file + ": " + reason);
    }
    temporaries.push_back(temporary);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    if (::rename(temporaries[i].c_str(), files[i].c_str()) != 0) {
      const std::string reason = std::strerror(errno);
      temporaries.erase(temporaries.begin(), temporaries.begin() + static_cast<long>(i));
      removeTemporaries();
      throw EGeneralError("Cannot replace " + files[i] + ": " + reason);
    }
  }
}

void TParallelSaveContentToFile::Start() {
  const TTaskParameters& params = Parameters();
  std::string target, text, newLineChar;
  std::vector<std::string> files;
  long long maxTries = 5;
  try {
    if (params.Exists("MaxTries")) maxTries = params["MaxTries"].AsInt64();
    if (!params.Exists("FilePath") || params["FilePath"].AsString().empty()) {
      SetError("parameters-invalid");
      return;
    }
    target = params["FilePath"].AsString();
    if (params.Exists("FileContents")) text = params["FileContents"].AsString();
    if (params.Exists("URL")) {
      const std::string url = params["URL"].AsString();
      if (!IsPathBelowRoot(url)) {
        SetError("parameters-invalid");
        return;
      }
      // Fetched before the "SleepFirst" pause, so the file receives the text as it was before that
      // wait.
      text = FCouch->GetXml(url);
    }
    files.push_back(target);
    for (const char* name : {"ExtraFilePath", "ExtraFilePath2"}) {
      if (!params.Exists(name)) continue;
      const std::string extra = params[name].AsString();
      if (!extra.empty()) files.push_back(extra);
    }
    if (params.Exists("SleepFirst")) {
      const long long seconds = params["SleepFirst"].AsInt64();
      if (seconds > 0) Pause(std::chrono::seconds(seconds));
    }
    if (params.Exists("NewLineChar")) newLineChar = params["NewLineChar"].AsString();
  } catch (const std::exception& e) {
    SetError(e.what());
    return;
  }

  int waits = 0;
  if (params.Exists("WaitForFileDeleted")) {
    std::error_code ec;
    // With the default of 5 this waits at most 2.5 s, plus 0.5 s below to let things settle. If
    // the target is still there afterwards, the write goes ahead and replaces it. The presence of
    // the parameter counts, not its value.
    while (fs::exists(target, ec) && waits < maxTries) {
      Pause(std::chrono::milliseconds(500));
      ++waits;
    }
  }
  if (waits > 0) Pause(std::chrono::milliseconds(500));

  const std::string bytes = ToCrLf(text, newLineChar);
  try {
    WriteAll(files, bytes);
  } catch (const EGeneralError& first) {
    spdlog::warn("Saving {} failed: {}", target, first.what());
    LogToConsole("Problem saving file " + FIdentifier);
    Pause(std::chrono::milliseconds(1500));
    try {
      WriteAll(files, bytes);
    } catch (const EGeneralError& second) {
      spdlog::warn("Saving {} failed again: {}", target, second.what());
      // The user gets this fixed text whatever went wrong; the real reason is in the log lines.
      SetError("Cannot create file for at " + target + ". Access is denied");
      return;
    }
  }
  SetStatus("done");
}

}  // namespace vel
