// The raw scan readers' shared helpers.
#include "colour/MeasurementRawSupport.h"

#include <cmath>

#include <fmt/format.h>

#include "colour/MeasurementSteps.h"
#include "colour/TextItems.h"
#include "common/DateTime.h"
#include "common/Str.h"

namespace vel::rawscan {

// A text is cut at its commas and each item trimmed before conversion, so "1, 2,3" gives 1, 2 and
// 3. In an array, entries that are not numbers are skipped and later ones move up: [1, "x", 3]
// gives 1 and 3.
std::vector<double> NumbersOf(const ordered_json& value) {
  std::vector<double> numbers;
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    // A blank text means no values, so it must not reach the split, where an empty item would be
    // converted as a number.
    if (colourtext::Trim(text).empty()) return numbers;
    for (const std::string_view item : colourtext::SplitStrict(text, ','))
      numbers.push_back(colourtext::ToNumber(colourtext::Trim(item)));
  } else if (value.is_array()) {
    for (const auto& item : value)
      if (item.is_number()) numbers.push_back(item.get<double>());
  }
  return numbers;
}

// The settings are copied as they stand; just the two white paper fields are converted from JSON,
// and they come out empty when the instrument holds neither a text nor an array there.
TInstrumentConditions ConditionsOf(const TInstrument& instrument) {
  TInstrumentConditions conditions;
  conditions.illuminant = instrument.illuminant;
  conditions.observer = instrument.observer;
  conditions.density_filter = instrument.density_filter;
  conditions.scan_mode = instrument.scan_mode;
  conditions.density_white_reference = instrument.density_white_reference;
  conditions.density_polarization_filter = instrument.density_polarization_filter;
  conditions.white_paper_remission = NumbersOf(instrument.white_paper_remission);
  conditions.white_paper_kcmy = NumbersOf(instrument.white_paper_kcmy);
  return conditions;
}

// The number goes into both _id and Number (12 gives "raw_12"), so it must be final before the
// call. Patches and WebSpeed are left to the caller.
TMeasurementRaw NewRawRecord(int number, const std::string& side, const TInstrument& instrument) {
  TMeasurementRaw m;
  m._id = "raw_" + std::to_string(number);
  m._type = "raw-measurement";
  m.Number = number;
  m.Side = side;
  m.Timestamp = TStr::GetISODate(Now(), false);
  m.Illuminant = instrument.illuminant;
  m.Observer = instrument.observer;
  m.DensityFilter = instrument.density_filter;
  m.InstrumentName = instrument.name;
  m.DensityPolarizationFilter = instrument.density_polarization_filter;
  m.DensityWhiteReference = instrument.density_white_reference;
  m.ColorimetricPolarizationFilter = instrument.colorimetric_polarization_filter;
  m.ColorimetricWhiteReference = instrument.colorimetric_white_reference;
  m.Backing = instrument.backing;
  return m;
}

// A size equal to the limit still passes.
void CheckFileSize(std::size_t size, const char* what) {
  if (size > kMaxScanFileSize)
    throw EGeneralError(fmt::format("{} is too large (more than {} bytes)", what, kMaxScanFileSize));
}

void CheckPatchCount(std::size_t count, const char* what) {
  if (count > kMaxScanPatches)
    throw EGeneralError(fmt::format("Too many patches in {} (more than {})", what, kMaxScanPatches));
}

namespace {

// Returns the name of the first group that holds an infinity or NaN, or nullptr when there is
// none. The names are literals, so the pointer outlives the patch.
const char* FirstNonFinite(const TPatchRaw& p) {
  for (double v : p.Remission)
    if (!std::isfinite(v)) return "Remission";
  for (double v : p.RemissionDensi)
    if (!std::isfinite(v)) return "RemissionDensi";
  // Groups of three values are padded with 0, which is finite and so cannot be reported.
  const struct {
    const char* name;
    double values[4];
  } groups[] = {
      {"CMYK", {p.CMYK.C, p.CMYK.M, p.CMYK.Y, p.CMYK.K}},
      {"TargetCMYK", {p.TargetCMYK.C, p.TargetCMYK.M, p.TargetCMYK.Y, p.TargetCMYK.K}},
      {"LAB", {p.LAB.L, p.LAB.a, p.LAB.b, 0}},
      {"XYZ", {p.XYZ.X, p.XYZ.Y, p.XYZ.Z, 0}},
      {"LCH", {p.LCH.L, p.LCH.C, p.LCH.h, 0}},
      {"Position", {p.Position, p.SpectralDensity, p.DominantDensity.Value, 0}},
  };
  for (const auto& group : groups)
    for (double v : group.values)
      if (!std::isfinite(v)) return group.name;
  return nullptr;
}

}  // namespace

// Stops at the first bad patch in list order. It belongs after the patches are completed, because
// computed values can turn out infinite or NaN as well as read ones.
void CheckFinite(const TMeasurementRaw& measurement, const char* what) {
  for (const TPatchRaw& patch : measurement.Patches)
    if (const char* name = FirstNonFinite(patch))
      throw EGeneralError(fmt::format("Patch {} in {}: {} is not a finite number (a measured value is out of range)",
                                      patch.Number, what, name));
}

}  // namespace vel::rawscan
