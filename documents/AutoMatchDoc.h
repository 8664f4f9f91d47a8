#pragma once
// The auto-match document: how a job is set up automatically when a scan
// arrives from a configured source (press, target sets, scoring, tone value
// curve, and the colour bar's tints and grey aims when the scan lacks them).
#include <string>

#include "documents/ColorbarParts.h"
#include "documents/JsonMapping.h"

namespace vel {

struct TAutoMatchDoc {
  std::string _id;
  std::string _rev;
  std::string _type;  // "type": "automatch"
  std::string name;
  std::string press;           // id of the press document
  std::string targetset;       // id of the target set
  std::string spot_targetset;  // id of the spot target set
  std::string spot_tolerances;
  std::string scoring;         // id of the scoring document
  std::string tvi_version;     // tone value standard
  std::string tvi_curve;       // tone value curve letter
  TColorbarRaster raster;
  TGrayDefinition grays;

  TUndeclaredMembers undeclared;  // members of the stored document not declared here

  static const TFieldTable<TAutoMatchDoc>& Fields();

  std::string GetTVIZone(int position) const { return raster.ZoneOf(position); }
  // The grey code of a grey patch by its cyan tint given as text (0 when
  // the text is not a whole number).
  static std::string ReturnGrayCode(const TAutoMatchDoc& doc, const std::string& grayPos);
  void SetDefaultGrays() { grays.SetDefaults(); }
  // The standard tints (0, 25, 40, 80, 0) when no raster is set.
  void SetDefaultRaster();
};

}  // namespace vel
