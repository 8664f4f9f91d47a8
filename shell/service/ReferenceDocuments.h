#pragma once
// The reference documents a fresh local database gets at start-up: the
// standard colours of "velmora-colors" (process inks, paper and two-colour
// overprints of the shipped printing condition), which a new target set
// copies as its ink targets, and the default scoring sheet "Standard" in
// "velmora-central" when no scoring sheet exists. A document that is there
// already is the user's and is never replaced.
#include "common/Json.h"

namespace vel {

class ICouchDB;

// The standard colours as shipped (a JSON array of ink-target documents).
TJson ShippedStandardColors();

// Creates "velmora-colors" when missing and stores every shipped standard
// colour whose id it lacks. The number stored; database failures pass on.
int InstallStandardColors(ICouchDB& couch);

// Stores the built-in sheet "Standard" as "scoring_Standard" when the
// central database holds no scoring sheet. True when it was stored.
bool InstallDefaultScoringSheet(ICouchDB& couch);

}  // namespace vel
