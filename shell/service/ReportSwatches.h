#pragma once
// Figures of the report page that the program computes on request: the
// colour swatches around a CIELAB value and the tone value averages of one
// measured sheet per unit and tone.
#include <string>

#include "common/Json.h"
#include "couch/ICouchDB.h"

namespace vel {

// Five swatches "R,G,B" around (L, a, b), half the scale (halves to even)
// away on a and b: (a-s, b+s), (a, b), (a+s, b-s), (a-s, b-s), (a+s, b+s).
TJson GetLabSpaceRGB(double L, double a, double b, int scale);

// The tone value rows of a sheet (each "key" [.., unit, tone], "avg") as
// {unit: {"dotgain": {tone: avg rounded to two decimals}}}; a later row
// overwrites an earlier one of the same unit and tone.
TJson DotgainAverages(const TJson& rows);
// The tone value averages of sheet `number` of the job database; database
// failures escape.
TJson GetDotgainAverages(ICouchDB& couch, const std::string& jobDB, int number);

}  // namespace vel
