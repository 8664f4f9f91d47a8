#pragma once
// The scoring sheet a job carries as its "scoring" document. A job whose
// auto-match (or target set) names no sheet gets the default sheet
// "Standard": the one kept in the central database when there is one, else
// the built-in sheet with the scoring record's default scores. Without it no
// scan of the job could be scored.
#include <string>

#include "common/Json.h"

namespace vel {

class ICouchDB;

inline constexpr const char* kDefaultScoringName = "Standard";
inline constexpr const char* kDefaultScoringId = "scoring_Standard";

// The built-in sheet "Standard" ("_id" "scoring_Standard") with the default
// scores and padded rating arrays.
TJson BuiltInScoringSheet();

// The default sheet as a job's document: "_id" "scoring", no revision.
// Reads "scoring_Standard" of the central database; when that is missing
// (or unreadable) the built-in sheet is used.
TJson DefaultJobScoring(ICouchDB& couch);

// The documents of a new job: appends the default sheet when none of them
// is the job's "scoring".
void AddDefaultJobScoring(ICouchDB& couch, TJson& jobDocs);

// A job made without a "scoring" document gets the default one; true when
// it was stored. Failures of the database pass on.
bool EnsureJobScoring(ICouchDB& couch, const std::string& jobDb);

}  // namespace vel
