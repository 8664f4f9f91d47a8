// CIELAB <-> XYZ with the D50 white (see LabD50.h).
#include "colour/LabD50.h"

#include <cmath>

namespace vel::labd50 {
namespace {

constexpr double kDelta = 6.0 / 29.0;

// f^-1: t^3 above delta, else the linear part 3 delta^2 (t - 4/29).
double InverseF(double t) { return t > kDelta ? t * t * t : 3 * kDelta * kDelta * (t - 4.0 / 29.0); }

double F(double w) { return w > kDelta * kDelta * kDelta ? std::cbrt(w) : w / (3 * kDelta * kDelta) + 4.0 / 29.0; }

}  // namespace

TXYZ LabToXYZ(const TLAB& lab) {
  double fy = (lab.L + 16) / 116;
  return TXYZ{kXn * InverseF(fy + lab.a / 500), kYn * InverseF(fy), kZn * InverseF(fy - lab.b / 200)};
}

TLAB XYZToLab(const TXYZ& xyz) {
  double fx = F(xyz.X / kXn), fy = F(xyz.Y / kYn), fz = F(xyz.Z / kZn);
  return TLAB{116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

}  // namespace vel::labd50
