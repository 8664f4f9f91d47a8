#pragma once
// The colour-computation library: colour differences (CIE 1994, CIEDE2000,
// CMC), tone value increase, best match, substrate-corrected aims and the ink
// key of each colour-bar patch.
//
// Two faces over one implementation:
// - typed functions (namespace colorlib) that TColors calls per patch, so no
//   text is formatted or parsed on the hot path;
// - the text contract (TonaroDLL_...): CIELAB, spectrum and tone value texts
//   in, number or JSON texts out. Each text function parses its arguments and
//   calls the typed function; it never throws and answers "-1" (numbers) or
//   an empty text (objects) for input it cannot read.
// Every function is pure: no state, safe on any thread and on several at once.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "colour/ColorTypes.h"

namespace vel {
namespace colorlib {

// CIE 1994 with the graphic-arts weights (kL = 1, K1 = 0.045, K2 = 0.015);
// the chroma weights come from the reference.
double DeltaE94(const TLAB& measured, const TLAB& reference);
// CIEDE2000 (CIE 142-2001, kL = kC = kH = 1); symmetric.
double DeltaE2000(const TLAB& measured, const TLAB& reference);
// The same rounded to 0..8 decimals (halves to even), as RoundHalfEven gives
// it, by a quicker hue weighting whose error is bounded: nothing when that
// bound reaches a rounding boundary (or for a difference of about 0), where
// only the formula itself decides.
std::optional<double> QuickRoundedDeltaE2000(const TLAB& measured, const TLAB& reference, int decimals);
// CMC(l:c) with the reference as the standard.
double DeltaE_CMC(const TLAB& measured, const TLAB& reference, double l, double c);

// Tone value increase of one ink (the tone value input object: "paper_density",
// "points", one patch list per position, "solid_patches", "paper_patches",
// "filter"). The answer is {"dotgain": {"values": [{"patch", "value"}, ...]}}
// with the increase in percent (2 decimals) of every tint patch whose solid
// (and paper) gives a defined tone value; other tints are left out.
// Throws EGeneralError when the input is not an object.
nlohmann::ordered_json DensityToDotGain(const nlohmann::ordered_json& input);   // Murray-Davies
nlohmann::ordered_json LabToDotGain(const nlohmann::ordered_json& input);       // ISO 12647-1 colorimetric
nlohmann::ordered_json LabToDotGainSCTV(const nlohmann::ordered_json& input);   // ISO 20654 SCTV

// The same three methods on the tone value input as plain values, for callers
// that gather it themselves (the scan readers): no JSON on either side. The
// JSON functions above read their input into this form and write the answer.
struct TTonePatch {
  double patch = 0;
  std::optional<double> density;  // empty when not measured or not finite
  std::optional<TLAB> lab;        // empty unless all three are finite
};
struct TTonePosition {
  double nominal = 0;  // tone value position in percent
  std::vector<TTonePatch> tints;
};
struct TToneInput {
  double paperDensity = 0;
  std::vector<TTonePosition> positions;  // in "points" order
  std::vector<TTonePatch> solids;
  std::vector<TTonePatch> papers;
  std::string filter;
};
// One defined tone value increase, in percent rounded to 2 decimals.
struct TToneValue {
  double patch = 0;
  double value = 0;
};
// The answer values in input order: positions, then tints of a position.
std::vector<TToneValue> DensityToneValues(const TToneInput& input);
std::vector<TToneValue> LabToneValues(const TToneInput& input);
std::vector<TToneValue> SctvToneValues(const TToneInput& input);

// ISO 13655 substrate correction: the aim's XYZ times real paper XYZ over aim
// paper XYZ, component by component (D50 white). Throws EGeneralError when
// the aim paper has a tristimulus component of 0 or a value is not finite.
TLAB SubstrateCorrectedColAim(const TLAB& solid, const TLAB& paper, const TLAB& realPaper);

// The ink key of each patch of a colour bar: the patch centre
// (i + 0.5) x patchWidth, plus shift x keyWidth for the shifted form, divided
// by the key width and floored, plus the first key; clamped to 1..keyCount.
std::vector<int> AddKeyToPatch(int keyCount, double keyWidth, int patchCount, double patchWidth);
std::vector<int> AddKeyToPatchShifted(int keyCount, double keyWidth, int patchCount, double patchWidth,
                                      int firstKey, double shift);

// Measurement conditions of a best-match search, as indices.
struct TBestMatchConditions {
  int inkIndex = 0;       // 0 black, 1 cyan, 2 magenta, 3 yellow, 4 any other ink
  int illuminant = 3;     // row of the CIE illuminant table (3: D50)
  int observerAngle = 2;  // 2 or 10
  int statusT = 0;        // 1 Status T, 0 Status E
  int noAbsRel = 0;       // not 0: density of the spectrum relative to the paper
};
// Density of the solid at the ink film whose CIELAB (CIEDE2000) best matches
// the set point, and that difference; 0, 0 when no search is possible.
TBestMatchResult BestMatch(const TRemission& spectrum, const TRemission& paper, const TLAB& setPoint,
                           const TBestMatchConditions& conditions);

}  // namespace colorlib

// The compact CIELAB text of the colour-difference calls:
// {"type":"lab","L":..,"a":..,"b":..} with the numbers in general form.
std::string LibraryLabText(const TLAB& lab);

// --- The text contract.
std::string TonaroDLL_DeltaE2000(std::string_view measured, std::string_view reference);
std::string TonaroDLL_DeltaE94(std::string_view measured, std::string_view reference);
std::string TonaroDLL_DeltaE_CMC(std::string_view measured, std::string_view reference, double l, double c);
std::string TonaroDLL_DensityToDotGain(std::string_view input);
std::string TonaroDLL_LabToDotGain(std::string_view input);
std::string TonaroDLL_LabToDotGainSCTV(std::string_view input);
// Spectra as {"type": "spectrum", "values": [...]}, CIELAB as above; the last
// argument is the relative-density switch of the search.
std::string TonaroDLL_BestMatch(std::string_view spectrum, std::string_view paper, std::string_view lab, int inkIndex,
                                int illuminant, int observerAngle, int statusT, double setPointL, double setPointA,
                                double setPointB, int noAbsRel);
std::string TonaroDLL_BM_Expected_DeltaE(std::string_view spectrum, std::string_view paper, std::string_view lab,
                                         int inkIndex, int illuminant, int observerAngle, int statusT,
                                         double setPointL, double setPointA, double setPointB, int noAbsRel);
std::string TonaroDLL_SubstrateCorrectedColAim(std::string_view solid, std::string_view paper,
                                               std::string_view realPaper);
// A JSON array text of the keys; the last argument is unused.
std::string AddKeyToPatch(int keyCount, double keyWidth, int patchCount, double patchWidth, int reserved);
std::string AddKeyToPatchShifted(int keyCount, double keyWidth, int patchCount, double patchWidth, int firstKey,
                                 double shift, int reserved);

}  // namespace vel
