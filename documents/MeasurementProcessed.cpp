/*
 * Supplies the single table that pairs each JSON member name of a processed sheet measurement with
 * the struct member holding its value. The patches and colour values inside the sheet are records
 * with mappings of their own, so only their outer names appear here.
 */
#include "documents/MeasurementProcessed.h"

namespace vel {

// The table is a function-local static: the first call builds it, even when several threads arrive
// at once, and later calls return the same object, so callers may keep the reference.
const TFieldTable<TMeasurementProcessed>& TMeasurementProcessed::Fields() {
  using M = TMeasurementProcessed;
  // The quoted names are the stored format, so renaming a C++ member is harmless to saved
  // documents but changing a string is not. "type" is held in _type.
  static const TFieldTable<M> table(
      Field("_id", &M::_id), Field("_rev", &M::_rev),
      Field("type", &M::_type).Default("processed-measurement").When("raw-measurement"),
      Field("Number", &M::Number), Field("Side", &M::Side), Field("Timestamp", &M::Timestamp),
      Field("Illuminant", &M::Illuminant), Field("Observer", &M::Observer),
      Field("ScanCondition", &M::ScanCondition), Field("DensityFilter", &M::DensityFilter),
      Field("InstrumentName", &M::InstrumentName),
      Field("DensityPolarizationFilter", &M::DensityPolarizationFilter),
      Field("DensityWhiteReference", &M::DensityWhiteReference),
      Field("ColorimetricPolarizationFilter", &M::ColorimetricPolarizationFilter),
      Field("ColorimetricWhiteReference", &M::ColorimetricWhiteReference), Field("Backing", &M::Backing),
      Field("Inks", &M::Inks), Field("InksOnPress", &M::InksOnPress), Field("InksRGB", &M::InksRGB),
      Field("FirstPatch", &M::FirstPatch), Field("PatchWidth", &M::PatchWidth),
      Field("PatchHeight", &M::PatchHeight), Field("PressKeys", &M::PressKeys), Field("Patches", &M::Patches),
      Field("PaperDensity", &M::PaperDensity), Field("PaperDE2000", &M::PaperDE2000),
      Field("PaperRemission", &M::PaperRemission), Field("PaperLAB", &M::PaperLAB),
      Field("PaperSource", &M::PaperSource), Field("MidtoneSpread", &M::MidtoneSpread), Field("User", &M::User),
      Field("WebSpeed", &M::WebSpeed), Field("IsDeleted", &M::IsDeleted), Field("SheetCounter", &M::SheetCounter));
  return table;
}

}  // namespace vel
