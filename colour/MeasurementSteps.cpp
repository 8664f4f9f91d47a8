/*
 * Compares the patches of a measurement with the press's ink targets and computes the tone values
 * of the tint patches. The Process methods take one patch at a time, fill in its target and
 * difference fields, and gather solids, tints and papers in the object. Tone values need all of
 * these together, so Finish or FinishToneValues must run after the last patch; they write the
 * results back into the measurement's patches. Target and alias lookups are remembered in the
 * object between calls. FindNonFinite uses none of this state and examines a measurement as it
 * stands.
 */
#include "colour/MeasurementSteps.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "colour/Colors.h"
#include "common/Rounding.h"
#include "common/Str.h"

namespace vel {

namespace {

// The match is exact and in lower case. An ink that fails it is treated as a spot colour by
// ToneValues.
bool IsProcessInk(std::string_view ink) {
  return ink == "black" || ink == "cyan" || ink == "magenta" || ink == "yellow";
}

// A number member; text is read tolerantly; anything else is 0.
double NumberOf(const TJson& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return TStr(value.get<std::string>()).ToDoubleSafe(0);
  return 0;
}

// A missing key, a value that is not an array and an array that is too short all give 0, so an
// absent target cannot be told from a target of 0.
double Element(const TJson& object, const char* key, std::size_t index) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_array() || found->size() <= index) return 0;
  return NumberOf((*found)[index]);
}

TLAB LabTarget(const TJson& target) {
  return TLAB{Element(target, "lab_target", 0), Element(target, "lab_target", 1), Element(target, "lab_target", 2)};
}

// The value sits one level down: {"density": {"target": 1.45}} gives 1.45.
double DensityTarget(const TJson& target) {
  auto density = target.find("density");
  if (density == target.end() || !density->is_object()) return 0;
  auto value = density->find("target");
  return value == density->end() ? 0 : NumberOf(*value);
}


}  // namespace

TMeasurementSteps::TMeasurementSteps(const TPressDoc& pressDoc, const TJson& it, std::string deltaEFormula,
                                     std::string tviFormula, const TAutoMatchDoc& autoMatchDoc, const TJson& aliases)
    : FPress(pressDoc),
      FInkTargets(it),
      FDeltaEFormula(std::move(deltaEFormula)),
      FTviFormula(std::move(tviFormula)),
      FAutoMatch(autoMatchDoc),
      FAliases(aliases) {}

// Each name goes through the alias table once; repeats are answered from FResolved.
const std::string& TMeasurementSteps::ResolveInkAlias(const std::string& name) {
  auto found = FResolved.find(name);
  if (found == FResolved.end()) found = FResolved.emplace(name, FAliases.Resolve(name)).first;
  return found->second;
}

// Returns nullptr when the ink has no usable target. Both outcomes are remembered in FTargets, so
// the JSON is searched once per name.
const TMeasurementSteps::TInkTarget* TMeasurementSteps::Target(std::string_view name) {
  for (const TInkTarget& known : FTargets)
    if (known.name == name) return known.json ? &known : nullptr;
  // The entry is added before the checks on purpose: when one of them fails, it stays without
  // json, and the next call for this name finds that miss at once.
  TInkTarget& target = FTargets.emplace_back();
  target.name = name;
  if (!FInkTargets.is_object()) return nullptr;
  auto found = FInkTargets.find(target.name);
  if (found == FInkTargets.end() || !found->is_object() || found->empty()) return nullptr;
  // Points into FInkTargets instead of copying, so that document must not change while these
  // entries are in use.
  target.json = &*found;
  target.density = DensityTarget(*found);
  target.lab = LabTarget(*found);
  target.deltaE = Element(*found, "deltae", 0);
  // An ink may name its own colour difference formula. ProcessSolid uses it; overprint, gray and
  // paper patches are compared with the general formula.
  if (auto own = found->find("delta_e_formula"); own != found->end() && own->is_string() && !own->empty())
    target.ownFormula = own->get<std::string>();
  return &target;
}

void TMeasurementSteps::ApplyTarget(TPatchProcessed& patch, const TInkTarget& target,
                                    const std::string& formula) const {
  patch.TargetDensity = target.density;
  patch.TargetLAB = target.lab;
  // Reads the target CIELAB back from the patch, so this must follow the assignment above.
  patch.DeltaE = TColors::DeltaE(patch.LAB, patch.TargetLAB, formula, -2);
  patch.TargetDeltaE = target.deltaE;
}

