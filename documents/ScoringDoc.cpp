/*
 * Ties the members of scoring documents to their JSON names, fills in rating points and
 * thresholds, and turns a job's summed sheet scores into a percentage and a colour.
 * CalculateScoreAndColor asks the view for the front and the back through SideSum, adds the two
 * sums position by position, divides the second number by the first and hands the result to
 * DetermineColor. Of the document itself only color_codes enters that calculation; the points of
 * the categories do not.
 */
#include "documents/ScoringDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "common/Rounding.h"
#include "couch/ICouchDB.h"
#include "documents/ScoringDesign.h"

namespace vel {

const TFieldTable<TScoringSheet>& TScoringSheet::Fields() {
  using S = TScoringSheet;
  // The table is built on the first call and shared by later ones, so callers may keep the
  // reference. The texts are the names in the stored JSON: a changed text no longer matches
  // documents already stored.
  static const TFieldTable<S> table(Field("enabled", &S::enabled), Field("visible", &S::visible),
                                    Field("informative", &S::informative), Field("values", &S::values));
  return table;
}

const TFieldTable<TScoringDoc::TScoringResult>& TScoringDoc::TScoringResult::Fields() {
  using R = TScoringDoc::TScoringResult;
  static const TFieldTable<R> table(Field("score", &R::score), Field("score_color", &R::score_color),
                                    Field("rawArray", &R::rawArray));
  return table;
}

const TFieldTable<TScoringDoc>& TScoringDoc::Fields() {
  using D = TScoringDoc;
  // The JSON name differs from the member for _type, which is stored as "type".
  static const TFieldTable<D> table(
      Field("_id", &D::_id), Field("_rev", &D::_rev), Field("type", &D::_type).Default("scoring-sheet"),
      Field("name", &D::name), Field("scoring_type", &D::scoring_type).Default("All"),
      Field("cmyk_deltae", &D::cmyk_deltae), Field("spot_deltae", &D::spot_deltae),
      Field("rgb_deltae", &D::rgb_deltae), Field("paper_deltae", &D::paper_deltae), Field("paper_ab", &D::paper_ab),
      Field("midtone_spread", &D::midtone_spread), Field("midtone_spread_tolerance", &D::midtone_spread_tolerance),
      Field("sheet_consistency", &D::sheet_consistency),
      Field("sheet_consistency_tolerance", &D::sheet_consistency_tolerance),
      Field("spot_consistency", &D::spot_consistency),
      Field("spot_consistency_tolerance", &D::spot_consistency_tolerance),
      Field("quarter_dotgain", &D::quarter_dotgain), Field("half_dotgain", &D::half_dotgain),
      Field("triquarter_dotgain", &D::triquarter_dotgain), Field("wdl_cmy", &D::wdl_cmy), Field("wdl_k", &D::wdl_k),
      Field("wdl_cmy_max", &D::wdl_cmy_max), Field("wdl_k_max", &D::wdl_k_max), Field("wdch", &D::wdch),
      Field("wdch_max", &D::wdch_max), Field("quarter_gray", &D::quarter_gray), Field("half_gray", &D::half_gray),
      Field("triquarter_gray", &D::triquarter_gray), Field("quarter_deltah_gray", &D::quarter_deltah_gray),
      Field("half_deltah_gray", &D::half_deltah_gray), Field("triquarter_deltah_gray", &D::triquarter_deltah_gray),
      Field("color_codes", &D::color_codes));
  return table;
}

namespace {

constexpr std::size_t kRatings = 3;

// A short list keeps its numbers and gains zeros at the end: {5} becomes {5, 0, 0}.
void PadToRatings(std::vector<std::int32_t>& values) {
  if (values.size() < kRatings) values.resize(kRatings, 0);
}

// Leaves informative as it is, so a category marked informative before stays so.
void SetScores(TScoringSheet& sheet, bool visible, std::vector<std::int32_t> values) {
  sheet.enabled = true;
  sheet.visible = visible;
  sheet.values = std::move(values);
}

// The number at a position of a view value; 0 for anything else.
double NumberAt(const TJson& array, std::size_t index) {
  if (index >= array.size() || !array[index].is_number()) return 0;
  return array[index].get<double>();
}

// The value of the first reduced row for one side of the job, null when the
// view has no row for it.
TJson SideSum(ICouchDB& couch, const std::string& dbName, const std::string& scoringSheetId, const char* side,
              std::int64_t firstSheet) {
  couch.StartQuery();
  couch.AddQueryParam("reduce", "true");
  // Rows are grouped by the first key element, the database name, which the key range holds fixed.
  // The sheets in the range therefore fall into one row, and rows[0] is their whole sum.
  couch.AddQueryParam("group_level", "1");
  couch.AddQueryParam("startkey", WriteJson(TJson::array({dbName, scoringSheetId, side, firstSheet})));
  // CouchDB sorts objects after numbers, so the empty object closes the range behind the highest
  // sheet number. With firstSheet 150, sheet 149 is left out and sheet 150 is the first one
  // counted.
  couch.AddQueryParam("endkey", WriteJson(TJson::array({dbName, scoringSheetId, side, TJson::object()})));
  const TJson rows = couch.GetView(kScoringDatabase, kScoringDesign, kScoringViewByJobSided);
  if (!rows.is_array() || rows.empty() || !rows[0].is_object()) return nullptr;
  const auto value = rows[0].find("value");
  return value != rows[0].end() && value->is_array() ? *value : TJson();
}

}  // namespace

void TScoringDoc::EnsureValidArrays() {
  // The list holds pointers so that the padding reaches the document's own members instead of
  // copies.
  for (TScoringSheet* sheet : {&cmyk_deltae, &spot_deltae, &rgb_deltae, &paper_deltae, &paper_ab,
                               &sheet_consistency, &quarter_dotgain, &half_dotgain, &triquarter_dotgain,
                               &quarter_gray, &half_gray, &triquarter_gray}) {
    PadToRatings(sheet->values);
  }
  PadToRatings(color_codes);
}

void TScoringDoc::UseDefaultScores() {
  SetScores(cmyk_deltae, true, {5, 3, 0});
  SetScores(spot_deltae, true, {5, 3, 0});
  SetScores(rgb_deltae, true, {3, 1, 0});
  SetScores(paper_deltae, false, {2, 0, 0});
  SetScores(paper_ab, false, {3, 1, 0});
  SetScores(midtone_spread, false, {3, 2, 0});
  SetScores(quarter_dotgain, false, {2, 1, 0});
  SetScores(half_dotgain, true, {3, 1, 0});
  SetScores(triquarter_dotgain, false, {2, 1, 0});
  SetScores(quarter_gray, false, {6, 4, 0});
  SetScores(half_gray, false, {5, 3, 0});
  SetScores(triquarter_gray, false, {4, 2, 0});
  // From here on single members are set: sheet_consistency keeps its points and visibility, and
  // the G7 categories keep everything but informative.
  sheet_consistency.enabled = false;
  for (TScoringSheet* g7 : {&wdl_cmy, &wdl_k, &wdl_cmy_max, &wdl_k_max, &wdch, &wdch_max}) g7->informative = true;
  color_codes = {68, 58, 0};
}

// The higher threshold is tested first, and a value equal to a threshold reaches it. With {68, 58,
// 0}, 68 gives "success", 67 gives "warn" and 57 gives "error"; the third entry is not read.
std::string TScoringDoc::DetermineColor(int value) const {
  if (color_codes.empty()) return "error";
  if (value >= color_codes[0]) return "success";
  if (color_codes.size() > 1 && value >= color_codes[1]) return "warn";
  return "error";
}

TScoringDoc::TScoringResult TScoringDoc::CalculateScoreAndColor(const TJobStatusDoc& statusDoc,
                                                                const std::string& scoringSheetId,
                                                                const std::string& dbName, ICouchDB& couch) const {
  TScoringResult result;
  // Sheets before the OK sheet or the production start do not count; the
  // front's number holds for both sides.
  const std::int64_t firstSheet = std::max(statusDoc.ok_sheet_number_front, statusDoc.production_number_front);

  // Starts as an array so that rawArray is one even when neither side has a row.
  TJson raw = TJson::array();
  const TJson front = SideSum(couch, dbName, scoringSheetId, "Front", firstSheet);
  if (front.is_array()) raw = front;
  const TJson back = SideSum(couch, dbName, scoringSheetId, "Back", firstSheet);
  if (back.is_array()) {
    if (raw.empty()) {
      // A job printed on the back only is scored by its back sheets.
      raw = back;
    } else {
      // Adds only positions that both sides have: front [10, 700] and back [8, 650] give [18,
      // 1350].
      for (std::size_t i = 0; i < raw.size() && i < back.size(); ++i) {
        jsonmap::WriteValue(NumberAt(raw, i) + NumberAt(back, i), raw[i]);
      }
    }
  }

  const double sheets = NumberAt(raw, 0);
  // Without sheets nothing is divided; the score stays 0 and still gets its colour below.
  if (sheets > 0) {
    // Dividing after adding the sides weights each side by its sheets: [18, 1350] gives 1350 / 18
    // = 75.
    const double percent = RoundHalfEven(NumberAt(raw, 1) / sheets);
    // Casting NaN or a number outside the range of int32 is undefined, so the first becomes 0 and
    // the second is cut to 1e9, which fits.
    result.score = std::isfinite(percent) ? static_cast<std::int32_t>(std::clamp(percent, -1e9, 1e9)) : 0;
  }
  result.score_color = DetermineColor(result.score);
  result.rawArray = std::move(raw);
  return result;
}

}  // namespace vel
