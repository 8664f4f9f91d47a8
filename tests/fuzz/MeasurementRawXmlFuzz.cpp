// Any bytes through the raw XML reader, with and without the file's own
// values: a raw measurement within the limits, or EGeneralError (the XML
// reader's own failures derive from it), never anything else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/RawMeasurementChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const vel::TInstrument instrument = [] {
    vel::TInstrument i;
    i.illuminant = "D50";
    i.observer = "O2";
    return i;
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const bool fromFile : {false, true}) {
    try {
      vel::fuzz::CheckRaw(vel::TMeasurement().ReceiveBareFromXML(text, "", instrument, instrument, 1, fromFile, 0));
    } catch (const vel::EGeneralError&) {
    }
  }
  return 0;
}
