#pragma once
// The units a press prints each side of the sheet with. A perfecting press
// prints the front with its first perfector-position units and the back with
// the rest; a press without perfecting prints the front only.
#include <cstdint>
#include <string>

#include "common/Json.h"
#include "documents/PressDoc.h"

namespace vel {

// The number of units of side "Front" (any other side: the back) that carry
// a colour: "empty", "DummyColor" and unnamed units are not counted.
std::int32_t CountUnits(const TPressDoc& press, const std::string& side);

// The units of side "Front" or "Back" the report lists, in press order, as
// {"number": position in the unit sequence + 1, "color_name"}; "empty",
// "DummyColor", "NA" and "Empty" are left out, so numbers can have gaps.
TJson BuildUnitsList(const TPressDoc& press, const std::string& side);

}  // namespace vel
