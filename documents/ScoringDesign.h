#pragma once
// The design document "_design/scoring" of the scoring database with the view
// that sums the per-sheet scores of a job by side, and its installation.
#include "common/Json.h"

namespace vel {

class ICouchDB;

inline constexpr const char* kScoringDatabase = "velmora-scoring";
inline constexpr const char* kScoringDesign = "scoring";
inline constexpr const char* kScoringViewByJobSided = "by_scoring_job_sided";
// Raised whenever the view's script changes, so installed copies are renewed.
inline constexpr int kScoringDesignVersion = 1;

// {"_id": "_design/scoring", "language", "version", "views"} with the view
// "by_scoring_job_sided" (map from the embedded script, reduce "_sum").
TJson CreateScoringDesign();

// Creates the scoring database when it is missing and stores the view in its
// design document when the document is missing, lacks the view, or carries a
// lower version than ours. Other members of an existing design document (and
// a view of that name installed by someone else, recognisable by a missing
// version) are kept. True when something was saved. Database failures are
// passed on.
bool EnsureScoringViews(ICouchDB& couch);

}  // namespace vel
