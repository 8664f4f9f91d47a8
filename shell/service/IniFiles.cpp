/*
 * Reads INI text into a flat map and answers the program's settings from it. Load checks and reads
 * a file, Parse fills the map, and Read looks a value up under the key that Key builds. The
 * TIniFiles readers load the file anew on each call, so an edited file takes effect at the next
 * read. They differ in how they take a failure: some fall back to a default, others throw.
 */
#include "shell/service/IniFiles.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include <spdlog/spdlog.h>

#include "common/KnownFolders.h"
#include "common/Str.h"

namespace vel {

namespace {

std::string Lower(std::string text) {
  // The character is taken as unsigned because std::tolower is undefined for negative values,
  // which bytes of non-ASCII text can be.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return "";
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// A line break cannot occur inside a parsed name, so it separates section and key without
// ambiguity.
std::string Key(const std::string& section, const std::string& key) { return Lower(section) + "\n" + Lower(key); }

}  // namespace

TIniFile TIniFile::Load(const std::string& path) {
  std::error_code error;
  // Checked first because opening a directory as a stream can succeed on Linux and fail only when
  // reading.
  if (!std::filesystem::is_regular_file(path, error)) throw EGeneralError("Cannot read " + path);
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EGeneralError("Cannot read " + path);
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw EGeneralError("Cannot read " + path);
  return Parse(text.str());
}

TIniFile TIniFile::Parse(const std::string& text) {
  TIniFile ini;
  std::string body = text;
  // A UTF-8 byte order mark would otherwise stick to the first line, and a "[Section]" there would
  // not be recognised.
  if (body.rfind("\xEF\xBB\xBF", 0) == 0) body.erase(0, 3);
  std::istringstream lines(body);
  std::string line, section;
  while (std::getline(lines, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[') {
      const auto close = line.find(']');
      // For "[Remote]" the bracket is found at 7, so 6 characters are taken. Without a closing
      // bracket the rest of the line is the name.
      section = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      continue;
    }
    // The first "=" splits the line, so "a=b=c" gives "a" the value "b=c". Comments are recognised
    // only at the start of a line: "Port=5984 ; db" keeps "5984 ; db" as its value.
    const auto equals = line.find('=');
    if (equals == std::string::npos) continue;
    // The first occurrence of a key in a section counts.
    ini.FValues.emplace(Key(section, Trim(line.substr(0, equals))), Trim(line.substr(equals + 1)));
  }
  return ini;
}

std::optional<std::string> TIniFile::Read(const std::string& section, const std::string& key) const {
  const auto found = FValues.find(Key(section, key));
  if (found == FValues.end()) return std::nullopt;
  return found->second;
}

std::string TIniFiles::ProgramIniPath() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "QDReport.ini";
  return std::filesystem::path(exe).replace_extension(".ini").string();
}

std::string TIniFiles::AppDataIniPath(const std::string& programIni) {
  // The two parts are joined without a separator, so the folder has to end with one.
  return TKnownFolders::AppData() + std::filesystem::path(programIni).filename().string();
}

std::string TIniFiles::ReadHostName(const std::string& programIni) {
  try {
    return TIniFile::Load(programIni).Read("Remote", "Host").value_or("");
  } catch (const std::exception&) {
    throw EGeneralError("Remote host not configured in " + programIni);
  }
}

int TIniFiles::ReadRemotePort(const std::string& programIni) {
  constexpr int kDefaultPort = 5984;
  std::optional<std::string> value;
  try {
    value = TIniFile::Load(programIni).Read("Remote", "Port");
  } catch (const std::exception& e) {
    spdlog::info("No remote port: {}", e.what());
  }
  // "Port=" with nothing after it counts as not configured.
  if (!value || value->empty()) return kDefaultPort;
  int port = 0;
  const char* end = value->data() + value->size();
  const auto [ptr, ec] = std::from_chars(value->data(), end, port);
  // The whole text has to be a number: "5984x" stops before the end and is refused, as are 0 and
  // 65536.
  if (ec != std::errc() || ptr != end || port < 1 || port > 65535)
    throw EGeneralError("Remote port " + *value + " in " + programIni + " is not a port number");
  return port;
}

std::string TIniFiles::ReadRemoteAppType(const std::string& programIni) {
  try {
    // Unlike section and key names, the value is compared with its case, so "qdmove" does not
    // match.
    if (TIniFile::Load(programIni).Read("Remote", "AppType").value_or("QDReport") == "QDMove") return "velmora-jobs";
  } catch (const std::exception& e) {
    spdlog::info("No remote program type: {}", e.what());
  }
  return "velmora-jobs-report";
}

std::string TIniFiles::ReadFromConfig(const std::string& configIni, const std::string& section,
                                      const std::string& entry, const std::string& defaultValue) {
  try {
    // The default stands in for a missing key only; a key that is present but empty gives "".
    return TIniFile::Load(configIni).Read(section, entry).value_or(defaultValue);
  } catch (const std::exception& e) {
    spdlog::info("Using the default for [{}] {}: {}", section, entry, e.what());
    return defaultValue;
  }
}

}  // namespace vel
