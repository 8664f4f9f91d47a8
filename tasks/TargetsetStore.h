#pragma once
// What the target-set tasks share: where target sets live and how they are
// found (the target-set database first, the central database where an older
// installation kept them), and the display colour of an ink target.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "common/Json.h"
#include "tasks/JobDatabases.h"

namespace vel {

class ICouchDB;

namespace targetsetstore {

using vel::kTargetsetsDB;

// The database a look-up found its answer in, with the answer.
struct TFound {
  std::string database;
  TJson value;
};

// Reads from the target-set database; when that finds nothing (no such
// document or database, or an empty list of rows), from the central
// database, whose answer (or failure) is final.
TFound ReadWithFallback(const std::function<TJson(const char* database)>& read);

// The rows of the view "targetsets" of design "config" for that name: from
// the target-set database, or from the central database when the first has
// none (then the rows may be empty too).
TFound FindTargetsetsByName(ICouchDB& couch, const std::string& name);

// The rows of the view "targetsets" of design "config" with their documents:
// from the target-set database, or from the central database when the first
// has none (or does not exist yet).
TFound AllTargetsets(ICouchDB& couch);

// True when a document of that id can be read from the target-set database
// or the central database; a failed read counts as no document.
bool DocumentExists(ICouchDB& couch, const std::string& id);

// The target-set document of that id: from the target-set database, or from
// the central database when the first has no such document. A document
// missing from both raises the central database's "not found".
TFound ReadTargetset(ICouchDB& couch, const std::string& id);

// The documents of a target-set file: a JSON array, or one document (as a
// target set is exported) (TStr::ReadUnicodeSafe reads it). Throws
// EGeneralError "Invalid targetset file <path>: <reason>" for text that is
// neither.
TJson ReadDocumentsFile(const std::string& path);

// The colour an ink target is shown in on screen, from its CIELAB aim.
struct TDisplayColour {
  std::vector<std::int32_t> rgb;  // [R, G, B], sRGB 0..255
  std::string hex;                // "rgb(R,G,B)"
  std::string hex_text;           // the text colour that reads on it
};

// From an aim [L, a, b] (the "target" of an ink target's "lab"); values
// that are missing or not numbers count as 0. Light colours (L above 80)
// get black text, the others white.
TDisplayColour DisplayColourOf(const TJson& labTarget);

// Writes "rgb", "hex" and "hex_text" into an ink-target document.
void SetDisplayColour(TJson& inkTarget, const TDisplayColour& colour);

}  // namespace targetsetstore
}  // namespace vel
