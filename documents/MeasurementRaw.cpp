/*
 * Pairs the JSON names of a raw measurement, its patches and a single instrument reading with
 * their struct members. Each record type has its own table, built on the first call of its Fields
 * and shared from then on. The measurement's "Patches" entry holds TPatchRaw records, so a sheet
 * is described by two of these tables together.
 */
#include "documents/MeasurementRaw.h"

namespace vel {

// Covers the reading as the instrument delivers it, without the spectral and dominant density that
// TPatchRaw adds.
const TFieldTable<TPatchFromInstrument>& TPatchFromInstrument::Fields() {
  using P = TPatchFromInstrument;
  static const TFieldTable<P> table(
      Field("Number", &P::Number), Field("Remission", &P::Remission), Field("RemissionDensi", &P::RemissionDensi),
      Field("CMYK", &P::CMYK), Field("TargetCMYK", &P::TargetCMYK), Field("LAB", &P::LAB), Field("XYZ", &P::XYZ),
      Field("RGB", &P::RGB), Field("LCH", &P::LCH), Field("Key", &P::Key), Field("Position", &P::Position),
      Field("IsValid", &P::IsValid), Field("ExceptionMessage", &P::ExceptionMessage));
  return table;
}

// The first thirteen entries repeat those of TPatchFromInstrument under the same names; a field
// renamed in one table but not the other would no longer match between the two forms.
const TFieldTable<TPatchRaw>& TPatchRaw::Fields() {
  using P = TPatchRaw;
  static const TFieldTable<P> table(
      Field("Number", &P::Number), Field("Remission", &P::Remission), Field("RemissionDensi", &P::RemissionDensi),
      Field("CMYK", &P::CMYK), Field("TargetCMYK", &P::TargetCMYK), Field("LAB", &P::LAB), Field("XYZ", &P::XYZ),
      Field("RGB", &P::RGB), Field("LCH", &P::LCH), Field("Key", &P::Key), Field("Position", &P::Position),
      Field("IsValid", &P::IsValid), Field("ExceptionMessage", &P::ExceptionMessage),
      Field("SpectralDensity", &P::SpectralDensity), Field("DominantDensity", &P::DominantDensity));
  return table;
}

// Unlike the processed measurement, "type" has a default here but no second accepted value.
const TFieldTable<TMeasurementRaw>& TMeasurementRaw::Fields() {
  using M = TMeasurementRaw;
  // A member added to the struct needs an entry here too, because the table knows only the members
  // listed.
  static const TFieldTable<M> table(
      Field("_id", &M::_id), Field("_rev", &M::_rev), Field("type", &M::_type).Default("raw-measurement"),
      Field("Number", &M::Number), Field("Side", &M::Side), Field("Timestamp", &M::Timestamp),
      Field("Patches", &M::Patches), Field("Illuminant", &M::Illuminant), Field("Observer", &M::Observer),
      Field("ScanCondition", &M::ScanCondition), Field("DensityFilter", &M::DensityFilter),
      Field("InstrumentName", &M::InstrumentName),
      Field("DensityPolarizationFilter", &M::DensityPolarizationFilter),
      Field("DensityWhiteReference", &M::DensityWhiteReference),
      Field("ColorimetricPolarizationFilter", &M::ColorimetricPolarizationFilter),
      Field("ColorimetricWhiteReference", &M::ColorimetricWhiteReference), Field("Backing", &M::Backing),
      Field("PaperDensity", &M::PaperDensity), Field("WebSpeed", &M::WebSpeed), Field("IsInvalid", &M::IsInvalid),
      Field("SheetCounter", &M::SheetCounter));
  return table;
}

}  // namespace vel
