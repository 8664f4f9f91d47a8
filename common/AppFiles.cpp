// TApp: single files.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "common/App.h"
#include "common/Encoding.h"
#include "common/Str.h"

namespace vel {

namespace {

constexpr auto kRetryPause = std::chrono::milliseconds(500);

// Runs attempt up to retries times (at least once), pausing after each
// failure but the last; the last failure's text, or "" on success.
template <typename Attempt>
std::string WithRetries(int retries, Attempt attempt) {
  std::string failure;
  const int attempts = retries < 1 ? 1 : retries;
  for (int i = 0; i < attempts; ++i) {
    // An empty text is the only sign of success, so an attempt must return some text whenever it
    // fails.
    failure = attempt();
    if (failure.empty()) return {};
    // Three attempts pause twice, so a lasting failure holds the calling thread for at least one
    // second.
    if (i + 1 < attempts) std::this_thread::sleep_for(kRetryPause);
  }
  return failure;
}

// Text decoded by its byte-order mark, else UTF-8 when valid, else Windows-1252.
std::string DecodeText(const std::string& bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return bytes.substr(3);
  if (bytes.starts_with("\xFF\xFE")) return Utf16ToUtf8(std::string_view(bytes).substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return Utf16ToUtf8(std::string_view(bytes).substr(2), true);
  // UTF-8 has to be tested first: the bytes C3 A9 are one "é" in UTF-8 but would turn into two
  // characters when read as Windows-1252.
  return IsValidUtf8(bytes) ? bytes : Windows1252ToUtf8(bytes);
}

}  // namespace

void TApp::DeleteFileSafe(const std::string& path, int retries) {
  // lstat looks at a symbolic link itself, so a link whose target is gone is still deleted. When
  // it fails, as for a missing path, there is nothing to do and no error.
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return;
  const std::string failure = WithRetries(retries, [&]() -> std::string {
    // A file that vanished since the check above, or between two attempts, counts as deleted.
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return {};
    return std::strerror(errno);
  });
  if (!failure.empty()) throw EGeneralError("Error deleting file " + path + ": " + failure);
}

void TApp::CopyFileSafe(const std::string& source, const std::string& destination, int retries) {
  const std::string failure = WithRetries(retries, [&]() -> std::string {
    std::error_code ec;
    // The error_code form returns a failure instead of throwing it, which lets the attempt be
    // repeated.
    std::filesystem::copy_file(source, destination, std::filesystem::copy_options::overwrite_existing, ec);
    return ec ? ec.message() : std::string();
  });
  if (!failure.empty()) throw EGeneralError("Error copying file " + source + ": " + failure);
}

int64_t TApp::FileSize(const std::string& aFilename) {
  struct stat st {};
  // Links are followed here. Missing paths and folders give -1, which keeps them apart from an
  // empty file with size 0.
  if (::stat(aFilename.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return static_cast<int64_t>(st.st_size);
}

std::string TApp::ReadFileUsingStringList(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EGeneralError("Error reading file " + path + ": " + std::strerror(errno));
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw EGeneralError("Error reading file " + path + ": read failed");
  const std::string text = DecodeText(bytes);
  // Lines end at CR LF, LF or CR; each line is written back with CR LF.
  std::string result;
  result.reserve(text.size() + text.size() / 16);
  size_t i = 0;
  while (i < text.size()) {
    const size_t end = text.find_first_of("\r\n", i);
    // A last line without a line end gets one too: "a\nb" becomes "a\r\nb\r\n". A text that
    // already ends with a line break gains no extra line, and an empty file stays empty.
    if (end == std::string::npos) {
      result.append(text, i, std::string::npos);
      result += "\r\n";
      break;
    }
    result.append(text, i, end - i);
    result += "\r\n";
    // CR LF is skipped as a pair; taken singly, its LF would add an empty line.
    i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return result;
}

}  // namespace vel
