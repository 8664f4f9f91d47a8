// Any bytes through the SVF measurement reader: it returns a measurement or
// raises its conversion error, never anything else.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "colour/Measurement.h"

namespace {

struct Job {
  vel::TPressDoc press;
  vel::TJson it = vel::TJson::parse(R"({"1": {"lab_target": [16, 0, 0]}, "2": {}, "paper": {"deltae": [3]}})");
  vel::TTargetsetDoc targetset;
  vel::TAutoMatchDoc autoMatch;
  vel::TJson aliases = vel::TJson::parse(R"j({"^P(\\d+)": "Pantone \\1", "(a+)+$": "x"})j");
  Job() {
    for (const char* ink : {"black", "cyan", "magenta", "yellow"}) {
      vel::TPressUnit unit;
      unit.color_name = ink;
      press.unit_nonperfecting.push_back(unit);
    }
    autoMatch.SetDefaultRaster();
    autoMatch.SetDefaultGrays();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Job job;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    vel::TMeasurement().ReceiveProcessedFromSVF(text, job.press, job.it, job.targetset, job.autoMatch, job.aliases);
  } catch (const vel::EConvertError&) {
  }
  return 0;
}
