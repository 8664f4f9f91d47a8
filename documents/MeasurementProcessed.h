#pragma once
// A measured sheet as stored in its job database ("measurement_" + number):
// the sheet's conditions and one processed entry per colour-bar patch.
#include <cstdint>
#include <string>
#include <vector>

#include "colour/ColorTypes.h"
#include "documents/ColorRecordsJson.h"
#include "documents/JsonMapping.h"
#include "documents/PatchProcessed.h"

namespace vel {

struct TMeasurementProcessed {
  std::string _id;
  std::string _rev;
  std::string _type;  // "type": "processed-measurement", also in place of "raw-measurement"
  std::int32_t Number = 0;
  std::string Side;
  std::string Timestamp;
  std::string Illuminant;
  std::string Observer;
  std::string ScanCondition;
  std::string DensityFilter;
  std::string InstrumentName;
  bool DensityPolarizationFilter = false;
  std::string DensityWhiteReference;
  bool ColorimetricPolarizationFilter = false;
  std::string ColorimetricWhiteReference;
  std::string Backing;
  std::vector<std::string> Inks;
  std::vector<std::string> InksOnPress;
  ordered_json InksRGB;  // ink name -> display colour
  std::int32_t FirstPatch = 0;
  double PatchWidth = 0;
  double PatchHeight = 0;
  std::int32_t PressKeys = 0;
  std::vector<TPatchProcessed> Patches;
  double PaperDensity = 0;
  double PaperDE2000 = 0;
  TRemission PaperRemission;
  TLAB PaperLAB;
  std::string PaperSource;
  double MidtoneSpread = 0;
  std::string User;
  std::int64_t WebSpeed = 0;
  bool IsDeleted = false;
  std::int64_t SheetCounter = 0;

  TUndeclaredMembers undeclared;  // members of the stored document not declared here

  static const TFieldTable<TMeasurementProcessed>& Fields();
};

}  // namespace vel
