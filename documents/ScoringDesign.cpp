/*
 * Builds the CouchDB design document for scoring and brings a stored copy up to date.
 * EnsureScoringViews first makes sure the database exists, then reads the design and either saves
 * a fresh one from CreateScoringDesign or patches single scripts into the stored one. Both ways
 * take their scripts from ScoringView and SaveUpdate, so new and renewed copies carry the same
 * text.
 */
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

TJson SaveUpdate() { return TStr::ReadTextResource("scoring_update_save"); }

bool HasMember(const TJson& design, const char* group, const char* name) {
  const auto found = design.find(group);
  return found != design.end() && found->is_object() && found->contains(name);
}

// Stores script as design[group][name]; a group that is no object is replaced.
void SetMember(TJson& design, const char* group, const char* name, TJson script) {
  if (!design.contains(group) || !design[group].is_object()) design[group] = TJson::object();
  design[group][name] = std::move(script);
}

// The stored design document, or null when there is none.
TJson ReadDesign(ICouchDB& couch) {
  // Only "not found" becomes null. Any other failure leaves the function, so an unreachable server
  // is not taken for a missing design.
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
               {"views", {{kScoringViewByJobSided, ScoringView()}}},
               {"updates", {{kScoringUpdateSave, SaveUpdate()}}}};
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
  // With our version at 2, a stored 1 is older and gets both scripts again, while a stored 3 gets
  // only a script it lacks and keeps its 3.
  const bool older = versioned && version->get<double>() < kScoringDesignVersion;
  const bool hasView = HasMember(design, "views", kScoringViewByJobSided);
  // Someone else's design with the view is theirs to keep.
  if (!versioned && hasView) return false;

  bool changed = false;
  if (older || !hasView) {
    SetMember(design, "views", kScoringViewByJobSided, ScoringView());
    changed = true;
  }
  if (older || !HasMember(design, "updates", kScoringUpdateSave)) {
    SetMember(design, "updates", kScoringUpdateSave, SaveUpdate());
    changed = true;
  }
  if (!changed) return false;
  // A design without a version gets here only when it lacked the view; with the number set it is
  // renewed like our own from now on.
  if (!versioned || older) design["version"] = kScoringDesignVersion;
  if (!design.contains("language")) design["language"] = "javascript";
  couch.SaveDocument(kScoringDatabase, design);
  return true;
}

}  // namespace vel