// Finds the ink's collection or starts an empty one. The inks stay in the order in which they
// first appeared, which is also the order in which ToneValues handles them.
TMeasurementSteps::TToneInk& TMeasurementSteps::ToneInk(const std::string& inkName) {
  for (TToneInk& ink : FToneInks)
    if (ink.name == inkName) return ink;
  TToneInk& ink = FToneInks.emplace_back();
  ink.name = inkName;
  return ink;
}

namespace {

// A patch of the tone value input; values that are not finite count as not
// measured.
colorlib::TTonePatch TonePatch(int number, std::optional<double> density, const TLAB& lab) {
  colorlib::TTonePatch entry;
  entry.patch = number;
  if (density && std::isfinite(*density)) entry.density = density;
  // CIELAB is taken whole or not at all: a patch with density 1.2 and a NaN in b enters with its
  // density alone.
  if (std::isfinite(lab.L) && std::isfinite(lab.a) && std::isfinite(lab.b)) entry.lab = lab;
  return entry;
}

}  // namespace

// The unit number and density are set first because the target lookup and the tone value input use
// them.
void TMeasurementSteps::ProcessSolid(TPatchProcessed& patch, const std::string& side) {
  patch.UnitNumber = FPress.DetermineUnitNumber(patch.InkName, side);
  patch.Density = patch.InkName == "black" ? patch.CMYK.K : TPatchProcessed::GetDensityForCMYK(patch);
  // Solids look up their target by unit number as text, such as "3", while overprint, gray and
  // paper patches use a name.
  const TInkTarget* target = Target(std::to_string(patch.UnitNumber));
  // Stored before the target is tested, so an ink without a target still has its solid for the
  // tone values.
  ToneInk(patch.InkName).input.solids.push_back(TonePatch(patch.Number, patch.Density, patch.LAB));
  if (!target) return;
  ApplyTarget(patch, *target, target->ownFormula.empty() ? FDeltaEFormula : target->ownFormula);
}

void TMeasurementSteps::ProcessTVI(TPatchProcessed& patch, const std::string& side) {
  patch.UnitNumber = FPress.DetermineUnitNumber(patch.InkName, side);
  patch.TVIZone = FAutoMatch.GetTVIZone(patch.TVIPosition);
  patch.Density = TPatchProcessed::GetDensityForCMYK(patch);
  // A tint at position 0 is not gathered for the tone values, but has already received its unit,
  // zone and density.
  if (patch.TVIPosition == 0) return;
  TToneInk& ink = ToneInk(patch.InkName);
  // points and input.positions run in parallel: the index found in one is used in the other, so
  // both must grow together. Tints at 50, 25 and 50 give points 50 and 25, with the first and
  // third tint both under index 0.
  std::size_t at = 0;
  while (at < ink.points.size() && ink.points[at] != patch.TVIPosition) ++at;
  if (at == ink.points.size()) {
    ink.points.push_back(patch.TVIPosition);
    ink.input.positions.push_back(colorlib::TTonePosition{static_cast<double>(patch.TVIPosition), {}});
  }
  ink.input.positions[at].tints.push_back(TonePatch(patch.Number, patch.Density, patch.LAB));
}

// Without a target the patch is left as it is. DeltaH comes after ApplyTarget because it needs the
// target's a and b.
void TMeasurementSteps::ProcessOverprint(TPatchProcessed& patch) {
  const TInkTarget* target = Target(patch.InkName);
  if (!target) return;
  ApplyTarget(patch, *target, FDeltaEFormula);
  patch.DeltaH = TColors::DeltaH(patch.LAB.a, patch.LAB.b, patch.TargetLAB.a, patch.TargetLAB.b);
}

void TMeasurementSteps::ProcessGray(TPatchProcessed& patch) {
  // The gray code decides the ink name; an empty name means there is no target to look for.
  patch.InkName = TAutoMatchDoc::ReturnGrayCode(FAutoMatch, patch.GrayCode);
  const TInkTarget* target = patch.InkName.empty() ? nullptr : Target(patch.InkName);
  if (!target) return;
  ApplyTarget(patch, *target, FDeltaEFormula);
  patch.TargetLCH = TColors::LABToLCh(patch.TargetLAB);
  patch.DeltaH = TColors::DeltaH(patch.LAB.a, patch.LAB.b, patch.TargetLAB.a, patch.TargetLAB.b);
}

