// Any bytes as a job archive file: the zip checks, the header, every page and
// the index document, and the scan for documents that come twice. An archive
// or a refusal, never a crash, a hang or a page held past its cap.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "common/Str.h"
#include "tasks/JobArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/velmora-fuzz-archive-" + std::to_string(::getpid()) + ".zip";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  vel::TZipLimits limits;
  limits.maxTotalBytes = 64u << 20;
  try {
    vel::TJobArchiveReader reader(path, limits, 1u << 20);
    for (std::size_t i = 0; i < reader.PageCount(); ++i) (void)reader.ReadPage(i);
    (void)reader.ReadIndex();
    (void)reader.Scan({"status"});
  } catch (const vel::EGeneralError&) {
  }
  return 0;
}
