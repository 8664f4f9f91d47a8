// Any bytes as the hot folder's ledger file: entries or an empty ledger.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "shell/intake/ScanLedger.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/velmora-fuzz-ledger-" + std::to_string(::getpid()) + ".json";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const vel::TScanLedger ledger(path);
  (void)ledger.Find("/in/scan.jmf", vel::TScanFileIdentity{1, 2, 3, 4});
  return 0;
}
