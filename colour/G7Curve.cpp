/*
 * Builds a 21-point density curve from paper to solid. G7NPDC turns both densities into integer
 * thousandths, NPDCPointDensity scales each point back and picks the constants, and NPDCDensity
 * evaluates the formula. Results that are not finite become 0 before any integer cast.
 * LStarToVisualDensity is independent of the curve.
 */
#include "colour/G7Curve.h"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "colour/Colors.h"
#include "common/Rounding.h"

namespace vel {
namespace {

struct TCurveConstants {
  double k1, k2, k3, k4;
};

constexpr TCurveConstants kBlack = {19.421, 0.967, 0.555, 0.978223};
constexpr TCurveConstants kThreeColourGrey = {24.321, 2.246, 0.67, 0.956649};

// Density relative to the paper at `tint` percent of a curve that runs from
// the paper to the solid.
double NPDCDensity(double tint, double paper, double solid, const TCurveConstants& k) {
  double r = std::pow(10.0, -solid) / std::pow(10.0, -paper);
  double M = std::pow(0.7 + 0.3 * std::cbrt(r), 3);
  double t = tint / 100;
  // Each term is 0 at t = 0 and t = 1, which pins both ends; at t = 0.5 only k1 remains, so
  // black's 50 becomes 69.421.
  double offset = k.k1 * (-4 * t * (t - 1)) + k.k2 * (21 * t * (t - 1) * (t - 0.5)) +
                  k.k3 * (-64 * t * (t - 1) * (t - 0.5) * (t - 0.5));
  double V = 1 - (tint + offset) / 100 * k.k4;
  if (V > M) return -std::log10(V);
  // At tint 100 the power is 1 and the logarithm's argument reduces to r, so the curve ends
  // exactly at solid minus paper.
  return -std::log10(V - std::pow((M - V) / (M - 1 + k.k4), 1 + (1 - r) / 2) * ((1 - r) - k.k4));
}

}  // namespace

int32_t DensityToMilli(double density) {
  double milli = RoundHalfEven(1000 * density);
  if (!std::isfinite(milli)) return 0;
  // Clamped before the cast, because converting an out-of-range double to an integer is undefined.
  if (milli > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (milli < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(milli);
}

int64_t NPDCPointDensity(const TNPDCPoint& point) {
  const TCurveConstants& k = static_cast<int>(point.Channel) > 0 ? kThreeColourGrey : kBlack;
  double density = NPDCDensity(point.Tint / 10.0, point.PaperDensity / 1000.0, point.SolidDensity / 1000.0, k);
  double milli = RoundHalfEven(1000 * density);
  return std::isfinite(milli) ? static_cast<int64_t>(milli) : 0;
}

double LStarToVisualDensity(double L) {
  double f = (L + 16) / 116;
  double Y = f >= 6.0 / 29 ? 100 * f * f * f : (f - 4.0 / 29) * 12.841854934601665;
  if (!(Y > 0)) return 0;
  return RoundHalfEven(std::log10(100 / Y), 2);
}

nlohmann::ordered_json TColors::G7NPDC(TNDPC channel, double paperDensity, double solidDensity) {
  nlohmann::ordered_json curve = nlohmann::ordered_json::array();
  curve.push_back(0);
  // The point takes solid before paper, the reverse of this method's parameters.
  TNPDCPoint point{channel, 0, DensityToMilli(solidDensity), DensityToMilli(paperDensity)};
  for (int i = 1; i <= 19; ++i) {
    point.Tint = 50 * i;
    curve.push_back(RoundHalfEven(NPDCPointDensity(point) / 1000.0, 2));
  }
  // The solid, like every other tint, relative to the paper.
  curve.push_back(RoundHalfEven(solidDensity - paperDensity, 2));
  return curve;
}

}  // namespace vel
