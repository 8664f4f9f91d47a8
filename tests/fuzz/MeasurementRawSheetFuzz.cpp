// A small sheet and colour bar decoded from the bytes through first-patch
// detection and the raw-to-processed builder: a result within the limits and
// without values that are not finite, or EGeneralError, nothing else.
//   byte 0: bar length - 1 (low 5 bits); byte 1: first patch (signed);
//   byte 2: options; one byte per bar place (type, ink); then 5 bytes per
//   patch (number step, L, a, b, black density).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "tests/fuzz/RawMeasurementChecks.h"

namespace {

const char* const kTypes[] = {"Solid", "Spot", "TVI", "CM", "MY", "CY", "Gray", "Paper", "NU", "Slur0"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::size_t barLength = (data[0] & 0x1f) + 1u;
  const int firstPatch = static_cast<int8_t>(data[1]);
  const uint8_t options = data[2];
  std::size_t at = 3;
  if (size < at + barLength) return 0;

  vel::TColorbarDoc bar;
  for (std::size_t i = 0; i < barLength; ++i, ++at) {
    vel::TColorbarPatch patch;
    // A place byte serves several fields at once: the low nibble picks the type, with 10 to 15
    // wrapping to the first six names, while the high nibble sets ink, separation and definition
    // together. Byte 0x9c gives 12 % 10 = 2, so "TVI", ink 9 % 6 - 1 = 2, a second separation
    // value of 90, and "Half" because the top bit is set.
    patch.patch_type = kTypes[(data[at] & 0x0f) % 10];
    patch.ink = (data[at] >> 4) % 6 - 1;
    patch.separation = {0, (data[at] >> 4) * 10, 0, 0};
    patch.definition = (data[at] & 0x80) ? "Half" : "Solid";
    bar.sequence.push_back(patch);
  }
  // The declared count can exceed the sequence by up to 7, so the builder also meets bars whose
  // count and list disagree.
  bar.patches = static_cast<int>(barLength) + (options & 0x07);
  bar.patch_width_mm = (options & 0x08) ? 6 : 0;
  bar.keys_start = {0, static_cast<int>(barLength / 2)};
  for (const auto& [code, ink] : {std::pair<const char*, const char*>{"K", "black"}, {"C", "cyan"},
                                  {"M", (options & 0x10) ? "N/A" : "magenta"}, {"S1", "orange___!3"}}) {
    vel::TColorbarAssignment assignment;
    assignment.patch = code;
    assignment.spot = ink;
    bar.spot_assignment.push_back(assignment);
  }

  vel::TMeasurementRaw raw;
  raw.Side = (options & 0x20) ? "Back" : "Front";
  raw.InstrumentName = (options & 0x40) ? "KBA" : "Scanner";
  int number = 0;
  for (; at + 5 <= size; at += 5) {
    vel::TPatchRaw& patch = raw.Patches.emplace_back();
    // A step of 0 to 3 makes repeated and skipped patch numbers possible, but never a falling one.
    number += data[at] & 0x03;
    patch.Number = number;
    patch.LAB = {data[at + 1] * 0.5 - 20, static_cast<int8_t>(data[at + 2]) * 1.0,
                 static_cast<int8_t>(data[at + 3]) * 1.0};
    patch.CMYK = {0.1, 0.2, 0.3, data[at + 4] / 100.0};
    // The number byte carries two flags above its step bits: 0x04 adds 31 remission values, 0x08
    // marks the patch invalid. Byte 0x0e therefore steps by 2, fills the remission and sets
    // IsValid to false.
    patch.Remission.assign((data[at] & 0x04) ? 31 : 0, data[at + 4] / 255.0);
    patch.IsValid = (data[at] & 0x08) == 0;
  }

  static const vel::TJson it = vel::TJson::parse(R"({
    "1": {"lab_target": [16, 0, 0], "density": {"target": 1.8}},
    "black": {"lab_target": [16, 0, 0], "channel": "K"}, "cyan": {"lab_target": [55, -37, -50]},
    "magenta": {"lab_target": [48, 74, -3]}, "orange": {"lab_target": [65, 50, 70]},
    "cm": {"lab_target": [24, 22, -46]}, "cmy3": {"lab_target": [57, 0, 0]},
    "paper": {"lab_target": [95, 0, -2], "density": {"target": 0.07}}
  })");
  vel::TPressDoc press;
  for (const char* ink : {"black", "cyan", "magenta"}) {
    vel::TPressUnit unit;
    unit.color_name = ink;
    press.unit_nonperfecting.push_back(unit);
  }
  press.number_of_units = 3;
  press.ink_keys.count = 4;
  press.ink_keys.key_width = 20;
  press.density_key_error_threshold = (options & 0x80) ? 0.1 : 0;
  vel::TInstrument instrument;
  instrument.white_paper_lab = vel::TJson::array({94, 0, -1});
  vel::TTargetsetDoc targetset;
  vel::TJson autoKeys;
  vel::TMeasurement reader;
  try {
    const int detected = reader.Detect1stPatch(raw, bar, it);
    // -1 is the lowest result the check accepts. The detected place is not passed on: the builder
    // below gets the first patch from the input byte, -128 to 127, so it is also tried with
    // negative places and places past the bar's end.
    if (detected < -1) std::abort();
    const vel::TMeasurementProcessed m =
        reader.CreateProcessed(raw, press, bar, firstPatch, instrument, vel::TJson::object(), targetset, it,
                               vel::TMeasurementParseParams(), autoKeys);
    if (m.Patches.size() > vel::kMaxScanPatches) std::abort();
    if (vel::TMeasurementSteps::FindNonFinite(m)) std::abort();
  } catch (const vel::EGeneralError&) {
  }
  return 0;
}
