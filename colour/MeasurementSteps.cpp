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

TJson PatchEntry(const TPatchProcessed& patch) {
  return TJson{{"patch", patch.Number}, {"density", patch.Density}, {"L", patch.LAB.L}, {"a", patch.LAB.a},
               {"b", patch.LAB.b}};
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

TJson& TMeasurementSteps::NewDotgainInput(const std::string& inkName) {
  auto found = FDotgainInputs.find(inkName);
  if (found != FDotgainInputs.end()) return *found;
  TJson& input = FDotgainInputs[inkName];
  input = TJson{{"paper_density", 0}, {"points", TJson::array()}, {"solid_patches", TJson::array()}};
  return input;
}

void TMeasurementSteps::ProcessSolid(TPatchProcessed& patch, const std::string& side) {
  patch.UnitNumber = FPress.DetermineUnitNumber(patch.InkName, side);
  patch.Density = patch.InkName == "black" ? patch.CMYK.K : TPatchProcessed::GetDensityForCMYK(patch);
  const TJson* target = Target(std::to_string(patch.UnitNumber));
  NewDotgainInput(patch.InkName)["solid_patches"].push_back(PatchEntry(patch));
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
  TJson& input = NewDotgainInput(patch.InkName);
  const std::string position = std::to_string(patch.TVIPosition);
  if (!input.contains(position)) {
    input["points"].push_back(patch.TVIPosition);
    input[position] = TJson::array();
  }
  input[position].push_back(PatchEntry(patch));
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
  TJson papers = TJson::array();
  for (const TPaperPatch& paper : FPaperPatches)
    papers.push_back(TJson{{"patch", paper.number}, {"L", paper.lab.L}, {"a", paper.lab.a}, {"b", paper.lab.b}});
  input["paper_patches"] = std::move(papers);
}

void TMeasurementSteps::Finish(TMeasurementProcessed& measurement) {
  if (FPaperCount > 0)
    measurement.PaperDensity = RoundHalfEven(FPaperSum / static_cast<double>(FPaperCount), 2);
  else
    AddReferencePaper();

  std::unordered_map<long long, double> values;
  for (auto& [inkName, input] : FDotgainInputs.items()) {
    if (inkName == "N/A") continue;
    input["paper_density"] = measurement.PaperDensity;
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
