#pragma once
// Pieces shared by the target-set imports: the common start of a new target
// set, the ink-target fields every import fills, and strict reading of the
// numbers and names found in a file.
#include <string>
#include <string_view>

#include "colour/ColorTypes.h"
#include "colour/TargetsetDoc.h"
#include "common/Json.h"
#include "documents/InkTargetDoc.h"

namespace vel::targetsetimport {

// The tone value curves of an import: curve name -> {position text: target},
// and the curve chosen for each process ink.
struct TToneCurves {
  const TJson& tvi;
  const std::string& black;
  const std::string& cyan;
  const std::string& magenta;
  const std::string& yellow;
};

// A record holding the defaults of its fields, as a stored one reads.
template <class R>
R WithDefaults() {
  return FromJson<R>(ToJson(R{}));
}

// A target set with every default, no inks, the five grey-balance patches,
// tone value positions 10..90 and "G7" as grey setup for that standard.
TTargetsetDoc CommonStart(const TJson& cmy1Points, const TJson& cmy2Points, const TJson& cmy3Points,
                          const TJson& cmy4Points, const TJson& cmy5Points, const std::string& grayStandard);

bool IsProcessInk(std::string_view colourId);
// "Black", "Blue (C+M)", "Gray 3", "Paper", ... for a standard colour id.
std::string DisplayName(std::string_view colourId);
// "K", "C", "M" or "Y" for a process ink, else "".
std::string Channel(std::string_view colourId);

// A new ink target (ink-target defaults) with its colour id and display name.
TInkTargetDoc NewInkTarget(const std::string& colourId);
// The CIELAB target with the display colour: rgb, "rgb(R,G,B)" and the text
// colour that reads on it.
void SetLab(TInkTargetDoc& ink, const TLAB& lab);
// Process inks: the curve chosen for the ink and one target per position of
// that curve, in the curve's order. Other inks are left as they are.
void SetToneValueTargets(TInkTargetDoc& ink, const TToneCurves& curves);
// Document id "<targetset>_<colour id>", the target set's id and the colour
// id in lower case.
void SetIdentity(TInkTargetDoc& ink, const std::string& targetsetId);

// Reads a number written with a dot or a comma. Throws EGeneralError naming
// `what` for text that is no finite number; empty text is 0 when emptyIsZero.
double ReadNumber(std::string_view text, std::string_view what, bool emptyIsZero);

// Refuses a target-set id taken from a file that the database cannot hold as
// a document id or that would mislead: empty, beginning with "_", or holding
// control characters.
void CheckDocumentId(const std::string& id);

// The grey patch value as the decimal text a CGATS cell holds ("25"); text
// stays as it is. Empty when it is neither text nor a whole number.
std::string PercentText(const TJson& value);

}  // namespace vel::targetsetimport
