#include "colour/MeasurementSteps.h"

#include <cmath>
#include <utility>

#include "colour/Colors.h"
#include "common/Rounding.h"
#include "common/Str.h"

namespace vel {

namespace {

bool IsProcessInk(std::string_view ink) {
  return ink == "black" || ink == "cyan" || ink == "magenta" || ink == "yellow";
}

// A number member; text is read tolerantly; anything else is 0.
double NumberOf(const TJson& value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return TStr(value.get<std::string>()).ToDoubleSafe(0);
  return 0;
}

double Element(const TJson& object, const char* key, std::size_t index) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_array() || found->size() <= index) return 0;
  return NumberOf((*found)[index]);
}

TLAB LabTarget(const TJson& target) {
  return TLAB{Element(target, "lab_target", 0), Element(target, "lab_target", 1), Element(target, "lab_target", 2)};
}

double DensityTarget(const TJson& target) {
  auto density = target.find("density");
  if (density == target.end() || !density->is_object()) return 0;
  auto value = density->find("target");
  return value == density->end() ? 0 : NumberOf(*value);
}

// An object with its members appended in order: the keys are distinct by
// construction, and this skips the nested lists that a braced TJson builds.
template <class... TMembers>
TJson Members(TMembers&&... members) {
  TJson object(TJson::value_t::object);
  auto& map = object.get_ref<TJson::object_t&>();
  map.reserve(sizeof...(members));
  (map.emplace_back(std::forward<TMembers>(members)), ...);
  return object;
}

using TMember = std::pair<const std::string, TJson>;

}  // namespace

TMeasurementSteps::TMeasurementSteps(const TPressDoc& pressDoc, const TJson& it, std::string deltaEFormula,
                                     std::string tviFormula, const TAutoMatchDoc& autoMatchDoc, const TJson& aliases)
    : FPress(pressDoc),
      FInkTargets(it),
      FDeltaEFormula(std::move(deltaEFormula)),
      FTviFormula(std::move(tviFormula)),
      FAutoMatch(autoMatchDoc),
      FAliases(aliases) {}

const std::string& TMeasurementSteps::ResolveInkAlias(const std::string& name) {
  auto found = FResolved.find(name);
  if (found == FResolved.end()) found = FResolved.emplace(name, FAliases.Resolve(name)).first;
  return found->second;
}

const TJson* TMeasurementSteps::Target(const std::string& name) const {
  if (!FInkTargets.is_object()) return nullptr;
  auto found = FInkTargets.find(name);
  if (found == FInkTargets.end() || !found->is_object() || found->empty()) return nullptr;
  return &*found;
}

void TMeasurementSteps::ApplyTarget(TPatchProcessed& patch, const TJson& target, const std::string& formula) const {
  patch.TargetDensity = DensityTarget(target);
  patch.TargetLAB = LabTarget(target);
  patch.DeltaE = TColors::DeltaE(patch.LAB, patch.TargetLAB, formula, -2);
  patch.TargetDeltaE = Element(target, "deltae", 0);
}

TMeasurementSteps::TToneInk& TMeasurementSteps::ToneInk(const std::string& inkName) {
  for (TToneInk& ink : FToneInks)
    if (ink.name == inkName) return ink;
  TToneInk& ink = FToneInks.emplace_back();
  ink.name = inkName;
  return ink;
}

// {"paper_density", "points", "solid_patches", then one array per position
// in order of first use}.
TJson TMeasurementSteps::ToneInput(const TToneInk& ink, double paperDensity) const {
  const auto entries = [](const std::vector<TToneEntry>& patches) {
    TJson array(TJson::value_t::array);
    auto& list = array.get_ref<TJson::array_t&>();
    list.reserve(patches.size());
    for (const TToneEntry& entry : patches)
      list.push_back(Members(TMember{"patch", entry.patch}, TMember{"density", entry.density},
                             TMember{"L", entry.lab.L}, TMember{"a", entry.lab.a}, TMember{"b", entry.lab.b}));
    return array;
  };
  TJson input(TJson::value_t::object);
  auto& map = input.get_ref<TJson::object_t&>();
  map.reserve(ink.points.size() + 5);
  map.emplace_back("paper_density", paperDensity);
  map.emplace_back("points", TJson(ink.points));
  map.emplace_back("solid_patches", entries(ink.solids));
  for (std::size_t i = 0; i < ink.points.size(); ++i)
    map.emplace_back(std::to_string(ink.points[i]), entries(ink.tints[i]));
  return input;
}

void TMeasurementSteps::ProcessSolid(TPatchProcessed& patch, const std::string& side) {
  patch.UnitNumber = FPress.DetermineUnitNumber(patch.InkName, side);
  patch.Density = patch.InkName == "black" ? patch.CMYK.K : TPatchProcessed::GetDensityForCMYK(patch);
  const TJson* target = Target(std::to_string(patch.UnitNumber));
  ToneInk(patch.InkName).solids.push_back(TToneEntry{patch.Number, patch.Density, patch.LAB});
  if (!target) return;
  std::string formula = FDeltaEFormula;
  if (auto own = target->find("delta_e_formula"); own != target->end() && own->is_string() && !own->empty())
    formula = own->get<std::string>();
  ApplyTarget(patch, *target, formula);
}

