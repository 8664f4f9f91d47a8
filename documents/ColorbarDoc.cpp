/*
 * Maps the colour bar and its nested records to JSON and answers questions about its patches.
 * Patches are tied to inks by position: entry i of a separation is the tint of ink i, in the order
 * K, C, M, Y and then the spots. Zone naming and grey codes both start from those tints, while
 * spot assignments are found by ink code. The field tables are built once, on first use, and
 * shared.
 */
#include "documents/ColorbarDoc.h"

#include <algorithm>
#include <map>

#include "common/Str.h"

namespace vel {

const TFieldTable<TColorbarPatch>& TColorbarPatch::Fields() {
  using P = TColorbarPatch;
  static const TFieldTable<P> table(Field("ink", &P::ink), Field("patch_type", &P::patch_type),
                                    Field("definition", &P::definition), Field("separation", &P::separation),
                                    Field("custom_width", &P::custom_width));
  return table;
}

const TFieldTable<TColorbarAssignment>& TColorbarAssignment::Fields() {
  using A = TColorbarAssignment;
  static const TFieldTable<A> table(Field("patch", &A::patch), Field("spot", &A::spot));
  return table;
}

const TFieldTable<TColorbarCustomPosition>& TColorbarCustomPosition::Fields() {
  using C = TColorbarCustomPosition;
  static const TFieldTable<C> table(Field("enabled", &C::enabled), Field("x1", &C::x1), Field("x2", &C::x2),
                                    Field("y1", &C::y1), Field("y2", &C::y2));
  return table;
}

const TFieldTable<TColorbarDoc>& TColorbarDoc::Fields() {
  using D = TColorbarDoc;
  static const TFieldTable<D> table(
      Field("_id", &D::_id), Field("_rev", &D::_rev), Field("type", &D::_type).Default("colorbar"),
      Field("name", &D::name), Field("creator", &D::creator), Field("first_patch", &D::first_patch),
      Field("height_mm", &D::height_mm), Field("inks", &D::inks).Default(4), Field("length", &D::length),
      Field("patch_width_mm", &D::patch_width_mm), Field("patches", &D::patches), Field("raster", &D::raster),
      Field("grays", &D::grays), Field("keys_start", &D::keys_start), Field("sequence", &D::sequence),
      Field("spot_assignment", &D::spot_assignment), Field("flip", &D::flip),
      Field("manual_first_patch", &D::manual_first_patch), Field("custom_position", &D::custom_position),
      Field("position_height", &D::position_height),
      Field("use_individual_patch_width", &D::use_individual_patch_width),
      Field("trigger_width", &D::trigger_width));
  return table;
}

// Index 4 is the first spot, so it gives "S1", and index 15 gives "S12".
std::string TColorbarDoc::InkCode(int inkIndex) {
  static const char* const kProcess[] = {"K", "C", "M", "Y"};
  if (inkIndex >= 0 && inkIndex < 4) return kProcess[inkIndex];
  return "S" + std::to_string(inkIndex - 3);
}

// An ink without an entry counts as assigned. If a code occurs twice, the first entry decides.
bool TColorbarDoc::IsInkAssigned(int inkIndex) const {
  const std::string code = InkCode(inkIndex);
  const auto found = std::find_if(spot_assignment.begin(), spot_assignment.end(),
                                  [&](const TColorbarAssignment& a) { return a.patch == code; });
  return found == spot_assignment.end() || found->spot != "N/A";
}

void TColorbarDoc::SetTVIPositionsInSequence() {
  // Maps tint to zone name. When two zones share a tint the later line wins: with tints 0, 25, 40,
  // 80, 0 a patch of tint 0 is named "Shadow" and one of 25 "Quarter".
  std::map<int, std::string> zones;
  zones[raster.HighLight] = "HighLight";
  zones[raster.Quarter] = "Quarter";
  zones[raster.Half] = "Half";
  zones[raster.TriQuarter] = "TriQuarter";
  zones[raster.Shadow] = "Shadow";
  for (auto& patch : sequence) {
    if (patch.patch_type != "TVI") continue;
    const auto zone = zones.find(ReturnTVIPosition(patch));
    // A tint that matches no zone leaves the patch's definition unchanged.
    if (zone != zones.end()) patch.definition = zone->second;
  }
}

// Only the sequence is turned round; first_patch and keys_start keep their values.
void TColorbarDoc::ReversePatches() { std::reverse(sequence.begin(), sequence.end()); }

std::string TColorbarDoc::ReturnGrayCode(const TColorbarDoc& doc, const TColorbarPatch& patch) {
  // Entry 1 exists only when the separation has at least two entries; shorter ones give an empty
  // code.
  if (patch.separation.size() < 2) return "";
  return doc.grays.GrayCodeOf(patch.separation[1]);
}

// Returns a reference into the document's sequence, so the document must outlive it and the
// sequence must not be changed meanwhile.
const TColorbarPatch& TColorbarDoc::ReturnPatchNumber(const TColorbarDoc& doc, int number, int firstPatch) {
  // Besides giving a clear error, this keeps the remainder below from dividing by zero.
  if (doc.sequence.empty()) throw EGeneralError("The colour bar \"" + doc.name + "\" has no patches");
  const auto count = static_cast<long long>(doc.sequence.size());
  // Number 1 with firstPatch 1 gives index 0. In a bar of 10 patches, number 11 gives 10 % 10 and
  // so index 0 again.
  long long index = (static_cast<long long>(number) + firstPatch - 2) % count;
  // The remainder of a negative number is negative in C++. Number 0 with firstPatch 1 gives -1,
  // which becomes the last patch.
  if (index < 0) index += count;
  return doc.sequence[static_cast<std::size_t>(index)];
}

// Looks in ink order, so black comes before cyan; {0, 40, 0, 0} gives 40.
int TColorbarDoc::ReturnTVIPosition(const TColorbarPatch& patch) {
  for (const int tint : patch.separation) {
    if (tint != 0) return tint;
  }
  return 0;
}

}  // namespace vel

