#pragma once
// The program's two INI files. The one beside the program (the executable's
// name with ".ini") selects remote mode by its mere existence and names the
// other workstation; the one in the application-data folder holds the
// language of remote mode. Sections and keys match ignoring case.
#include <map>
#include <optional>
#include <string>

namespace vel {

class TIniFile {
 public:
  // Reads the file; throws EGeneralError when it cannot be read.
  static TIniFile Load(const std::string& path);
  // Parses INI text: "[Section]" lines, "key=value" lines, ";" and "#"
  // comments; blanks around names and values are dropped.
  static TIniFile Parse(const std::string& text);
  // The key's value; nothing when the section or key is missing.
  std::optional<std::string> Read(const std::string& section, const std::string& key) const;

 private:
  std::map<std::string, std::string> FValues;  // lower-case "section\nkey" -> value
};

class TIniFiles {
 public:
  // The INI file beside the executable: its path with ".ini" in place of an
  // extension.
  static std::string ProgramIniPath();
  // The application-data folder's INI file: the program INI's file name
  // there.
  static std::string AppDataIniPath(const std::string& programIni);

  // [Remote] Host of the program INI; "" when the key is missing. Throws
  // EGeneralError "Remote host not configured in <path>" when the file is
  // missing or cannot be read.
  static std::string ReadHostName(const std::string& programIni);
  // [Remote] Port of the program INI: the other workstation's database
  // port, 5984 when the key (or the file) is missing. Throws EGeneralError
  // "Remote port <value> in <path> is not a port number" for a value outside
  // 1 to 65535.
  static int ReadRemotePort(const std::string& programIni);
  // "velmora-jobs" when [Remote] AppType is "QDMove", else (also for a
  // missing or unreadable file) "velmora-jobs-report".
  static std::string ReadRemoteAppType(const std::string& programIni);
  // A value of the application-data INI; any failure gives defaultValue.
  static std::string ReadFromConfig(const std::string& configIni, const std::string& section,
                                    const std::string& entry, const std::string& defaultValue);
};

}  // namespace vel
