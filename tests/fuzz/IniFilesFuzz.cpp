// Any bytes as one of the program's INI files (remote mode, language).
#include <cstddef>
#include <cstdint>
#include <string>

#include "shell/service/IniFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const vel::TIniFile ini = vel::TIniFile::Parse(text);
  (void)ini.Read("Remote", "HostName");
  (void)ini.Read("remote", "apptype");
  (void)ini.Read("Options", "Language");
  return 0;
}