void TMeasurementSteps::ProcessTVI(TPatchProcessed& patch, const std::string& side) {
  patch.UnitNumber = FPress.DetermineUnitNumber(patch.InkName, side);
  patch.TVIZone = FAutoMatch.GetTVIZone(patch.TVIPosition);
  patch.Density = TPatchProcessed::GetDensityForCMYK(patch);
  if (patch.TVIPosition == 0) return;
  TToneInk& ink = ToneInk(patch.InkName);
  std::size_t at = 0;
  while (at < ink.points.size() && ink.points[at] != patch.TVIPosition) ++at;
  if (at == ink.points.size()) {
    ink.points.push_back(patch.TVIPosition);
    ink.tints.emplace_back();
  }
  ink.tints[at].push_back(TToneEntry{patch.Number, patch.Density, patch.LAB});
}

void TMeasurementSteps::ProcessOverprint(TPatchProcessed& patch) {
  const TJson* target = Target(patch.InkName);
  if (!target) return;
  ApplyTarget(patch, *target, FDeltaEFormula);
  patch.DeltaH = TColors::DeltaH(patch.LAB.a, patch.LAB.b, patch.TargetLAB.a, patch.TargetLAB.b);
}

void TMeasurementSteps::ProcessGray(TPatchProcessed& patch) {
  patch.InkName = TAutoMatchDoc::ReturnGrayCode(FAutoMatch, patch.GrayCode);
  const TJson* target = patch.InkName.empty() ? nullptr : Target(patch.InkName);
  if (!target) return;
  ApplyTarget(patch, *target, FDeltaEFormula);
  patch.TargetLCH = TColors::LABToLCh(patch.TargetLAB);
  patch.DeltaH = TColors::DeltaH(patch.LAB.a, patch.LAB.b, patch.TargetLAB.a, patch.TargetLAB.b);
}

void TMeasurementSteps::ProcessPaper(TPatchProcessed& patch) {
  patch.InkName = "paper";
  if (const TJson* target = Target("paper")) ApplyTarget(patch, *target, FDeltaEFormula);
  FPaperSum += patch.Density;
  ++FPaperCount;
  FPaperPatches.push_back(TPaperPatch{patch.Number, patch.Remission, patch.LAB});
}

void TMeasurementSteps::AddReferencePaper() {
  const TJson* paper = Target("paper");
  if (!paper) return;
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
  if (target == lab->end() || !target->is_array() || target->size() < 3) return;
  for (std::size_t i = 0; i < 3; ++i)
    if (!(*target)[i].is_number()) return;
  FPaperPatches.push_back(TPaperPatch{
      1000, TColors::MapRemissionToArray(colorimetric->get<std::string>(), ',', 400, false),
      TLAB{(*target)[0].get<double>(), (*target)[1].get<double>(), (*target)[2].get<double>()}});
}

void TMeasurementSteps::AddPaperPatches(TJson& input) const {
  TJson papers(TJson::value_t::array);
  auto& list = papers.get_ref<TJson::array_t&>();
  list.reserve(FPaperPatches.size());
  for (const TPaperPatch& paper : FPaperPatches)
    list.push_back(Members(TMember{"patch", paper.number}, TMember{"L", paper.lab.L}, TMember{"a", paper.lab.a},
                           TMember{"b", paper.lab.b}));
  input["paper_patches"] = std::move(papers);
}

void TMeasurementSteps::Finish(TMeasurementProcessed& measurement) {
  if (FPaperCount > 0)
    measurement.PaperDensity = RoundHalfEven(FPaperSum / static_cast<double>(FPaperCount), 2);
  else
    AddReferencePaper();

  std::unordered_map<long long, double> values;
  for (const TToneInk& ink : FToneInks) {
    const std::string& inkName = ink.name;
    if (inkName == "N/A") continue;
    TJson input = ToneInput(ink, measurement.PaperDensity);
    TJson result;
    if (FTviFormula == "tvi_sctv") {
      AddPaperPatches(input);
      result = TColors::LabToSCTVDotgain(input);
    } else if (FTviFormula == "tvi_colorimetric" || !IsProcessInk(inkName)) {
      AddPaperPatches(input);
      input["filter"] = IsProcessInk(inkName) ? inkName : "spot";
      result = TColors::LabToDotgain(input);
    } else {
      result = TColors::DensityToDotgain(input);
    }
    if (!result.is_object()) continue;
    for (const auto& member : result) {
      if (!member.is_object()) continue;
      auto list = member.find("values");
      if (list == member.end() || !list->is_array()) continue;
      for (const auto& entry : *list) {
        if (!entry.is_object()) continue;
        auto patch = entry.find("patch");
        auto value = entry.find("value");
        if (patch == entry.end() || value == entry.end() || !patch->is_number() || !value->is_number()) continue;
        const double number = patch->get<double>();
        if (!std::isfinite(number)) continue;
        values[std::llround(number)] = value->get<double>();
      }
    }
  }
  for (TPatchProcessed& patch : measurement.Patches) {
    if (patch.PatchType != "TVI") continue;
    auto found = values.find(patch.Number);
    patch.TVICalculatedValue = found == values.end() ? 0 : found->second;
  }
}

}  // namespace vel
