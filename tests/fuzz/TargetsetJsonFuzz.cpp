// Any bytes as a target-set JSON file: a target set or our own import error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "colour/TargetsetDoc.h"
#include "common/Str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    (void)vel::TTargetsetDoc::ImportFromJSON(text);
  } catch (const vel::EGeneralError&) {
  }
  return 0;
}
