#pragma once
// One patch of a processed measurement: measured values, targets and
// differences.
#include <cstdint>
#include <string>

#include "colour/ColorTypes.h"
#include "documents/ColorRecordsJson.h"
#include "documents/JsonMapping.h"

namespace vel {

struct TPatchProcessed {
  std::int32_t Number = 0;
  TRemission Remission;
  TRemission RemissionDensi;
  TCMYK CMYK;
  TCMYK TargetCMYK;
  TLAB LAB;
  TXYZ XYZ;
  TRGB RGB;
  TLCH LCH;
  bool IsValid = false;
  std::string ExceptionMessage;
  double SpectralDensity = 0;
  TDominantDensity DominantDensity;
  double Position = 0;
  std::int32_t Key = 0;
  std::int32_t UnitNumber = 0;
  std::string InkName;
  std::string PatchType;
  std::string InkChannel;
  std::int32_t TVIPosition = 0;
  double TVICalculatedValue = 0;
  std::string TVIZone;
  std::int32_t SlurAngle = 0;  // -1 when not a slur patch (the default)
  std::string GrayCode;
  std::string SeparationCMYK;
  TLAB TargetLAB;
  TLCH TargetLCH;
  double TargetDeltaE = 0;
  double TargetDensity = 0;
  double Density = 0;
  double DensityBestMatch = 0;
  double DeltaE = 0;
  double DeltaEBestMatch = 0;
  double DeltaH = 0;
  TLAB SccaTargetLAB;
  double SccaDeltaE = 0;
  double SccaDeltaH = 0;
  double SccaDeltaEBestMatch = 0;
  double SccaDensityBestMatch = 0;
  TRemission DryRemission;
  TXYZ DryXYZ;
  TLAB DryLAB;
  TRGB DryRGB;
  double DryDensity = 0;
  double DryDeltaE = 0;
  double SccaDryDeltaE = 0;
  double SccaDryDensityBestMatch = 0;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TPatchProcessed>& Fields();

  // The density that stands for the patch: the dominant density, for a spot
  // patch the density of its ink channel or else its spectral density.
  static double GetDensity(const TPatchProcessed& patch);
  // The measured density of a process ink's channel; the patch's Density for
  // any other ink.
  static double GetDensityForCMYK(const TPatchProcessed& patch);
};

}  // namespace vel
