// Any bytes as the settings file: settings or their defaults, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "common/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    std::string p = "/tmp/velmora-fuzz-settings-" + std::to_string(::getpid()) + ".json";
    ::setenv("VELMORA_SETTINGS", p.c_str(), 1);
    return p;
  }();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  vel::TSettings::Reload();
  (void)vel::TSettings::Get()->databaseUrl;
  return 0;
}
