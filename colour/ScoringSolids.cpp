// Score sheet categories of single colours: solids and spots with their
// consistency, the overprints and the paper.
#include <cmath>

#include "colour/AverageCalculator.h"
#include "colour/ScoringCalculator.h"
#include "colour/ScoringJson.h"
#include "common/Rounding.h"

namespace vel {

using namespace scoresheet;

void TScoringCalculator::AddLabAverages(TJson& entry, const TAverageCalculator& averages, const std::string& suffix) {
  // Averages to 2 decimals first, then shown to 1 decimal.
  const auto shown = [&](const char* name) { return Number(RoundHalfEven(averages.CalculateAverage(name + suffix, 2), 1)); };
  entry["LAB"] = TJson{{"L", shown("L")}, {"a", shown("a")}, {"b", shown("b")}};
}

void TScoringCalculator::ScoreSolids(const std::string& category, const std::string& key,
                                     const std::map<int, TPatchList>& batch) {
  TAverageCalculator averages;
  for (const auto& [unit, list] : batch) {
    const std::string u = "." + std::to_string(unit);
    const std::string density = "density" + u, densityRms = "density_rms" + u, deltaE = "deltaE" + u,
                      targetL = "TargetL" + u, targetA = "Targeta" + u, targetB = "Targetb" + u, l = "L" + u,
                      a = "a" + u, b = "b" + u;
    for (const TScorePatch* patch : list) {
      averages.AddValue(density, patch->density);
      averages.AddValue(densityRms, patch->density - patch->targetDensity);
      const TLAB& target = inputSCCA ? patch->sccaTargetLab : patch->targetLab;
      averages.AddValue(deltaE, inputSCCA ? patch->sccaDeltaE : patch->deltaE);
      averages.AddValue(targetL, target.L);
      averages.AddValue(targetA, target.a);
      averages.AddValue(targetB, target.b);
      averages.AddValue(l, patch->lab.L);
      averages.AddValue(a, patch->lab.a);
      averages.AddValue(b, patch->lab.b);
    }
  }

  const bool solids = category == "solids";
  const TTolerances spotTolerance = GetTargetArray(*inputScoring, "spot_consistency_tolerance", "tolerance");
  const TTolerances sheetTolerance = GetTargetArray(*inputScoring, "sheet_consistency_tolerance", "tolerance");
  TScoringResult categoryTotal, spotConsistencyTotal, sheetConsistencyTotal;
  resultDoc[category] = TJson::object();
  for (const auto& [unit, list] : batch) {
    const std::string id = std::to_string(unit);
    const std::string u = "." + id;
    const std::string colorId = TextOf(Member(InkTarget(id), "color_id"));
    const TTolerances tolerance = GetTargetArray(id, "deltae");
    const double densityRms = averages.CalculateSumOfSquaresAverage("density_rms" + u, 2);
    const double deltaE = averages.CalculateAverage("deltaE" + u, 1);
    const double spreadDeltaE = averages.GetMax("deltaE" + u) - averages.GetMin("deltaE" + u);
    const auto target = [&](const char* name) {
      return Number(RoundHalfEven(averages.CalculateAverage(name + u, 2), 1));
    };

    TJson entry = TJson::object();
    entry["ink"] = colorId;
    entry["density"] = Number(averages.CalculateAverage("density" + u, 2));
    entry["density_rms"] = Number(densityRms);
    entry["deltaE"] = Number(deltaE);
    entry["tolerance"] = NumberArray(tolerance);
    AddLabAverages(entry, averages, u);
    entry["TargetLAB"] = TJson::array({target("TargetL"), target("Targeta"), target("Targetb")});
    entry["spreadDeltaE"] = Number(spreadDeltaE);

    const TScoringResult r = ScoreValue(key + "_deltae", tolerance, deltaE, 0);
    AddToTotal(r, categoryTotal);
    const TScoringResult c = ScoreValue(key + "_consistency", spotTolerance, spreadDeltaE, 0);
    AddToTotal(c, spotConsistencyTotal);
    const TScoringResult s = ScoreValue("sheet_consistency", sheetTolerance, densityRms, 0);
    AddToTotal(s, sheetConsistencyTotal);

    WriteScoringResult(r, entry);
    // The ink's average shows the same entry, with its consistency.
    entry["count"] = 1;
    entry["score_consistency"] = s.score;
    entry["score_consistency_color"] = s.score_color;
    resultDoc[category][id] = entry;
    resultDoc["inkAverage"][colorId] = std::move(entry);
    if (solids)
      resultDoc["sheetConsistency"][id] = ToJson(s);
    else
      resultDoc["spotConsistency"][id] = ToJson(c);
  }

  if (IsCategoryCounted(key + "_deltae")) AddToTotal(categoryTotal, scoreGlobal);
  if (solids && IsCategoryCounted("sheet_consistency")) AddToTotal(sheetConsistencyTotal, scoreGlobal);
  if (!solids && IsCategoryCounted("spot_consistency")) AddToTotal(spotConsistencyTotal, scoreGlobal);

  resultDoc[category][key] = ToJson(categoryTotal);
  if (solids)
    resultDoc["sheetConsistency"]["cmyk"] = ToJson(sheetConsistencyTotal);
  else
    resultDoc["spotConsistency"]["spot"] = ToJson(spotConsistencyTotal);
}

void TScoringCalculator::ScoreOverprints() {
  TAverageCalculator averages;
  for (const auto& [name, list] : batchOverprints) {
    const std::string o = "." + name;
    for (const TScorePatch* patch : list) {
      averages.AddValue("density" + o, patch->density);
      averages.AddValue("deltaE" + o, patch->deltaE);
      averages.AddValue("L" + o, patch->lab.L);
      averages.AddValue("a" + o, patch->lab.a);
      averages.AddValue("b" + o, patch->lab.b);
    }
  }

  TScoringResult total;
  TJson& section = resultDoc["overprints"] = TJson::object();
  for (const auto& [name, list] : batchOverprints) {
    const std::string o = "." + name;
    const TJson& target = InkTarget(name);
    const TTolerances tolerance = GetTargetArray(name, "deltae");
    const double deltaE = averages.CalculateAverage("deltaE" + o, 1);
    TJson entry = TJson::object();
    entry["ink"] = TextOf(Member(target, "color_id"));
    entry["density"] = Number(averages.CalculateAverage("density" + o, 2));
    entry["deltaE"] = Number(deltaE);
    entry["tolerance"] = NumberArray(tolerance);
    AddLabAverages(entry, averages, o);
    entry["TargetLAB"] = ArrayOf(Member(target, "lab_target"));
    const TScoringResult r = ScoreValue("rgb_deltae", tolerance, deltaE, 0);
    WriteScoringResult(r, entry);
    AddToTotal(r, total);
    section[name] = std::move(entry);
  }
  if (IsCategoryCounted("rgb_deltae")) AddToTotal(total, scoreGlobal);
  section["spot"] = ToJson(total);
}

void TScoringCalculator::ScorePaper() {
  TAverageCalculator averages;
  for (const TScorePatch* patch : batchPaper) {
    averages.AddValue("density", patch->density);
    averages.AddValue("deltaE", patch->deltaE);
    averages.AddValue("L", patch->lab.L);
    averages.AddValue("a", patch->lab.a);
    averages.AddValue("b", patch->lab.b);
  }

  const TJson& target = InkTarget("paper");
  const TJson targetLab = ArrayOf(Member(target, "lab_target"));
  const TTolerances tolerance = GetTargetArray("paper", "deltae");
  const double deltaE = averages.CalculateAverage("deltaE", 1);
  TJson entry = TJson::object();
  entry["ink"] = TextOf(Member(target, "color_id"));
  entry["density"] = Number(averages.CalculateAverage("density", 2));
  entry["deltaE"] = Number(deltaE);
  entry["tolerance"] = NumberArray(tolerance);
  AddLabAverages(entry, averages, "");
  entry["TargetLAB"] = targetLab;

  TScoringResult r1 = ScoreValue("paper_deltae", tolerance, deltaE, 0);
  const double da = ElementOf(targetLab, 1) - RealOf(entry["LAB"]["a"]);
  const double db = ElementOf(targetLab, 2) - RealOf(entry["LAB"]["b"]);
  const TScoringResult r2 = ScoreValue("paper_ab", tolerance, std::sqrt(da * da + db * db), 0);
  if (IsCategoryCounted("paper_deltae")) AddToTotal(r1, scoreGlobal);
  if (IsCategoryCounted("paper_ab")) AddToTotal(r2, scoreGlobal);
  AddToTotal(r2, r1);
  WriteScoringResult(r1, entry);
  resultDoc["paper"]["paper"] = std::move(entry);
}

}  // namespace vel
