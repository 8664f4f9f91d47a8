// Target set from a processed measurement of a printed sheet: the patches'
// densities, CIELAB and spectra averaged per ink.
#include <cctype>
#include <string>

#include <fmt/format.h>

#include "colour/AverageCalculator.h"
#include "colour/TargetsetDoc.h"
#include "colour/TargetsetImport.h"
#include "common/Str.h"
#include "documents/MeasurementProcessed.h"

namespace vel {

namespace {

using namespace targetsetimport;

// The shortest remission list that Collect accepts and the length of the spectrum that InkTarget
// writes; values past the 31st are ignored.
constexpr int kSpectrumValues = 31;  // 400..700 nm in 10 nm steps

// Adds each patch's values under text keys that InkTarget and ToneAim build again to read the
// averages, so a key must be spelled the same in all three. Patches of any other type, and solids
// that are not process inks, add nothing.
void Collect(const TMeasurementProcessed& measurement, TAverageCalculator& averages) {
  for (const TPatchProcessed& patch : measurement.Patches) {
    const std::string& n = patch.InkName;
    const std::string& type = patch.PatchType;
    // Only solids are checked by ink name. The other types go in under whatever name the patch
    // has, and that average is read only if the name is one of the standard ink names.
    if ((type == "Solid" && IsProcessInk(n)) || TStr(type).IsOneOf({"CM", "CY", "MY", "Gray", "Paper"})) {
      averages.AddValue("density_" + n, patch.Density);
      averages.AddValue("L_" + n, patch.LAB.L);
      averages.AddValue("a_" + n, patch.LAB.a);
      averages.AddValue("b_" + n, patch.LAB.b);
      // Only a complete spectrum is averaged; a shorter one would mix
      // wavelengths of different patches.
      if (patch.Remission.size() >= kSpectrumValues) {
        for (int i = 0; i < kSpectrumValues; ++i) {
          // The index and the ink name stand together without a separator: the 400 nm value of
          // cyan goes under "Remission_0cyan", the 700 nm value under "Remission_30cyan".
          averages.AddValue(fmt::format("Remission_{}{}", i, n), patch.Remission[static_cast<std::size_t>(i)]);
        }
      }
    } else if (type == "TVI") {
      // Gives keys such as "TVI_L_Quarter_black". Tone patches of every ink are collected, but
      // ToneAim reads only those of black.
      const std::string zone = patch.TVIZone + "_" + n;
      averages.AddValue("TVI_L_" + zone, patch.LAB.L);
      averages.AddValue("TVI_a_" + zone, patch.LAB.a);
      averages.AddValue("TVI_b_" + zone, patch.LAB.b);
    }
  }
}

TLAB ToneAim(const TAverageCalculator& averages, const std::string& zone) {
  const std::string key = zone + "_black";
  // Testing L is enough because Collect adds L, a and b together. A zone without patches gives 0,
  // 0, 0.
  if (!averages.ContainsKey("TVI_L_" + key)) return TLAB{};
  return TLAB{averages.CalculateAverage("TVI_L_" + key, 2), averages.CalculateAverage("TVI_a_" + key, 2),
              averages.CalculateAverage("TVI_b_" + key, 2)};
}

// Builds a target for the ink even when the sheet had no patch of it; density and spectrum then
// keep their defaults and the CIELAB target is 0, 0, 0.
TInkTargetDoc InkTarget(const std::string& c, const TAverageCalculator& averages, const TToneCurves& curves) {
  TInkTargetDoc ink = NewInkTarget(c);
  if (IsProcessInk(c)) {
    ink.color = c;
    ink.color[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(ink.color[0])));
    ink.color_type = "Solid";
    SetToneValueTargets(ink, curves);
    ink.delta_e.tolerance = {5, 6, 6};
    if (c == "black") {
      ink.lab_g7 = TG7LAB{ToneAim(averages, "Quarter"), ToneAim(averages, "Half"), ToneAim(averages, "TriQuarter")};
    }
  } else if (TStr(c).IsOneOf({"cmy1", "cmy2", "cmy3", "cmy4", "cmy5"})) {
    ink.color_type = "Gray";
    ink.delta_e.tolerance = {4, 5, 5};
  } else if (c == "paper") {
    ink.color_type = "Paper";
    ink.delta_e.tolerance = {10, 11, 11};
  } else if (c != "cmyk") {
    if (c == "cmy") ink.color = "C+M+Y";
    ink.color_type = "Overprint";
    ink.delta_e.tolerance = {10, 11, 11};
  }
  // Index 0 answers for the whole spectrum, since Collect adds either all 31 values of a patch or
  // none.
  if (averages.ContainsKey("Remission_0" + c)) {
    ink.spectrum.start = 400;
    ink.spectrum.step = 10;
    for (int i = 0; i < kSpectrumValues; ++i) {
      ink.spectrum.colorimetric.push_back(averages.CalculateAverage(fmt::format("Remission_{}{}", i, c), 4));
    }
  }
  ink.density.tolerance = {0.05, 0.1};
  if (averages.ContainsKey("density_" + c)) ink.density.target = averages.CalculateAverage("density_" + c, 2);
  TLAB lab;
  if (averages.ContainsKey("L_" + c)) {
    lab = TLAB{averages.CalculateAverage("L_" + c, 2), averages.CalculateAverage("a_" + c, 2),
               averages.CalculateAverage("b_" + c, 2)};
  }
  SetLab(ink, lab);
  return ink;
}

TTargetsetDoc ImportMeasurement(const std::string& rawFile, TTargetsetDoc doc, const TToneCurves& curves) {
  doc.errors = TJson::array();
  const TJson parsed = TJson::parse(rawFile);
  // Valid JSON may also be an array or a bare value, which must be refused before it is mapped to
  // a record.
  if (!parsed.is_object()) throw EGeneralError("The text is no measurement document");
  const TMeasurementProcessed measurement = FromJson<TMeasurementProcessed>(parsed);
  TAverageCalculator averages;
  Collect(measurement, averages);
  for (const std::string& c : TTargetsetDoc::StandardInkNames()) doc.inks[c] = ToJson(InkTarget(c, averages, curves));
  // Comes after the loop because it works from the CIELAB targets already stored in the inks.
  return TTargetsetDoc::CalculateNDPC(doc);
}

}  // namespace

TTargetsetDoc TTargetsetDoc::ImportFromMeasurement(const std::string& rawFile, const TJson& cmy1Points,
                                                   const TJson& cmy2Points, const TJson& cmy3Points,
                                                   const TJson& cmy4Points, const TJson& cmy5Points,
                                                   const TJson& tvi, const std::string& tviK,
                                                   const std::string& tviC, const std::string& tviM,
                                                   const std::string& tviY, const std::string& grayStandard) {
  // The grey and curve arguments are handled inside the block too, so a failure there gets the
  // same message prefix as unreadable JSON.
  try {
    const TToneCurves curves{tvi, tviK, tviC, tviM, tviY};
    return ImportMeasurement(
        rawFile, CommonStart(cmy1Points, cmy2Points, cmy3Points, cmy4Points, cmy5Points, grayStandard), curves);
  } catch (const std::exception& e) {
    throw EGeneralError(std::string("Error parsing job template JSON: ") + e.what());
  }
}

}  // namespace vel
