#pragma once
// The parts of a colour bar that the auto-match document shares: the tints
// of the five tone value zones and the grey-balance aims, with the
// classifications built on them.
#include <cstdint>
#include <string>

#include "colour/ColorTypes.h"
#include "documents/JsonMapping.h"

namespace vel {

// Tint percentages of the five tone value zones.
struct TColorbarRaster {
  std::int32_t HighLight = 0;
  std::int32_t Quarter = 0;
  std::int32_t Half = 0;
  std::int32_t TriQuarter = 0;
  std::int32_t Shadow = 0;

  static const TFieldTable<TColorbarRaster>& Fields();

  // The zone whose tint equals the position ("HighLight", "Quarter", "Half",
  // "TriQuarter", "Shadow"); of equal tints the later zone; "" for none.
  std::string ZoneOf(int position) const;
};

// The C, M, Y tints of each zone's grey-balance patch.
struct TGrayDefinition {
  TGrayArray HighLight;
  TGrayArray Quarter;
  TGrayArray Half;
  TGrayArray TriQuarter;
  TGrayArray Shadow;
  TGrayArray Solid;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TGrayDefinition>& Fields();

  // The grey code ("cmy1".."cmy5", "cmy" for Solid) of the zone whose first
  // (cyan) tint equals the tint; of equal tints the later zone; "" when no
  // zone matches or HighLight is empty.
  std::string GrayCodeOf(double cyanTint) const;
  // The zone name ("HighLight".."Shadow", "Solid") by the same comparison.
  std::string ZoneOf(double cyanTint) const;
  // Fills each empty zone with its standard aims; filled zones stay.
  void SetDefaults();
};

}  // namespace vel
