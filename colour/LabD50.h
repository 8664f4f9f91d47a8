#pragma once
// CIELAB <-> XYZ with the D50 / 2 degree white 96.422 / 100 / 82.521 and the
// exact CIE constants, unrounded: the tone value and substrate-correction
// calculations work on tristimulus values derived from measured CIELAB.
#include "colour/ColorTypes.h"

namespace vel::labd50 {

constexpr double kXn = 96.422, kYn = 100.0, kZn = 82.521;

TXYZ LabToXYZ(const TLAB& lab);
TLAB XYZToLab(const TXYZ& xyz);

}  // namespace vel::labd50
