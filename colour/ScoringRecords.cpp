/*
 * Ties the members of the score sheet's two records to their JSON names, in tables that are
 * function-local statics: each is built on the first call of its Fields and shared by reference
 * from then on.
 */
#include "colour/ScoringRecords.h"

namespace vel::scoresheet {

const TFieldTable<TScoringResult>& TScoringResult::Fields() {
  static const TFieldTable<TScoringResult> table(
      Field("score", &TScoringResult::score), Field("score_color", &TScoringResult::score_color),
      Field("scoreTotal", &TScoringResult::scoreTotal), Field("scoreReached", &TScoringResult::scoreReached));
  return table;
}

const TFieldTable<TScoringStats>& TScoringStats::Fields() {
  static const TFieldTable<TScoringStats> table(
      Field("total_patches", &TScoringStats::total_patches), Field("used_patches", &TScoringStats::used_patches),
      Field("has_cyan", &TScoringStats::has_cyan), Field("has_magenta", &TScoringStats::has_magenta),
      Field("has_yellow", &TScoringStats::has_yellow), Field("has_spots", &TScoringStats::has_spots));
  return table;
}

}  // namespace vel::scoresheet
