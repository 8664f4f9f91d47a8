// Any bytes through the instrument file readers; the first byte selects the
// reader (comma-separated scan, the three tab-separated tables split at the
// byte 0x1E, or one of the four JSON readers), the rest is the file. Each
// gives a raw measurement within the limits or EGeneralError / EConvertError.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tests/fuzz/RawMeasurementChecks.h"

namespace {

std::vector<std::string_view> Parts(std::string_view text, std::size_t count) {
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < count) {
    const std::size_t at = text.find('\x1e');
    if (at == std::string_view::npos) break;
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  parts.push_back(text);
  parts.resize(count);
  return parts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t selector = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  vel::TInstrument instrument;
  instrument.illuminant = "D50";
  instrument.observer = "O2";
  // The selector's high bits switch the options that change the reading.
  instrument.add_missing_patches = (selector & 0x10) != 0;
  instrument.density_only = (selector & 0x20) != 0;
  instrument.density_polarization_filter = (selector & 0x40) != 0;
  if (selector & 0x80) {
    instrument.device_class = "SpectroDens";
    instrument.spectrojet_mode = "QDTrack";
    instrument.scanning_direction_front = "highest_key_to_lowest";
  }
  vel::TMeasurement reader;
  try {
    switch (selector & 0x07) {
      case 0: vel::fuzz::CheckRaw(reader.ReceiveBareFromITX(text, "Front", instrument, 1, false)); break;
      case 1: {
        const auto p = Parts(text, 4);
        vel::fuzz::CheckRaw(reader.ReceiveBareFromITX2(p[0], p[1], p[2], p[3], "Front", instrument, 1));
        break;
      }
      case 2: vel::fuzz::CheckRaw(reader.ReceiveBareFromSpectroDrive(text, "Front", instrument, 1, false)); break;
      case 3: vel::fuzz::CheckRaw(reader.ReceiveBareFromColorSentinel(text, "Front", instrument, 1, false)); break;
      case 4: vel::fuzz::CheckRaw(reader.ReceiveBareFromeXact(text, "Front", instrument, 1, false)); break;
      default: vel::fuzz::CheckRaw(reader.ReceiveFromMYIRO(text, "Front", instrument, 1, false)); break;
    }
  } catch (const vel::EGeneralError&) {
  } catch (const vel::EConvertError&) {
  }
  return 0;
}
