// The grading rules of the score sheet: three-tier scores, colour codes,
// totals and tolerance arrays.
#include <algorithm>
#include <cmath>

#include "colour/ScoringCalculator.h"
#include "colour/ScoringJson.h"
#include "common/Rounding.h"
#include "documents/JsonMapping.h"

namespace vel {

using namespace scoresheet;

namespace {

// Equal up to the rounding noise of reals that went through text and sums.
bool NearlyEqual(double a, double b) {
  const double scale = std::min(std::fabs(a), std::fabs(b));
  // Below magnitude 1 the margin stays at 1e-12; above it grows with the smaller value, so 200 and
  // 200 + 1e-10 still count as equal (margin 2e-10).
  return std::fabs(a - b) <= std::max(1e-12, 1e-12 * scale);
}

bool TierMet(double measured, double target, double tolerance) {
  // With target 0 the tolerance is a plain upper limit: a negative value meets it too, and noise
  // on the limit itself is forgiven. With tolerance 3, a measured 3 passes and 3.1 does not.
  if (target == 0) return measured <= tolerance || NearlyEqual(measured, tolerance);
  // Any other target has a band on both sides with its ends included: target 50 and tolerance 2
  // accept 48 to 52.
  return target - tolerance <= measured && measured <= target + tolerance;
}

// The rules of one category as a pointer into `scoring`, or null when the document or the entry is
// not an object. The pointer lasts as long as that document stays unchanged.
const TJson* Category(const TJson& scoring, std::string_view category) {
  if (!scoring.is_object()) return nullptr;
  const auto found = scoring.find(category);
  return found == scoring.end() || !found->is_object() ? nullptr : &*found;
}

bool FlagOf(const TJson& category, std::string_view flag) {
  const auto found = category.find(flag);
  // A category without the flag counts as having it off.
  bool value = false;
  if (found != category.end()) jsonmap::ReadValue(*found, value);
  return value;
}

}  // namespace

namespace {

// The colour of a score against the colour codes (null: none).
std::string ColorOf(const TJson* codes, int score) {
  // The codes are lower limits, the highest first. With codes 90 and 70, a score of 90 gives
  // "success", 70 gives "warn" and 69 "error"; without codes the answer is "error" for any score.
  const std::size_t count = codes == nullptr ? 0 : codes->size();
  if (count > 0 && score >= RealOf((*codes)[0])) return "success";
  if (count > 1 && score >= RealOf((*codes)[1])) return "warn";
  return "error";
}

TScoringCalculator::TScoringResult Grade(const TJson& scoring, const TJson* codes, std::string_view category,
                                         const TScoringCalculator::TTolerances& tolerances, double measured,
                                         double target) {
  TScoringCalculator::TScoringResult result;
  const TJson* rules = Category(scoring, category);
  // A category that is missing or not enabled yields the untouched initial record, which the
  // callers then add and write like any other.
  if (rules == nullptr || !FlagOf(*rules, "enabled")) return result;
  static const TJson kNoValues;
  const auto values = rules->find("values");
  const TJson& points = values == rules->end() ? kNoValues : *values;
  // The points of the first tier are also the most that can be reached, so meeting the tightest
  // tolerance gives 100 percent.
  result.scoreTotal = ElementOf(points, 0);
  // Tiers are tried in order and the first one met decides, so tolerances have to run from tight
  // to wide. With points 10, 5, 2, tolerances 2, 4, 6, target 0 and a measured 3, the second tier
  // is met: 5 of 10 points, score 50.
  for (std::size_t i = 0; i < 3; ++i) {
    // A tier without a tolerance is tested with 0, so an exact hit on the target can still meet
    // it.
    const double tolerance = i < tolerances.size() ? tolerances[i] : 0;
    if (TierMet(measured, target, tolerance)) {
      result.scoreReached = ElementOf(points, i);
      break;
    }
  }
  // Without points to reach there is no percentage; the check prevents a division by zero and
  // leaves score and colour at their initial values.
  if (result.scoreTotal > 0) {
    result.score = static_cast<std::int32_t>(RoundHalfEven(result.scoreReached / result.scoreTotal * 100));
    result.score_color = ColorOf(codes, result.score);
  }
  return result;
}

// The percentage is taken anew from the summed points and not averaged: 10 of 10 plus 0 of 30
// gives 25, not 50. A category with more points therefore weighs more.
void Add(const TJson* codes, const TScoringCalculator::TScoringResult& source,
         TScoringCalculator::TScoringResult& total) {
  total.scoreTotal += source.scoreTotal;
  total.scoreReached += source.scoreReached;
  if (total.scoreTotal > 0)
    total.score = static_cast<std::int32_t>(RoundHalfEven(100 * total.scoreReached / total.scoreTotal));
  // The colour is set even if there are no points yet, then from the score the total already had.
  total.score_color = ColorOf(codes, total.score);
}

}  // namespace

TScoringCalculator::TScoringResult TScoringCalculator::ScoreValue(const TJson& scoring, std::string_view category,
                                                                  const TTolerances& tolerances, double measured,
                                                                  double target) {
  return Grade(scoring, ColorCodes(scoring), category, tolerances, measured, target);
}

const TJson* TScoringCalculator::ColorCodes(const TJson& scoring) {
  if (!scoring.is_object()) return nullptr;
  const auto found = scoring.find("color_codes");
  return found != scoring.end() && found->is_array() ? &*found : nullptr;
}

std::string TScoringCalculator::ScoreColor(const TJson& scoring, int score) {
  return ColorOf(ColorCodes(scoring), score);
}

void TScoringCalculator::AddToTotal(const TJson& scoring, const TScoringResult& source, TScoringResult& total) {
  Add(ColorCodes(scoring), source, total);
}

// A category without rules is not counted, and one marked informative is graded and shown but left
// out of the overall score. The "enabled" flag plays no part here; Grade deals with it.
bool TScoringCalculator::IsCategoryCounted(const TJson& scoring, std::string_view category) {
  const TJson* rules = Category(scoring, category);
  return rules != nullptr && !FlagOf(*rules, "informative");
}

// Reads the tolerances at section/key. A missing section or key, an empty array or a single entry
// that is not a number gives three zeros, so callers never get an empty list.
TScoringCalculator::TTolerances TScoringCalculator::GetTargetArray(const TJson& source, std::string_view section,
                                                                  std::string_view key) {
  TTolerances tolerances;
  if (source.is_object()) {
    const auto entry = source.find(section);
    if (entry != source.end() && entry->is_object()) {
      const auto array = entry->find(key);
      if (array != entry->end() && array->is_array()) {
        for (const TJson& value : *array) {
          if (!value.is_number()) return {0, 0, 0};
          tolerances.push_back(value.get<double>());
        }
      }
    }
  }
  if (tolerances.empty()) return {0, 0, 0};
  // Two entries are widened to three by repeating the last: 3 and 5 become 3, 5, 5. The third tier
  // then equals the second and can't be the first one met. A single entry stays alone, and Grade
  // takes 0 for the others.
  if (tolerances.size() == 2) tolerances.push_back(tolerances[1]);
  return tolerances;
}

// Sets four members and leaves the others of `obj` alone, so a result can be merged into an entry
// that already holds measured values.
void TScoringCalculator::WriteScoringResult(const TScoringResult& result, TJson& obj) {
  obj["scoreTotal"] = Number(result.scoreTotal);
  obj["scoreReached"] = Number(result.scoreReached);
  obj["score"] = result.score;
  obj["score_color"] = result.score_color;
}

TScoringCalculator::TScoringResult TScoringCalculator::ScoreValue(std::string_view category,
                                                                  const TTolerances& tolerances, double measured,
                                                                  double target) const {
  // The member forms use the calculator's own documents, so inputScoring has to be set before;
  // inputColorCodes spares the look-up that the static forms repeat per call.
  return Grade(*inputScoring, inputColorCodes, category, tolerances, measured, target);
}

void TScoringCalculator::AddToTotal(const TScoringResult& source, TScoringResult& total) const {
  Add(inputColorCodes, source, total);
}

bool TScoringCalculator::IsCategoryCounted(std::string_view category) const {
  return IsCategoryCounted(*inputScoring, category);
}

TScoringCalculator::TTolerances TScoringCalculator::GetTargetArray(std::string_view section,
                                                                  std::string_view key) const {
  return GetTargetArray(*inputInktargets, section, key);
}

}  // namespace vel
