#pragma once
// TColors: the colour library of the system. Only class functions, no state;
// the tables behind it are constant, so every function may run on any thread
// at the same time (the readers call them per patch on worker threads).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "colour/ColorTypes.h"
#include "colour/InstrumentConditions.h"
#include "colour/MissingRemission.h"

namespace vel {

class TColors {
 public:
  TColors() = delete;

  // --- Text parsers: never raise; bad numbers read as 0, a wrong item count
  // gives the all-zero record. Items are split at every single separator.

  // "C M Y K" or one value for all four; rounded to `decimals` unless -1.
  static TCMYK MapCMYKToObject(std::string_view inputCMYK, int decimals);
  // Trimmed "L a b"; rounded to `decimals` unless -1.
  static TLAB MapLABToObject(std::string_view inputLAB, int decimals);
  static TXYZ MapXYZToObject(std::string_view inputXYZ);
  static TLCH MapLCHToObject(std::string_view inputLCH);
  // A reflectance list (optionally in brackets) that begins at startingValue
  // nm in 10 nm steps, cut to 400..700 nm (at most 31 values).
  // useMaxOne has no effect.
  static TRemission MapRemissionToArray(std::string_view inputRemission, char delimiter, int startingValue,
                                        bool useMaxOne);
  static TGrayArray GraysToArray(std::string_view sourceString);
  static int GetTVIPositionFromScreen(std::string_view screenValue, char delimiter);
  static int GetGrayPositionFromScreen(std::string_view screenValue, char delimiter);
  static std::string MapSeparationArrayToString(const std::vector<int>& arr);

  // --- Patch-type vocabularies of the scan files.
  static std::string MapXMLPatchType(std::string_view patchType, std::string_view inkName);
  static std::string MapSVFPatchType(std::string_view patchType, std::string_view inkName);
  static int MapSVFGrayCode(std::string_view patchType);
  // Unit numbers "1+2" with their ink names ({"1": "cyan", ...}) -> "cm".
  static std::string MapSVFOverprint(std::string_view unitNumbers, const nlohmann::ordered_json& inkNames);

  // --- Choices on densities.
  static std::string MaxDensity(const TCMYK& cmyk);
  static TDominantDensity DominantDensity(const TCMYK& inputCMYK);
  static double SpectralDensityFromChannel(const TCMYK& inputCMYK, std::string_view channelCode);

  // --- Conversions.
  static TLCH LABToLCh(const TLAB& lab);
  static TLAB LChToLAB(const TLCH& lch);
  // Inverse CIELAB with the D65 white.
  static TXYZ LABToXYZ(const TLAB& lab);
  // CIELAB with the D50 / 2 degree white 96.43 / 100 / 82.52; each value
  // rounded with the rounding digit `decimals` (-2: two decimals).
  static TLAB XYZToLAB(const TXYZ& xyz, int decimals);
  // CIELAB relative to the white of the illuminant and observer that the
  // tristimulus values were computed with (D50 / 2 degree as above).
  static TLAB XYZToLAB(const TXYZ& xyz, int decimals, std::string_view illuminant, std::string_view observer);
  // The white the above takes for an illuminant and observer, and CIELAB
  // relative to a white so found (for many values under one condition).
  static TXYZ LabWhite(std::string_view illuminant, std::string_view observer);
  static TLAB XYZToLAB(const TXYZ& xyz, int decimals, const TXYZ& white);
  static TRGB XYZToRGB(const TXYZ& xyz);
  static TRGB CMYKToRGB(const TCMYK& cmyk, double targetDensity);
  static double AdjustABForGrayBalance(double paperAB, int position);
  // Tristimulus values of a 31-value spectrum (400..700 nm, 10 nm) under the
  // illuminant and observer; zeros for any other length.
  static TXYZ SpectrumToXYZ(const TRemission& spectrum, std::string_view illuminant, std::string_view observer);
  static TXYZ SpectrumToXYZ(const TRemission& spectrum, const TInstrumentConditions& instrument);

  // --- Densities.
  // The status-density weight [status][filter][index] (status 1: Status T,
  // 0: Status E; filter 0 visual, 1 red, 2 green, 3 blue; index 0..30 for
  // 400..700 nm); 0 outside the table.
  static double weightingDensity(int noStatus, int noFilter, int nIndex);
  // Reflection density through a status filter; 0 when it has none.
  static double SpectrumToDensity(const TRemission& spectrum, int noStatus, int noFilter);
  // Density around the absorption peak of a 31-value spectrum, 2 decimals.
  // Throws EMissingRemission.
  static double SpectrumToSpectralDensity(const TRemission& spectrum);
  // Visual, red, green and blue status densities (K, C, M, Y), 2 decimals.
  static TCMYK SpectrumToCMYKDensity(const TRemission& spectrum, const TInstrumentConditions& instrument);
  // Status densities relative to the paper when the instrument measures
  // against paper. The measurement condition (M0..M3) selects nothing different.
  static TCMYK SpectrumToCMYKDensityXRiteDebug(const TRemission& spectrum, const TInstrumentConditions& instrument);
  // Black as above; cyan, magenta and yellow absolute minus the paper's.
  static TCMYK SpectrumToCMYKDensityXRite(const TRemission& spectrum, const TInstrumentConditions& instrument);

