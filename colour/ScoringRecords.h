#pragma once
// Records of the score sheet: the result of one scored category (or of a sum
// of categories) and the patch counts of the sheet. They live in their own
// namespace because the scoring document has a result record of the same
// name with other members.
#include <cstdint>
#include <string>

#include "documents/JsonMapping.h"

namespace vel::scoresheet {

struct TScoringResult {
  std::int32_t score = 0;  // percent of scoreTotal reached, rounded half to even
  std::string score_color = "error";
  double scoreTotal = 0;    // points that can be reached
  double scoreReached = 0;  // points reached

  static const TFieldTable<TScoringResult>& Fields();
};

struct TScoringStats {
  std::int32_t total_patches = 0;
  std::int32_t used_patches = 0;
  bool has_cyan = false;
  bool has_magenta = false;
  bool has_yellow = false;
  bool has_spots = false;

  static const TFieldTable<TScoringStats>& Fields();
};

}  // namespace vel::scoresheet
