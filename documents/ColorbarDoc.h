#pragma once
// The colour-bar document: the control strip printed on every sheet, its
// patches in order, the tone value zones and the grey-balance aims. Every job
// database holds one per side ("colorbar_front", "colorbar_back").
#include <cstdint>
#include <string>
#include <vector>

#include "documents/ColorbarParts.h"
#include "documents/JsonMapping.h"

namespace vel {

struct TColorbarPatch {
  std::int32_t ink = 0;  // 0 black, 1 cyan, 2 magenta, 3 yellow, 3 + n spot Sn, -1 none
  std::string patch_type;  // "Solid", "Spot", "TVI", "CM", "CY", "MY", "Gray", "Paper", "Slur0", "Slur90", "NU"
  std::string definition;  // the ink or zone: "Cyan", "Quarter", "S2", ...
  std::vector<std::int32_t> separation;  // tint per ink index
  double custom_width = 0;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TColorbarPatch>& Fields();
};

struct TColorbarAssignment {
  std::string patch;  // ink code "K", "C", "M", "Y", "S1".."S12"
  std::string spot;   // spot ink name; "N/A" = none

  static const TFieldTable<TColorbarAssignment>& Fields();
};

struct TColorbarCustomPosition {
  bool enabled = false;
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TColorbarCustomPosition>& Fields();
};

struct TColorbarDoc {
  std::string _id;
  std::string _rev;
  std::string _type;  // "type": "colorbar"
  std::string name;
  std::string creator;
  std::int32_t first_patch = 0;
  double height_mm = 0;
  std::int32_t inks = 0;  // 4 when empty
  double length = 0;
  double patch_width_mm = 0;
  std::int32_t patches = 0;
  TColorbarRaster raster;
  TGrayDefinition grays;
  std::vector<std::int32_t> keys_start;
  std::vector<TColorbarPatch> sequence;
  std::vector<TColorbarAssignment> spot_assignment;
  bool flip = false;
  bool manual_first_patch = false;
  TColorbarCustomPosition custom_position;
  double position_height = 0;
  bool use_individual_patch_width = false;
  double trigger_width = 0;

  TUndeclaredMembers undeclared;  // members of the stored document not declared here

  static const TFieldTable<TColorbarDoc>& Fields();

  // The ink code of an ink index: "K", "C", "M", "Y", then "S1".."S12".
  static std::string InkCode(int inkIndex);

  std::string GetTVIZone(int position) const { return raster.ZoneOf(position); }
  // False only when the first assignment of the index's ink code is "N/A".
  bool IsInkAssigned(int inkIndex) const;
  void SetDefaultGrays() { grays.SetDefaults(); }
  // Names every tone value patch by the zone of its tint.
  void SetTVIPositionsInSequence();
  void ReversePatches();

  // The grey code of a grey patch by its cyan tint (separation entry 1).
  static std::string ReturnGrayCode(const TColorbarDoc& doc, const TColorbarPatch& patch);
  // The patch under measured patch `number` when the bar starts at measured
  // patch `firstPatch`; the bar repeats along the sheet. Throws EGeneralError
  // for a colour bar without patches.
  static const TColorbarPatch& ReturnPatchNumber(const TColorbarDoc& doc, int number, int firstPatch);
  // The first non-zero tint of the patch; 0 when there is none.
  static int ReturnTVIPosition(const TColorbarPatch& patch);
  // Reads a colour bar from a ".json", ".cbf", ".xml" or ".stp" file (the
  // extension in any case); an empty record for other extensions. Throws
  // EGeneralError naming the file kind and the place for a malformed file.
  static TColorbarDoc ImportColorbar(const std::string& filePath);
};

}  // namespace vel