  // --- G7.
  // The neutral print density curve: 21 densities relative to the paper for
  // tints 0, 5, ..., 100 %.
  static nlohmann::ordered_json G7NPDC(TNDPC channel, double paperDensity, double solidDensity);

  // --- Colour differences.
  // By formula name: "CIE L*a*b*" (DeltaE 76), "CMC" (l 1, c 2), "CIE 2000",
  // "CIE 94"; any other name, and a formula without an answer (-1 or not a
  // number), gives DeltaE 76. Rounded with the rounding digit `decimals`.
  static double DeltaE(const TLAB& measuredLAB, const TLAB& referenceLAB, std::string_view formula, int decimals);
  // The same with the formula's name looked up once (for many differences
  // by one formula).
  enum class TDeltaEFormula { Unknown, CIE76, CMC, CIE2000, CIE94 };
  static TDeltaEFormula DeltaEFormulaOf(std::string_view formula);
  static double DeltaE(const TLAB& measuredLAB, const TLAB& referenceLAB, TDeltaEFormula formula, int decimals);
  // Euclidean CIELAB difference rounded with the rounding digit `decimals`.
  static double DeltaE76(const TLAB& measuredLAB, const TLAB& referenceLAB, int decimals);
  static double DeltaE94(const TLAB& measuredLAB, const TLAB& referenceLAB);
  static double DeltaE2000(const TLAB& measuredLAB, const TLAB& referenceLAB);
  static double DeltaE_CMC(const TLAB& measuredLAB, const TLAB& referenceLAB, double factorLforDeltaECMC,
                           double factorCforDeltaECMC);
  // Hue difference to 2 decimals; a target a or b of exactly 0 counts as
  // 0.01; -1 when rounding makes the radicand negative (or it is not a number).
  static double DeltaH(double measuredA, double measuredB, double targetA, double targetB);
  // a/b difference to 1 decimal.
  static double DeltaAB(double measuredA, double measuredB, double targetA, double targetB);

  // --- Tone value increase of one ink (tone value input -> result with
  // "values" of {"patch", "value"}). Throw EGeneralError for an input that is
  // not an object.
  static nlohmann::ordered_json DensityToDotgain(const nlohmann::ordered_json& input);
  static nlohmann::ordered_json LabToDotgain(const nlohmann::ordered_json& input);
  static nlohmann::ordered_json LabToSCTVDotgain(const nlohmann::ordered_json& input);

  // --- Best match and substrate correction.
  // The density of the solid at the ink film whose CIELAB (by deltaEFormula)
  // best matches the set point, and that difference; 0, 0 when it cannot be
  // found. `Lab` is not used.
  static TBestMatchResult BestMatch(const TRemission& spectrum, const TRemission& spectrumPaperwhite, const TLAB& Lab,
                                    const TInstrumentConditions& instrument, double setPoint_L, double setPoint_a,
                                    double setPoint_b, int noAbsRel, std::string_view inkName,
                                    std::string_view deltaEFormula);
  // The library's best match (CIEDE2000 to the target): its density, and its
  // colour difference.
  static double DensityBM(const TRemission& patchRemission, const TLAB& patchLAB, const TRemission& paperRemission,
                          const TLAB& targetLAB, const TInstrumentConditions& instrument, std::string_view inkName);
  static double DensityBMDeltaE(const TRemission& patchRemission, const TLAB& patchLAB,
                                const TRemission& paperRemission, const TLAB& targetLAB,
                                const TInstrumentConditions& instrument, std::string_view inkName);
  // The solid aim moved from the aim paper to the real paper (ISO 13655
  // tristimulus scaling); 0, 0, 0 when that fails.
  static TLAB SubstrateCorrectedColAim(const TLAB& solidLAB, const TLAB& paperLAB, const TLAB& realPaperLAB);

 private:
  // The best match of a spectrum against several set points resolves the
  // instrument's density filter and ink filter once.
  friend class TInstrumentBestMatch;

  // Row of the illuminant table (exact name; D65 for any other text).
  static int IlluminantIndex(std::string_view name);
  // 10 for "10_Degree", "10" and "O10", else 2.
  static int ObserverAngle(std::string_view name);
  // 1 (Status T) for "ISO_T" and "StatusT", else 0 (Status E).
  static int IsStatusT(std::string_view densityFilter);
  // The filter index of an ink: black 0, cyan 1, magenta 2, yellow 3 (any
  // letter case), anything else 4.
  static int InkNameToIndex(std::string_view inkName);
};

}  // namespace vel
