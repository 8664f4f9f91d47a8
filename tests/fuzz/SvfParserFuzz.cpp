// Any bytes through the SVF sheet parser and the JMF writer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "convert/SheetToJmf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)vel::qdc::ConvertSheetTextToJmf(text, size % 2 ? "1" : "");
  return 0;
}
