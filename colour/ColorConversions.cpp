// Conversions between CIELAB, LCh, XYZ and sRGB.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "colour/CieTables.h"
#include "colour/Colors.h"
#include "common/Rounding.h"

namespace vel {
namespace {

// Degrees per radian: multiply to get degrees, divide to get radians.
constexpr double kDegrees = 180.0 / std::numbers::pi;

// Rounding with a rounding digit: -2 keeps two decimals, 1 rounds to tens.
// sRGB channel 0..255 of a linear value.
int SrgbChannel(double v) {
  // The sRGB transfer curve, linear near black and a power above. A linear 0.5 becomes about
  // 0.735, which is channel 188.
  v = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
  double c = RoundHalfEven(255 * v);
  if (!(c > 0)) return 0;  // also NaN
  return c > 255 ? 255 : static_cast<int>(c);
}

int ClampChannel(double c) {
  c = RoundHalfEven(c);
  if (!(c > 0)) return 0;
  return c > 255 ? 255 : static_cast<int>(c);
}

// Tristimulus values are never negative; a negative (or non-finite) one from
// a bad spectrum counts as 0 so that no NaN leaves the conversion.
double Tristimulus(double v) { return v > 0 && std::isfinite(v) ? v : 0; }

// Undoes the CIELAB cube root, with the straight segment for dark values. L = 0 gives f = 16 /
// 116, which comes back as exactly 0.
double InverseF(double f) {
  double f3 = f * f * f;
  return f3 > 0.008856 ? f3 : (f - 16.0 / 116) / 7.787;
}

// Here decimals is a rounding digit, so -2 keeps two decimals. The white's components must not be
// 0; a colour equal to the white gives 100, 0, 0.
TLAB LabFromWhite(const TXYZ& xyz, int decimals, double xn, double yn, double zn) {
  double fx = std::cbrt(Tristimulus(xyz.X) / xn);
  double fy = std::cbrt(Tristimulus(xyz.Y) / yn);
  double fz = std::cbrt(Tristimulus(xyz.Z) / zn);
  return TLAB{RoundToDigit(116 * fy - 16, decimals), RoundToDigit(500 * (fx - fy), decimals),
              RoundToDigit(200 * (fy - fz), decimals)};
}

}  // namespace

TLCH TColors::LABToLCh(const TLAB& lab) {
  double angle = std::atan2(lab.b, lab.a) * kDegrees;
  // atan2 answers from -180 to 180: -90 becomes 270, while 0 becomes 360 and is brought back to 0
  // by the next step.
  if (angle <= 0) angle = 360 - std::fabs(angle);
  if (angle >= 360) angle -= 360;
  double h = RoundHalfEven(angle, 2);
  if (h >= 360) h -= 360;  // 359.999 rounds up to 360, which is 0
  return TLCH{lab.L, RoundHalfEven(std::sqrt(lab.a * lab.a + lab.b * lab.b), 2), h};
}

TLAB TColors::LChToLAB(const TLCH& lch) {
  double h = lch.h / kDegrees;
  return TLAB{lch.L, RoundHalfEven(lch.C * std::cos(h), 2), RoundHalfEven(lch.C * std::sin(h), 2)};
}

TXYZ TColors::LABToXYZ(const TLAB& lab) {
  // Solves the three CIELAB equations for their cube-root terms, starting with L since the other
  // two build on fy. The result is relative to the white in the return line, not to kD50White.
  double fy = (lab.L + 16) / 116;
  double fx = fy + lab.a / 500;
  double fz = fy - lab.b / 200;
  return TXYZ{95.047 * InverseF(fx), 100 * InverseF(fy), 108.883 * InverseF(fz)};
}

// The D50 / 2 degree white CIELAB takes by default.
constexpr TXYZ kD50White{96.43, 100, 82.52};

TLAB TColors::XYZToLAB(const TXYZ& xyz, int decimals) { return XYZToLAB(xyz, decimals, kD50White); }

TXYZ TColors::LabWhite(std::string_view illuminant, std::string_view observer) {
  int il = IlluminantIndex(illuminant);
  int angle = ObserverAngle(observer);
  // Naming D50 and 2 degrees thus gives the same CIELAB as the overload without a white, whatever
  // digits the published table carries.
  if (il == cie::ilD50 && angle == 2) return kD50White;
  return cie::PublishedWhite(il, angle);
}

TLAB TColors::XYZToLAB(const TXYZ& xyz, int decimals, const TXYZ& white) {
  return LabFromWhite(xyz, decimals, white.X, white.Y, white.Z);
}

TLAB TColors::XYZToLAB(const TXYZ& xyz, int decimals, std::string_view illuminant, std::string_view observer) {
  return XYZToLAB(xyz, decimals, LabWhite(illuminant, observer));
}

TRGB TColors::XYZToRGB(const TXYZ& xyz) {
  // The matrix expects Y = 1 for white, while XYZ here runs to 100. Colours outside sRGB are
  // clamped per channel.
  double x = xyz.X / 100, y = xyz.Y / 100, z = xyz.Z / 100;
  return TRGB{SrgbChannel(3.2406 * x - 1.5372 * y - 0.4986 * z), SrgbChannel(-0.9689 * x + 1.8758 * y + 0.0415 * z),
              SrgbChannel(0.0557 * x - 0.204 * y + 1.057 * z)};
}

TRGB TColors::CMYKToRGB(const TCMYK& cmyk, double targetDensity) {
  // Avoids dividing by 0; the densities then count directly as coverages.
  if (targetDensity == 0) targetDensity = 1;
  // Density above the target counts as full coverage: with a target of 1.2, 0.6 gives 0.5 and 1.5
  // gives 1.
  auto coverage = [&](double d) { return std::min(d / targetDensity, 1.0); };
  double c = coverage(cmyk.C), m = coverage(cmyk.M), y = coverage(cmyk.Y), k = coverage(cmyk.K);
  // Black darkens all three channels: C and K at half coverage give red 255 x 0.5 x 0.5 = 63.75,
  // rounded to 64.
  return TRGB{ClampChannel(255 * (1 - c) * (1 - k)), ClampChannel(255 * (1 - m) * (1 - k)),
              ClampChannel(255 * (1 - y) * (1 - k))};
}

// The paper's share fades linearly with the tone position: a paper value of 4 gives 4 at 0, 3 at
// 25 and 0 at 100.
double TColors::AdjustABForGrayBalance(double paperAB, int position) { return (100 - position) * paperAB / 100; }

}  // namespace vel
