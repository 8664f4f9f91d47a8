// Score sheet categories of single colours: solids and spots with their
// consistency, the overprints and the paper.
#include <cmath>

#include "colour/ScoringCalculator.h"
#include "colour/ScoringJson.h"
#include "common/Rounding.h"

namespace vel {

using namespace scoresheet;

namespace {

// The value is rounded twice, to 2 decimals and then to 1, which can differ from rounding once:
// 1.346 becomes 1.35 and then 1.4, not 1.3.
TJson Shown(const TBatchValues& values) { return Number(RoundHalfEven(values.Average(2), 1)); }

}  // namespace

void TScoringCalculator::AddLabAverages(TJson& entry, const TLabValues& lab) {
  entry["LAB"] = TJson{{"L", Shown(lab.L)}, {"a", Shown(lab.a)}, {"b", Shown(lab.b)}};
}

// Grades one batch per printing unit, for the solids or for the spots. `category` names the
// section of the result, while `key` is the prefix of the scoring rules ("_deltae",
// "_consistency") and the name under which the category's total is stored.
void TScoringCalculator::ScoreSolids(const std::string& category, const std::string& key,
                                     const std::map<int, TPatchList>& batch) {
  const bool solids = category == "solids";
  // Both consistency tolerances come from the scoring rules and hold for all units, unlike the
  // deltaE tolerance, which is read per unit from the ink targets.
  const TTolerances spotTolerance = GetTargetArray(*inputScoring, "spot_consistency_tolerance", "tolerance");
  const TTolerances sheetTolerance = GetTargetArray(*inputScoring, "sheet_consistency_tolerance", "tolerance");
  TScoringResult categoryTotal, spotConsistencyTotal, sheetConsistencyTotal;
  resultDoc[category] = ObjectWithRoom(16);
  for (const auto& [unit, list] : batch) {
    TBatchValues density, densityDifference, deltaE;
    TLabValues lab, target;
    for (const TScorePatch* patch : list) {
      density.Add(patch->density);
      // The difference keeps its sign, but the root mean square below stops opposite deviations
      // from cancelling: +0.1 and -0.1 give 0.1, where an average would give 0.
      densityDifference.Add(patch->density - patch->targetDensity);
      // The deltaE and the target shown beside it switch together, so the entry's TargetLAB
      // belongs to the aim its deltaE was taken from.
      deltaE.Add(inputSCCA ? patch->sccaDeltaE : patch->deltaE);
      target.Add(inputSCCA ? patch->sccaTargetLab : patch->targetLab);
      lab.Add(patch->lab);
    }

    const std::string id = std::to_string(unit);
    const std::string colorId = TextOf(Member(InkTarget(id), "color_id"));
    const TTolerances tolerance = GetTargetArray(id, "deltae");
    const double densityRms = densityDifference.RootMeanSquare(2);
    const double averageDeltaE = deltaE.Average(1);
    // The spread compares the patches of one unit with each other: deltaE values of 1.2 and 3.0
    // give 1.8. A single patch has spread 0.
    const double spreadDeltaE = deltaE.Max() - deltaE.Min();

    TJson entry = ObjectWithRoom(16);
    entry["ink"] = colorId;
    entry["density"] = Number(density.Average(2));
    entry["density_rms"] = Number(densityRms);
    entry["deltaE"] = Number(averageDeltaE);
    entry["tolerance"] = NumberArray(tolerance);
    AddLabAverages(entry, lab);
    entry["TargetLAB"] = TJson::array({Shown(target.L), Shown(target.a), Shown(target.b)});
    entry["spreadDeltaE"] = Number(spreadDeltaE);

    // The three gradings pass target 0, which makes their tolerances upper limits. The deltaE is
    // graded as the rounded average that the entry shows.
    const TScoringResult r = ScoreValue(key + "_deltae", tolerance, averageDeltaE, 0);
    AddToTotal(r, categoryTotal);
    // Both consistencies are graded for solids and spots alike; the branches on `solids` further
    // down choose which of them is stored and counted.
    const TScoringResult c = ScoreValue(key + "_consistency", spotTolerance, spreadDeltaE, 0);
    AddToTotal(c, spotConsistencyTotal);
    const TScoringResult s = ScoreValue("sheet_consistency", sheetTolerance, densityRms, 0);
    AddToTotal(s, sheetConsistencyTotal);

    WriteScoringResult(r, entry);
    // The ink's average shows the same entry, with its consistency.
    entry["count"] = 1;
    entry["score_consistency"] = s.score;
    entry["score_consistency_color"] = s.score_color;
    // The entry is copied here and moved in the next line, so this order matters. If two units
    // share a color_id, the later unit of the map replaces the earlier one in "inkAverage".
    resultDoc[category][id] = entry;
    resultDoc["inkAverage"][colorId] = std::move(entry);
    if (solids)
      resultDoc["sheetConsistency"][id] = ToJson(s);
    else
      resultDoc["spotConsistency"][id] = ToJson(c);
  }

  // Whole category totals go into the global score, not single units. An informative category is
  // skipped here, yet its totals are still written below.
  if (IsCategoryCounted(key + "_deltae")) AddToTotal(categoryTotal, scoreGlobal);
  if (solids && IsCategoryCounted("sheet_consistency")) AddToTotal(sheetConsistencyTotal, scoreGlobal);
  if (!solids && IsCategoryCounted("spot_consistency")) AddToTotal(spotConsistencyTotal, scoreGlobal);

  // The total sits in the same object as the unit entries, whose keys are unit numbers.
  resultDoc[category][key] = ToJson(categoryTotal);
  if (solids)
    resultDoc["sheetConsistency"]["cmyk"] = ToJson(sheetConsistencyTotal);
  else
    resultDoc["spotConsistency"]["spot"] = ToJson(spotConsistencyTotal);
}

void TScoringCalculator::ScoreOverprints() {
  TScoringResult total;
  // The reference points at the new member inside resultDoc; the loop adds entries to this section
  // and no further member to resultDoc itself.
  TJson& section = resultDoc["overprints"] = ObjectWithRoom(8);
  for (const auto& [name, list] : batchOverprints) {
    TBatchValues density, deltaE;
    TLabValues lab;
    for (const TScorePatch* patch : list) {
      density.Add(patch->density);
      deltaE.Add(patch->deltaE);
      lab.Add(patch->lab);
    }
    const TJson& target = InkTarget(name);
    // Overprints are keyed by name, and the same name finds their aim and tolerance among the ink
    // targets.
    const TTolerances tolerance = GetTargetArray(name, "deltae");
    const double averageDeltaE = deltaE.Average(1);
    TJson entry = ObjectWithRoom(16);
    entry["ink"] = TextOf(Member(target, "color_id"));
    entry["density"] = Number(density.Average(2));
    entry["deltaE"] = Number(averageDeltaE);
    entry["tolerance"] = NumberArray(tolerance);
    AddLabAverages(entry, lab);
    entry["TargetLAB"] = ArrayOf(Member(target, "lab_target"));
    // All overprints share the rule "rgb_deltae", but each brings its own tolerance.
    const TScoringResult r = ScoreValue("rgb_deltae", tolerance, averageDeltaE, 0);
    WriteScoringResult(r, entry);
    AddToTotal(r, total);
    section[name] = std::move(entry);
  }
  if (IsCategoryCounted("rgb_deltae")) AddToTotal(total, scoreGlobal);
  // The sum over the overprints is stored under "spot", beside the entries named after them.
  section["spot"] = ToJson(total);
}

// Grades the paper twice against the same tolerance, by its deltaE and by its a*b* distance, and
// stores one entry with the sum of both results.
void TScoringCalculator::ScorePaper() {
  TBatchValues density, deltaE;
  TLabValues lab;
  for (const TScorePatch* patch : batchPaper) {
    density.Add(patch->density);
    deltaE.Add(patch->deltaE);
    lab.Add(patch->lab);
  }

  const TJson& target = InkTarget("paper");
  const TJson targetLab = ArrayOf(Member(target, "lab_target"));
  const TTolerances tolerance = GetTargetArray("paper", "deltae");
  const double averageDeltaE = deltaE.Average(1);
  TJson entry = ObjectWithRoom(16);
  entry["ink"] = TextOf(Member(target, "color_id"));
  entry["density"] = Number(density.Average(2));
  entry["deltaE"] = Number(averageDeltaE);
  entry["tolerance"] = NumberArray(tolerance);
  AddLabAverages(entry, lab);
  entry["TargetLAB"] = targetLab;

  TScoringResult r1 = ScoreValue("paper_deltae", tolerance, averageDeltaE, 0);
  // The a*b* distance of the shown (1-decimal) values from the aim.
  const double da = ElementOf(targetLab, 1) - RoundHalfEven(lab.a.Average(2), 1);
  const double db = ElementOf(targetLab, 2) - RoundHalfEven(lab.b.Average(2), 1);
  // Lightness is left out, so a paper that is merely darker loses nothing here. An aim of a 0, b
  // -2 against a shown 3 and 2 gives differences of -3 and -4 and a distance of 5.
  const TScoringResult r2 = ScoreValue("paper_ab", tolerance, std::sqrt(da * da + db * db), 0);
  // Both results must reach the global score before r2 is added to r1. The other way round, the
  // points of "paper_ab" would count twice, and would slip in even where that category is
  // informative.
  if (IsCategoryCounted("paper_deltae")) AddToTotal(r1, scoreGlobal);
  if (IsCategoryCounted("paper_ab")) AddToTotal(r2, scoreGlobal);
  AddToTotal(r2, r1);
  // The entry shows the joint score: 10 of 10 and 5 of 10 points appear as 15 of 20, score 75.
  WriteScoringResult(r1, entry);
  resultDoc["paper"]["paper"] = std::move(entry);
}

}  // namespace vel
