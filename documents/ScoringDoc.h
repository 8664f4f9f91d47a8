#pragma once
// The scoring document ("scoring sheet"): which quality categories of a
// printed sheet are scored, the points of each rating, which categories are
// only informative, and the percentages at which a job counts as good
// ("success") or acceptable ("warn").
#include <cstdint>
#include <string>
#include <vector>

#include "common/Json.h"
#include "documents/InkTargetDoc.h"
#include "documents/JobStatusDoc.h"
#include "documents/JsonMapping.h"

namespace vel {

class ICouchDB;

// One scored category.
struct TScoringSheet {
  bool enabled = false;      // the category is scored
  bool visible = false;      // shown in the report
  bool informative = false;  // evaluated and shown, but not counted
  std::vector<std::int32_t> values;  // points of the three ratings: full, partial, low

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TScoringSheet>& Fields();
};

struct TScoringDoc {
  // A job's overall score: the percentage, its colour code and the summed
  // view value it was computed from.
  struct TScoringResult {
    std::int32_t score = 0;
    std::string score_color;
    TJson rawArray = TJson::array();

    TUndeclaredMembers undeclared;  // members of the stored object not declared here

    static const TFieldTable<TScoringResult>& Fields();
  };

  std::string _id;  // for example "scoring_" + name
  std::string _rev;
  std::string _type;  // "type": "scoring-sheet"
  std::string name;
  std::string scoring_type;  // "All"
  TScoringSheet cmyk_deltae;   // solids of the process inks
  TScoringSheet spot_deltae;   // solids of spot inks
  TScoringSheet rgb_deltae;    // overprints
  TScoringSheet paper_deltae;
  TScoringSheet paper_ab;
  TScoringSheet midtone_spread;
  TInkTargetDeltaE midtone_spread_tolerance;
  TScoringSheet sheet_consistency;
  TInkTargetDeltaE sheet_consistency_tolerance;
  TScoringSheet spot_consistency;
  TInkTargetDeltaE spot_consistency_tolerance;
  TScoringSheet quarter_dotgain;  // tone value increase at the quarter tone
  TScoringSheet half_dotgain;
  TScoringSheet triquarter_dotgain;
  TScoringSheet wdl_cmy;  // G7 weighted delta L of the CMY grey
  TScoringSheet wdl_k;    // of black
  TScoringSheet wdl_cmy_max;
  TScoringSheet wdl_k_max;
  TScoringSheet wdch;  // G7 weighted delta chroma
  TScoringSheet wdch_max;
  TScoringSheet quarter_gray;  // grey balance at the quarter tone
  TScoringSheet half_gray;
  TScoringSheet triquarter_gray;
  TScoringSheet quarter_deltah_gray;  // grey hue difference
  TScoringSheet half_deltah_gray;
  TScoringSheet triquarter_deltah_gray;
  std::vector<std::int32_t> color_codes;  // percentage thresholds: [0] "success", [1] "warn"

  TUndeclaredMembers undeclared;  // members of the stored document not declared here

  static const TFieldTable<TScoringDoc>& Fields();

  // Pads the rating values of the counted categories and color_codes with
  // zeros to three entries; longer lists stay as they are.
  void EnsureValidArrays();
  // The built-in scores: enables and weights the standard categories,
  // disables sheet consistency, makes the G7 categories informative and sets
  // the thresholds 68 / 58.
  void UseDefaultScores();
  // "success", "warn" or "error" for a percentage by the thresholds.
  std::string DetermineColor(int value) const;
  // The job's overall score from the per-sheet scores of the scoring
  // database: the sheets of both sides from the first counted sheet on
  // (OK sheet or production start of the front), summed by the view
  // "by_scoring_job_sided". Database failures are passed on.
  TScoringResult CalculateScoreAndColor(const TJobStatusDoc& statusDoc, const std::string& scoringSheetId,
                                        const std::string& dbName, ICouchDB& couch) const;
};

}  // namespace vel
