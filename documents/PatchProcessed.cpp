/*
 * Maps a processed patch to JSON and picks the one density that represents it. The two density
 * functions work only on the patch passed in and change nothing. They choose by different fields:
 * GetDensity goes by patch type and ink channel, GetDensityForCMYK by ink name, so they can give
 * different numbers for the same patch.
 */
#include "documents/PatchProcessed.h"

#include "documents/DocText.h"

namespace vel {

using doctext::Lower;

const TFieldTable<TPatchProcessed>& TPatchProcessed::Fields() {
  using P = TPatchProcessed;
  // SlurAngle is the one entry with a default of its own: -1 marks a patch without a slur angle,
  // while a struct freshly made in code starts at 0.
  static const TFieldTable<P> table(
      Field("Number", &P::Number), Field("Remission", &P::Remission), Field("RemissionDensi", &P::RemissionDensi),
      Field("CMYK", &P::CMYK), Field("TargetCMYK", &P::TargetCMYK), Field("LAB", &P::LAB), Field("XYZ", &P::XYZ),
      Field("RGB", &P::RGB), Field("LCH", &P::LCH), Field("IsValid", &P::IsValid),
      Field("ExceptionMessage", &P::ExceptionMessage), Field("SpectralDensity", &P::SpectralDensity),
      Field("DominantDensity", &P::DominantDensity), Field("Position", &P::Position), Field("Key", &P::Key),
      Field("UnitNumber", &P::UnitNumber), Field("InkName", &P::InkName), Field("PatchType", &P::PatchType),
      Field("InkChannel", &P::InkChannel), Field("TVIPosition", &P::TVIPosition),
      Field("TVICalculatedValue", &P::TVICalculatedValue), Field("TVIZone", &P::TVIZone),
      Field("SlurAngle", &P::SlurAngle).Default(-1), Field("GrayCode", &P::GrayCode),
      Field("SeparationCMYK", &P::SeparationCMYK), Field("TargetLAB", &P::TargetLAB),
      Field("TargetLCH", &P::TargetLCH), Field("TargetDeltaE", &P::TargetDeltaE),
      Field("TargetDensity", &P::TargetDensity), Field("Density", &P::Density),
      Field("DensityBestMatch", &P::DensityBestMatch), Field("DeltaE", &P::DeltaE),
      Field("DeltaEBestMatch", &P::DeltaEBestMatch), Field("DeltaH", &P::DeltaH),
      Field("SccaTargetLAB", &P::SccaTargetLAB), Field("SccaDeltaE", &P::SccaDeltaE),
      Field("SccaDeltaH", &P::SccaDeltaH), Field("SccaDeltaEBestMatch", &P::SccaDeltaEBestMatch),
      Field("SccaDensityBestMatch", &P::SccaDensityBestMatch), Field("DryRemission", &P::DryRemission),
      Field("DryXYZ", &P::DryXYZ), Field("DryLAB", &P::DryLAB), Field("DryRGB", &P::DryRGB),
      Field("DryDensity", &P::DryDensity), Field("DryDeltaE", &P::DryDeltaE),
      Field("SccaDryDeltaE", &P::SccaDryDeltaE), Field("SccaDryDensityBestMatch", &P::SccaDryDensityBestMatch));
  return table;
}

double TPatchProcessed::GetDensity(const TPatchProcessed& patch) {
  // The type is compared in lower case, so "Spot" and "SPOT" count as spot patches too; every
  // other type ends here with its dominant density.
  if (Lower(patch.PatchType) != "spot") return patch.DominantDensity.Value;
  // The channel must be a capital K, C, M or Y. Any other non-empty text gives 0 and does not fall
  // back to the spectral density.
  if (!patch.InkChannel.empty()) {
    if (patch.InkChannel == "K") return patch.CMYK.K;
    if (patch.InkChannel == "C") return patch.CMYK.C;
    if (patch.InkChannel == "M") return patch.CMYK.M;
    if (patch.InkChannel == "Y") return patch.CMYK.Y;
    return 0;
  }
  // No channel and no density on K and C: nothing was measured for the spot.
  if (patch.CMYK.K == 0 && patch.CMYK.C == 0) return 0;
  // Reached with an empty channel when K or C is not 0: K 0, C 0.3 and a spectral density of 1.2
  // give 1.2.
  return patch.SpectralDensity;
}

// Neither PatchType nor InkChannel matters here. An ink named "Cyan" gives CMYK.C, while "Orange"
// gives the stored Density member, not the result of GetDensity.
double TPatchProcessed::GetDensityForCMYK(const TPatchProcessed& patch) {
  const std::string ink = Lower(patch.InkName);
  if (ink == "black") return patch.CMYK.K;
  if (ink == "cyan") return patch.CMYK.C;
  if (ink == "magenta") return patch.CMYK.M;
  if (ink == "yellow") return patch.CMYK.Y;
  return patch.Density;
}

}  // namespace vel
