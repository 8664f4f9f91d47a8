#pragma once
// The design document "_design/scoring" of the scoring database with the view
// that sums the per-sheet scores of a job by side and the update handler that
// stores a sheet's score, and its installation.
#include "common/Json.h"

namespace vel {

class ICouchDB;

inline constexpr const char* kScoringDatabase = "velmora-scoring";
inline constexpr const char* kScoringDesign = "scoring";
inline constexpr const char* kScoringViewByJobSided = "by_scoring_job_sided";
inline constexpr const char* kScoringUpdateSave = "save";
// Raised whenever a script of the design changes, so installed copies are
// renewed.
inline constexpr int kScoringDesignVersion = 2;

// {"_id": "_design/scoring", "language", "version", "views", "updates"} with
// the view "by_scoring_job_sided" (map from the embedded script, reduce
// "_sum") and the update "save".
TJson CreateScoringDesign();

// Creates the scoring database when it is missing and stores our scripts in
// its design document: all of it when the document is missing; the view and
// the update "save" when the document carries a lower version than ours;
// whichever of the two it lacks otherwise. A design of someone else
// (recognisable by a missing version) that has the view is left alone. Other
// members of an existing design document are kept. True when something was
// saved. Database failures are passed on.
bool EnsureScoringViews(ICouchDB& couch);

}  // namespace vel
