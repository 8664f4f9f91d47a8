// Any bytes through the SVF measurement reader: it returns a measurement or
// raises its conversion error, never anything else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/MeasurementFuzzJob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vel::fuzz::MeasurementJob job;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    vel::TMeasurement().ReceiveProcessedFromSVF(text, job.press, job.it, job.targetset, job.autoMatch, job.aliases);
  } catch (const vel::EConvertError&) {
  }
  return 0;
}
