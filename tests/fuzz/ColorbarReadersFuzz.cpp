// Any bytes through the colour-bar readers; the first byte picks JSON, CBF,
// XML or STP. A colour bar or our own import error, never another exception.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/Str.h"
#include "documents/ColorbarReaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  try {
    switch (data[0] % 4) {
      case 0: (void)vel::colorbarimport::ReadJson(text, "bar.json"); break;
      case 1: (void)vel::colorbarimport::ReadCbf(text, "bar.cbf"); break;
      case 2: (void)vel::colorbarimport::ReadXml(text, "bar.xml"); break;
      default: (void)vel::colorbarimport::ReadStp(text, "bar.stp"); break;
    }
  } catch (const vel::EGeneralError&) {
  }
  return 0;
}