// The patch counts as paper whether or not a target exists. Its density is read as it stands, so
// the caller must have set it before.
void TMeasurementSteps::ProcessPaper(TPatchProcessed& patch) {
  patch.InkName = "paper";
  if (const TInkTarget* target = Target("paper")) ApplyTarget(patch, *target, FDeltaEFormula);
  FPaperSum += patch.Density;
  ++FPaperCount;
  FPaperPatches.push_back(TPaperPatch{patch.Number, patch.Remission, patch.LAB});
}

// Every check that fails leaves FPaperPatches unchanged, so the colorimetric tone values then run
// without a paper patch.
void TMeasurementSteps::AddReferencePaper() {
  const TInkTarget* paperTarget = Target("paper");
  if (!paperTarget) return;
  const TJson* paper = paperTarget->json;
  auto doc = paper->find("doc");
  if (doc == paper->end() || !doc->is_object() || doc->empty()) return;
  // The press's paper target stands in for the missing paper patches; when
  // its spectrum or CIELAB cannot be read there is no reference patch.
  auto spectrum = doc->find("spectrum");
  auto lab = doc->find("lab");
  if (spectrum == doc->end() || !spectrum->is_object() || lab == doc->end() || !lab->is_object()) return;
  auto colorimetric = spectrum->find("colorimetric");
  auto target = lab->find("target");
  if (colorimetric == spectrum->end() || !colorimetric->is_string()) return;
  // At least three entries are needed; further ones are ignored.
  if (target == lab->end() || !target->is_array() || target->size() < 3) return;
  for (std::size_t i = 0; i < 3; ++i)
    if (!(*target)[i].is_number()) return;
  FPaperPatches.push_back(TPaperPatch{
      1000, TColors::MapRemissionToArray(colorimetric->get<std::string>(), ',', 400, false),
      TLAB{(*target)[0].get<double>(), (*target)[1].get<double>(), (*target)[2].get<double>()}});
}

std::vector<colorlib::TTonePatch> TMeasurementSteps::TonePapers() const {
  std::vector<colorlib::TTonePatch> papers;
  papers.reserve(FPaperPatches.size());
  // Paper enters without a density here, since the density methods get it separately as
  // paperDensity.
  for (const TPaperPatch& paper : FPaperPatches) papers.push_back(TonePatch(paper.number, std::nullopt, paper.lab));
  return papers;
}

// With measured paper the mean density is written to the measurement first, because ToneValues
// takes it from there. Without any, the density already in the measurement is used and the
// reference patch fills in for the CIELAB values.
void TMeasurementSteps::Finish(TMeasurementProcessed& measurement) {
  if (FPaperCount > 0)
    measurement.PaperDensity = PaperPatchDensity();
  else
    AddReferencePaper();
  ToneValues(measurement, measurement.PaperDensity);
}

// An empty formula removes the ink's own setting, and ToneFormula falls back to the general one.
// It takes effect only when set before the tone values are computed.
void TMeasurementSteps::SetInkToneFormula(const std::string& inkName, const std::string& formula) {
  if (formula.empty())
    FInkToneFormulas.erase(inkName);
  else
    FInkToneFormulas[inkName] = formula;
}

// The mean is rounded to two decimals: 0.05, 0.06 and 0.06 average 0.0567 and give 0.06. The test
// on the count avoids a division by zero.
double TMeasurementSteps::PaperPatchDensity() const {
  return FPaperCount > 0 ? RoundHalfEven(FPaperSum / static_cast<double>(FPaperCount), 2) : 0;
}

// For a caller that brings its own paper data: the given papers replace those gathered, no
// reference patch is added, and the measurement's PaperDensity is not written.
void TMeasurementSteps::FinishToneValues(TMeasurementProcessed& measurement, double paperDensity,
                                         std::vector<TPaperPatch> papers) {
  FPaperPatches = std::move(papers);
  ToneValues(measurement, paperDensity);
}

const std::string& TMeasurementSteps::ToneFormula(const std::string& inkName) const {
  auto own = FInkToneFormulas.find(inkName);
  return own == FInkToneFormulas.end() ? FTviFormula : own->second;
}

