/*
 * Holds the name-to-member tables of the tone value raster and the grey aims, and finds the zone a
 * tint belongs to. Both grey look-ups go through MatchingZone, which walks kGrayZones, so code and
 * name come from the same match. SetDefaults walks the same table, which makes its row order part
 * of the behaviour.
 */
#include "documents/ColorbarParts.h"

#include <array>
#include <utility>

namespace vel {

const TFieldTable<TColorbarRaster>& TColorbarRaster::Fields() {
  using R = TColorbarRaster;
  static const TFieldTable<R> table(Field("HighLight", &R::HighLight), Field("Quarter", &R::Quarter),
                                    Field("Half", &R::Half), Field("TriQuarter", &R::TriQuarter),
                                    Field("Shadow", &R::Shadow));
  return table;
}

const TFieldTable<TGrayDefinition>& TGrayDefinition::Fields() {
  using G = TGrayDefinition;
  static const TFieldTable<G> table(Field("HighLight", &G::HighLight), Field("Quarter", &G::Quarter),
                                    Field("Half", &G::Half), Field("TriQuarter", &G::TriQuarter),
                                    Field("Shadow", &G::Shadow), Field("Solid", &G::Solid));
  return table;
}

std::string TColorbarRaster::ZoneOf(int position) const {
  const std::array<std::pair<int, const char*>, 5> zones{{{HighLight, "HighLight"},
                                                          {Quarter, "Quarter"},
                                                          {Half, "Half"},
                                                          {TriQuarter, "TriQuarter"},
                                                          {Shadow, "Shadow"}}};
  // The loop runs to the end without a break, so a later zone overrides an earlier one. With
  // Quarter and Half both at 50, position 50 gives "Half".
  std::string zone;
  for (const auto& [tint, name] : zones) {
    if (tint == position) zone = name;
  }
  return zone;
}

namespace {

struct GrayZone {
  TGrayArray TGrayDefinition::*aims;
  const char* name;
  const char* code;
};

constexpr std::array<GrayZone, 6> kGrayZones{{{&TGrayDefinition::HighLight, "HighLight", "cmy1"},
                                              {&TGrayDefinition::Quarter, "Quarter", "cmy2"},
                                              {&TGrayDefinition::Half, "Half", "cmy3"},
                                              {&TGrayDefinition::TriQuarter, "TriQuarter", "cmy4"},
                                              {&TGrayDefinition::Shadow, "Shadow", "cmy5"},
                                              {&TGrayDefinition::Solid, "Solid", "cmy"}}};

// The last zone whose first aim equals the tint.
const GrayZone* MatchingZone(const TGrayDefinition& grays, double cyanTint) {
  // An empty HighLight switches off the whole look-up, even when other zones hold aims.
  if (grays.HighLight.empty()) return nullptr;
  const GrayZone* match = nullptr;
  for (const auto& zone : kGrayZones) {
    const TGrayArray& aims = grays.*zone.aims;
    // The emptiness test must come first because an empty array has no front(). The comparison is
    // exact: with the aims of SetDefaults 75 finds TriQuarter and 75.5 finds nothing.
    if (!aims.empty() && aims.front() == cyanTint) match = &zone;
  }
  return match;
}

}  // namespace

std::string TGrayDefinition::GrayCodeOf(double cyanTint) const {
  const GrayZone* zone = MatchingZone(*this, cyanTint);
  return zone ? zone->code : "";
}

std::string TGrayDefinition::ZoneOf(double cyanTint) const {
  const GrayZone* zone = MatchingZone(*this, cyanTint);
  return zone ? zone->name : "";
}

void TGrayDefinition::SetDefaults() {
  const std::array<TGrayArray, 6> defaults{
      {{5, 4, 4}, {25, 19, 19}, {50, 40, 40}, {75, 66, 66}, {0, 0, 0}, {100, 100, 100}}};
  // Pairs defaults with kGrayZones by index, so both must keep the same order: index 4 is Shadow
  // with 0, 0, 0 and index 5 is Solid.
  for (std::size_t i = 0; i < kGrayZones.size(); ++i) {
    TGrayArray& aims = this->*kGrayZones[i].aims;
    if (aims.empty()) aims = defaults[i];
  }
}

}  // namespace vel
