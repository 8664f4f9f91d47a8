// Score sheet categories of the tints: tone value increase per unit and tone
// zone, and the midtone spread of cyan, magenta and yellow.
#include <algorithm>
#include <map>

#include "colour/ScoringCalculator.h"
#include "colour/ScoringJson.h"

namespace vel {

using namespace scoresheet;

namespace {

// Grades the tone value increase of the tint patches and the spread between the cyan, magenta and
// yellow midtones, and writes both into the score sheet. Patches come in through batchTVI, are
// averaged per unit and tint position, and are graded against the targets that DotgainTargets
// reads from the unit's ink target. The grades flow into totals by unit, colour id and tone zone,
// and for counted categories also into the section total and scoreGlobal. batchTVI, resultDoc and
// inputScoring must be set before ScoreDotgain runs.
struct TDotgainTarget {
  double target = 0;
  TScoringCalculator::TTolerances tolerance;
};

// The ink's tone value targets by tint point.
std::map<int, TDotgainTarget> DotgainTargets(const TJson& inkTarget) {
  std::map<int, TDotgainTarget> targets;
  const TJson& list = Member(Member(inkTarget, "dotgain"), "targets");
  if (!list.is_array()) return targets;
  for (const TJson& item : list) {
    TDotgainTarget& target = targets[IntegerOf<std::int32_t>(Member(item, "point"))];
    target.target = RealOf(Member(item, "target"));
    // A point listed twice lands on the same map entry; without the clear, the later item's
    // tolerances would be appended behind the earlier ones.
    target.tolerance.clear();
    const TJson& tolerance = Member(item, "tolerance");
    if (tolerance.is_array())
      for (const TJson& value : tolerance) target.tolerance.push_back(RealOf(value));
  }
  return targets;
}


}  // namespace

// Works in two passes, because the tint positions of all units must be known before the first unit
// is graded.
void TScoringCalculator::ScoreDotgain() {
  // Tone value increase by unit and tint position; the zone of a position
  // is the last one measured there.
  std::map<int, std::map<int, TBatchValues>> values;
  std::map<int, std::string> zones;
  std::map<std::string, TBatchValues, std::less<>> midtones;
  for (const auto& [unit, list] : batchTVI) {
    std::map<int, TBatchValues>& unitValues = values[unit];
    for (const TScorePatch* patch : list) {
      zones[patch->tviPosition] = patch->tviZone;
      unitValues[patch->tviPosition].Add(patch->tviValue);
      // The zone is compared as measured, before LowerCase is applied, so the capital matters
      // here.
      if (patch->tviZone == "Half" &&
          (patch->inkName == "cyan" || patch->inkName == "magenta" || patch->inkName == "yellow"))
        midtones[patch->inkName].Add(patch->tviValue);
    }
  }

  // This reference holds only while no other member is added to resultDoc, so midtoneSpread is
  // added after the last write to the section.
  TJson& dotgain = resultDoc["dotgain"] = ObjectWithRoom(16);
  TScoringResult dotgainTotal;
  std::map<int, TScoringResult> unitTotals;
  std::vector<std::pair<std::string, TScoringResult>> zoneTotals;
  // Finds or appends the total of a zone, keeping the order of first appearance. The returned
  // reference must be used at once, since a later append can move the list.
  const auto zoneTotal = [&zoneTotals](const std::string& zone) -> TScoringResult& {
    for (auto& [name, total] : zoneTotals)
      if (name == zone) return total;
    return zoneTotals.emplace_back(zone, TScoringResult{}).second;
  };
  // 0 stands for "no midtone taken yet".
  double lowest = 0, highest = 0;

  for (const auto& [unit, unitValues] : values) {
    const std::string u = std::to_string(unit);
    const TJson& inkTarget = InkTarget(u);
    const std::string colorId = TextOf(Member(inkTarget, "color_id"));
    const std::map<int, TDotgainTarget> targets = DotgainTargets(inkTarget);
    // Built aside and put in place at the end: adding members to the
    // section moves the ones before.
    dotgain["named"][colorId] = TJson::object();
    TJson named = ObjectWithRoom(8);
    TScoringResult unitTotal;

    for (const auto& [position, zoneName] : zones) {
      const std::string zone = LowerCase(zoneName);
      if (zone.empty()) continue;
      const std::string p = std::to_string(position);
      const auto measured = unitValues.find(position);
      // A position measured only on other units is still graded here, with the value 0.
      const double value = measured == unitValues.end() ? 0 : measured->second.Average(2);
      // A tint without a target is held to 0 with no tolerance.
      static const TDotgainTarget kNoTarget{0, {0, 0, 0}};
      const auto found = targets.find(position);
      const TDotgainTarget& target = found == targets.end() ? kNoTarget : found->second;
      const std::string category = zone + "_dotgain";
      // With target 16, a tier of tolerance 3 is met from 13 to 19, so 18.5 reaches it.
      const TScoringResult r = ScoreValue(category, target.tolerance, value, target.target);

      TJson entry = ObjectWithRoom(8);
      entry["type"] = zone;
      entry["value"] = Number(value);
      WriteScoringResult(r, entry);
      named["chart"][p] = Number(value);
      AddToTotal(r, unitTotal);
      AddToTotal(r, unitTotals[unit]);
      AddToTotal(r, zoneTotal(zone));
      if (IsCategoryCounted(category)) {
        AddToTotal(r, dotgainTotal);
        AddToTotal(r, scoreGlobal);
      }
      dotgain[u][p] = std::move(entry);
    }

    named["score"] = unitTotal.score;
    named["score_color"] = unitTotal.score_color;
    named["scoreTotal"] = Number(unitTotal.scoreTotal);
    named["scoreReached"] = Number(unitTotal.scoreReached);
    // Units with the same color_id share this key, and the later unit's entry replaces the earlier
    // one.
    dotgain["named"][colorId] = std::move(named);
    const auto midtone = midtones.find(colorId);
    if (midtone != midtones.end()) {
      const double m = midtone->second.Average(2);
      // Midtones of 18, 16 and 20 give lowest 18, 16, 16 and highest 18, 18, 20, so the spread is
      // 4.
      if (lowest <= 0 || m < lowest) lowest = m;
      if (highest <= 0 || m > highest) highest = m;
    }
  }

  TJson& overall = dotgain["overall"] = TJson::object();
  for (const auto& [unit, total] : unitTotals) overall[std::to_string(unit)] = ToJson(total);
  TJson& types = dotgain["types"] = TJson::object();
  for (const auto& [zone, total] : zoneTotals) types[zone] = ToJson(total);
  dotgain["score"] = dotgainTotal.score;
  dotgain["score_color"] = dotgainTotal.score_color;

  // The midtone spread is shown but never counted.
  const double spread = highest - lowest;
  const TJson& tolerance = Member(Member(*inputScoring, "midtone_spread_tolerance"), "tolerance");
  TTolerances tolerances;
  if (tolerance.is_array())
    for (const TJson& value : tolerance) tolerances.push_back(RealOf(value));
  else
    tolerances = {0, 0, 0};
  // With target 0 a tier is met when the spread does not exceed its tolerance.
  TJson spreadResult = ToJson(ScoreValue("midtone_spread", tolerances, spread, 0));
  spreadResult["value"] = Number(spread);
  resultDoc["midtoneSpread"] = {{"midtoneSpread", std::move(spreadResult)}};
}

}  // namespace vel
