#pragma once
// The raw measurement that the instrument readers produce ("raw_" + sheet
// number), its patches, and one patch as an instrument reader delivers it.
#include <cstdint>
#include <string>
#include <vector>

#include "colour/ColorTypes.h"
#include "documents/ColorRecordsJson.h"
#include "documents/JsonMapping.h"

namespace vel {

struct TPatchFromInstrument {
  std::int32_t Number = 0;
  TRemission Remission;
  TRemission RemissionDensi;
  TCMYK CMYK;
  TCMYK TargetCMYK;
  TLAB LAB;
  TXYZ XYZ;
  TRGB RGB;
  TLCH LCH;
  std::int32_t Key = 0;
  double Position = 0;
  bool IsValid = false;
  std::string ExceptionMessage;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TPatchFromInstrument>& Fields();
};

struct TPatchRaw {
  std::int32_t Number = 0;
  TRemission Remission;
  TRemission RemissionDensi;
  TCMYK CMYK;
  TCMYK TargetCMYK;
  TLAB LAB;
  TXYZ XYZ;
  TRGB RGB;
  TLCH LCH;
  std::int32_t Key = 0;
  double Position = 0;
  bool IsValid = false;
  std::string ExceptionMessage;
  double SpectralDensity = 0;
  TDominantDensity DominantDensity;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TPatchRaw>& Fields();
};

struct TMeasurementRaw {
  std::string _id;
  std::string _rev;
  std::string _type;  // "type": "raw-measurement"
  std::int32_t Number = 0;
  std::string Side;
  std::string Timestamp;
  std::vector<TPatchRaw> Patches;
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
  double PaperDensity = 0;
  std::int64_t WebSpeed = 0;
  bool IsInvalid = false;
  std::int64_t SheetCounter = 0;

  TUndeclaredMembers undeclared;  // members of the stored document not declared here

  static const TFieldTable<TMeasurementRaw>& Fields();
};

}  // namespace vel