// Computes each ink's values with the method chosen for it, collects them by patch number, and
// then hands them to the tint patches. The numbers must be unique across the inks, since a later
// value replaces an earlier one with the same number.
void TMeasurementSteps::ToneValues(TMeasurementProcessed& measurement, double paperDensity) {
  // The paper patches serve every ink of the colorimetric methods.
  const std::vector<colorlib::TTonePatch> papers = TonePapers();
  std::unordered_map<long long, double> values;
  for (TToneInk& ink : FToneInks) {
    const std::string& inkName = ink.name;
    // Tints without a real ink name get no calculation and end up with 0 below.
    if (inkName == "N/A") continue;
    const std::string& formula = ToneFormula(inkName);
    const bool sctv = !FDensityOnly && formula == "tvi_sctv";
    // Cyan is computed colorimetrically just under "tvi_colorimetric", whereas a spot colour is so
    // under any formula, density being defined for the process inks. FDensityOnly switches both
    // colorimetric ways off. A spot colour under "tvi_sctv" meets both conditions, and the sctv
    // branch is tested first.
    const bool colorimetric = !FDensityOnly && (formula == "tvi_colorimetric" || !IsProcessInk(inkName));
    colorlib::TToneInput& input = ink.input;
    // An infinite or NaN paper density counts as 0 in the calculation; the measurement's own field
    // is not altered.
    input.paperDensity = std::isfinite(paperDensity) ? paperDensity : 0;
    std::vector<colorlib::TToneValue> result;
    if (sctv || colorimetric) {
      input.papers = papers;
      if (sctv) {
        result = colorlib::SctvToneValues(input);
      } else {
        input.filter = IsProcessInk(inkName) ? inkName : "spot";
        result = colorlib::LabToneValues(input);
      }
    } else {
      result = colorlib::DensityToneValues(input);
    }
    // The patch number is rounded to the nearest whole number so that it matches the integer key
    // used in the lookup below.
    for (const colorlib::TToneValue& entry : result) values[std::llround(entry.patch)] = entry.value;
  }
  for (TPatchProcessed& patch : measurement.Patches) {
    if (patch.PatchType != "TVI") continue;
    auto found = values.find(patch.Number);
    // A tint without a result is set to 0 explicitly, so that no earlier value remains in the
    // patch.
    patch.TVICalculatedValue = found == values.end() ? 0 : found->second;
  }
}

