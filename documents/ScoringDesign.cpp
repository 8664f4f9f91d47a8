#include "documents/ScoringDesign.h"

#include <string>

#include "common/Str.h"
#include "couch/CouchErrors.h"
#include "couch/ICouchDB.h"

namespace vel {

namespace {

TJson ScoringView() {
  return TJson{{"map", TStr::ReadTextResource("scoring_view_by_scoring_job_sided")}, {"reduce", "_sum"}};
}

// The stored design document, or null when there is none.
TJson ReadDesign(ICouchDB& couch) {
  try {
    return couch.GetDesignDocument(kScoringDatabase, kScoringDesign);
  } catch (const ECouchError_NotFound&) {
    return nullptr;
  }
}

}  // namespace

TJson CreateScoringDesign() {
  return TJson{{"_id", std::string("_design/") + kScoringDesign},
               {"language", "javascript"},
               {"version", kScoringDesignVersion},
               {"views", {{kScoringViewByJobSided, ScoringView()}}}};
}

bool EnsureScoringViews(ICouchDB& couch) {
  if (!couch.IsDatabaseAvailable(kScoringDatabase)) {
    try {
      couch.CreateDatabase(kScoringDatabase);
    } catch (const ECouchError_DbExists&) {
      // Created by someone else in the meantime.
    }
  }

  TJson design = ReadDesign(couch);
  if (!design.is_object()) {
    design = CreateScoringDesign();
    couch.SaveDocument(kScoringDatabase, design);
    return true;
  }

  const auto version = design.find("version");
  const bool versioned = version != design.end() && version->is_number();
  const bool hasView = design.contains("views") && design["views"].is_object() &&
                       design["views"].contains(kScoringViewByJobSided);
  if (hasView && (!versioned || version->get<double>() >= kScoringDesignVersion)) return false;

  if (!design.contains("views") || !design["views"].is_object()) design["views"] = TJson::object();
  design["views"][kScoringViewByJobSided] = ScoringView();
  if (!versioned || version->get<double>() < kScoringDesignVersion) design["version"] = kScoringDesignVersion;
  if (!design.contains("language")) design["language"] = "javascript";
  couch.SaveDocument(kScoringDatabase, design);
  return true;
}

}  // namespace vel