namespace {

// Hands every number of the patch to the visitor with its name, in the
// order in which a non-finite one is reported.
template <class Visit>
[[gnu::always_inline]] inline void VisitNumbers(const TPatchProcessed& p, Visit&& visit) {
  // Both passes of NonFiniteOf run through this list, so a number field that is not named here
  // goes unchecked.
  for (const double v : p.Remission) visit("Remission", v);
  for (const double v : p.RemissionDensi) visit("RemissionDensi", v);
  for (const double v : p.DryRemission) visit("DryRemission", v);
  visit("CMYK", p.CMYK.C); visit("CMYK", p.CMYK.M); visit("CMYK", p.CMYK.Y); visit("CMYK", p.CMYK.K);
  visit("TargetCMYK", p.TargetCMYK.C); visit("TargetCMYK", p.TargetCMYK.M); visit("TargetCMYK", p.TargetCMYK.Y);
  visit("TargetCMYK", p.TargetCMYK.K);
  visit("LAB", p.LAB.L); visit("LAB", p.LAB.a); visit("LAB", p.LAB.b);
  visit("XYZ", p.XYZ.X); visit("XYZ", p.XYZ.Y); visit("XYZ", p.XYZ.Z);
  visit("LCH", p.LCH.L); visit("LCH", p.LCH.C); visit("LCH", p.LCH.h);
  visit("SpectralDensity", p.SpectralDensity); visit("DominantDensity", p.DominantDensity.Value);
  visit("Position", p.Position); visit("TVICalculatedValue", p.TVICalculatedValue);
  visit("TargetLAB", p.TargetLAB.L); visit("TargetLAB", p.TargetLAB.a); visit("TargetLAB", p.TargetLAB.b);
  visit("TargetLCH", p.TargetLCH.L); visit("TargetLCH", p.TargetLCH.C); visit("TargetLCH", p.TargetLCH.h);
  visit("TargetDeltaE", p.TargetDeltaE); visit("TargetDensity", p.TargetDensity); visit("Density", p.Density);
  visit("DensityBestMatch", p.DensityBestMatch); visit("DeltaE", p.DeltaE);
  visit("DeltaEBestMatch", p.DeltaEBestMatch); visit("DeltaH", p.DeltaH);
  visit("SccaTargetLAB", p.SccaTargetLAB.L); visit("SccaTargetLAB", p.SccaTargetLAB.a);
  visit("SccaTargetLAB", p.SccaTargetLAB.b);
  visit("SccaDeltaE", p.SccaDeltaE); visit("SccaDeltaH", p.SccaDeltaH);
  visit("SccaDeltaEBestMatch", p.SccaDeltaEBestMatch); visit("SccaDensityBestMatch", p.SccaDensityBestMatch);
  visit("DryXYZ", p.DryXYZ.X); visit("DryXYZ", p.DryXYZ.Y); visit("DryXYZ", p.DryXYZ.Z);
  visit("DryLAB", p.DryLAB.L); visit("DryLAB", p.DryLAB.a); visit("DryLAB", p.DryLAB.b);
  visit("DryDensity", p.DryDensity); visit("DryDeltaE", p.DryDeltaE); visit("SccaDryDeltaE", p.SccaDryDeltaE);
  visit("SccaDryDensityBestMatch", p.SccaDryDensityBestMatch);
}

// Infinite or not a number: every exponent bit set, so that adding one to
// the exponent carries into the sign bit. Summed up without a branch, so
// that a patch of finite numbers (nearly always) is checked at the pace of
// plain arithmetic.
constexpr std::uint64_t kExponent = 0x7FF0000000000000u, kExponentOne = 0x0010000000000000u,
                        kSign = 0x8000000000000000u;

// The first pass just tells whether any number is bad; the slower second pass, which finds its
// name, runs only in that case.
const char* NonFiniteOf(const TPatchProcessed& p) {
  std::uint64_t carries = 0;
  VisitNumbers(p, [&carries](const char*, double v) {
    // The mask drops sign and mantissa. For 1.0 the exponent bits 0x3FF0... plus 0x0010... give
    // 0x4000..., leaving the sign bit clear; for infinity or NaN 0x7FF0... becomes 0x8000...,
    // which sets it. The largest finite numbers reach just 0x7FF0...
    carries |= (std::bit_cast<std::uint64_t>(v) & kExponent) + kExponentOne;
  });
  if ((carries & kSign) == 0) return nullptr;
  const char* first = nullptr;
  VisitNumbers(p, [&first](const char* name, double v) {
    // The visitor cannot stop early, so the test on first keeps the earliest name from being
    // overwritten.
    if (!first && !std::isfinite(v)) first = name;
  });
  return first;
}

const char* FirstNonFinite(const char* name, const std::vector<double>& values) {
  for (const double v : values)
    if (!std::isfinite(v)) return name;
  return nullptr;
}

struct TNamedValue {
  const char* name;
  double value;
};

const char* FirstNonFinite(std::initializer_list<TNamedValue> values) {
  for (const TNamedValue& v : values)
    if (!std::isfinite(v.value)) return v.name;
  return nullptr;
}

}  // namespace

// Patches are examined before the measurement's own fields, and the search ends at the first hit.
// A bad value outside the patches is reported with patch number 0.
std::optional<TMeasurementSteps::TNonFinite> TMeasurementSteps::FindNonFinite(const TMeasurementProcessed& m) {
  for (const TPatchProcessed& patch : m.Patches)
    if (const char* name = NonFiniteOf(patch)) return TNonFinite{patch.Number, name};
  if (const char* name = FirstNonFinite("PaperRemission", m.PaperRemission)) return TNonFinite{0, name};
  if (const char* name = FirstNonFinite({{"PaperDensity", m.PaperDensity}, {"PaperDE2000", m.PaperDE2000},
                                         {"PaperLAB", m.PaperLAB.L}, {"PaperLAB", m.PaperLAB.a},
                                         {"PaperLAB", m.PaperLAB.b}, {"MidtoneSpread", m.MidtoneSpread},
                                         {"PatchWidth", m.PatchWidth}, {"PatchHeight", m.PatchHeight}}))
    return TNonFinite{0, name};
  return std::nullopt;
}

}  // namespace vel
