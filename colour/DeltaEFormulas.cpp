// The weighted colour-difference formulas: CIE 1994, CIEDE2000 and CMC(l:c).
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "colour/ColorLibrary.h"

namespace vel::colorlib {
namespace {

constexpr double kRadians = std::numbers::pi / 180.0;
constexpr double kDegrees = 180.0 / std::numbers::pi;

double Chroma(const TLAB& lab) { return std::sqrt(lab.a * lab.a + lab.b * lab.b); }

// The hue difference squared, from the Euclidean a/b difference and the
// chroma difference; rounding can make it slightly negative, which means 0.
double HueDifferenceSquared(const TLAB& m, const TLAB& r, double dC) {
  double da = m.a - r.a, db = m.b - r.b;
  double dH2 = da * da + db * db - dC * dC;
  return dH2 > 0 ? dH2 : 0;
}

double Pow7(double x) {
  double x3 = x * x * x;
  return x3 * x3 * x;
}

// Hue angle in degrees, 0 <= h < 360; 0 for a neutral.
double HueDegrees(double a, double b) {
  if (a == 0 && b == 0) return 0;
  double h = std::atan2(b, a) * kDegrees;
  return h < 0 ? h + 360 : h;
}

}  // namespace

double DeltaE94(const TLAB& measured, const TLAB& reference) {
  constexpr double kL = 1, K1 = 0.045, K2 = 0.015;
  double Cr = Chroma(reference);
  double dL = measured.L - reference.L;
  double dC = Chroma(measured) - Cr;
  double dH2 = HueDifferenceSquared(measured, reference, dC);
  double SC = 1 + K1 * Cr, SH = 1 + K2 * Cr;
  double tL = dL / kL, tC = dC / SC;
  return std::sqrt(tL * tL + tC * tC + dH2 / (SH * SH));
}

namespace {

// CIEDE2000 with the terms a bound on its error needs.
struct TDeltaE2000Terms {
  double value, Cbarp, SH;
};

// The formula with the hue weighting T of the mean hue (degrees) as given.
template <class HueWeighting>
TDeltaE2000Terms DeltaE2000Of(const TLAB& measured, const TLAB& reference, HueWeighting weighting) {
  const TLAB& s1 = reference;
  const TLAB& s2 = measured;
  double C1 = Chroma(s1), C2 = Chroma(s2);
  double Cbar = (C1 + C2) / 2;
  double Cbar7 = Pow7(Cbar);
  double G = 0.5 * (1 - std::sqrt(Cbar7 / (Cbar7 + 6103515625.0)));  // 25^7
  double a1 = (1 + G) * s1.a, a2 = (1 + G) * s2.a;
  double C1p = std::sqrt(a1 * a1 + s1.b * s1.b), C2p = std::sqrt(a2 * a2 + s2.b * s2.b);
  double h1p = HueDegrees(a1, s1.b), h2p = HueDegrees(a2, s2.b);

  double dLp = s2.L - s1.L;
  double dCp = C2p - C1p;
  double dhp = 0;
  if (C1p * C2p != 0) {
    dhp = h2p - h1p;
    if (dhp > 180)
      dhp -= 360;
    else if (dhp < -180)
      dhp += 360;
  }
  double dHp = 2 * std::sqrt(C1p * C2p) * std::sin(dhp / 2 * kRadians);

  double Lbarp = (s1.L + s2.L) / 2;
  double Cbarp = (C1p + C2p) / 2;
  double hbarp = h1p + h2p;
  if (C1p * C2p != 0) {
    if (std::fabs(h1p - h2p) <= 180)
      hbarp /= 2;
    else
      hbarp = hbarp < 360 ? (hbarp + 360) / 2 : (hbarp - 360) / 2;
  }
  double T = weighting(hbarp);
  double dTheta = 30 * std::exp(-((hbarp - 275) / 25) * ((hbarp - 275) / 25));
  double Cbarp7 = Pow7(Cbarp);
  double RC = 2 * std::sqrt(Cbarp7 / (Cbarp7 + 6103515625.0));
  double L50 = (Lbarp - 50) * (Lbarp - 50);
  double SL = 1 + 0.015 * L50 / std::sqrt(20 + L50);
  double SC = 1 + 0.045 * Cbarp;
  double SH = 1 + 0.015 * Cbarp * T;
  double RT = -std::sin(2 * dTheta * kRadians) * RC;

  double tL = dLp / SL, tC = dCp / SC, tH = dHp / SH;
  return {std::sqrt(tL * tL + tC * tC + tH * tH + RT * tC * tH), Cbarp, SH};
}

double HueWeighting(double hbarp) {
  return 1 - 0.17 * std::cos((hbarp - 30) * kRadians) + 0.24 * std::cos(2 * hbarp * kRadians) +
         0.32 * std::cos((3 * hbarp + 6) * kRadians) - 0.20 * std::cos((4 * hbarp - 63) * kRadians);
}

// The same from one sine and cosine of the hue by the multiple-angle
// formulas: within 1e-13 of the above (both take cosines of angles within a
// few 1e-15 radians of the true ones; the polynomials below add a few 1e-15).
double HueWeightingBySineAndCosine(double hbarp) {
  double s, c;
  ::sincos(hbarp * kRadians, &s, &c);
  constexpr double kCos30 = 0.86602540378443865, kSin30 = 0.5;
  constexpr double kCos6 = 0.99452189536827334, kSin6 = 0.10452846326765347;
  constexpr double kCos63 = 0.45399049973954675, kSin63 = 0.89100652418836786;
  const double c2 = 2 * c * c - 1, s2 = 2 * s * c;
  const double c3 = c * (4 * c * c - 3), s3 = s * (3 - 4 * s * s);
  const double c4 = 2 * c2 * c2 - 1, s4 = 2 * s2 * c2;
  return 1 - 0.17 * (c * kCos30 + s * kSin30) + 0.24 * c2 + 0.32 * (c3 * kCos6 - s3 * kSin6) -
         0.20 * (c4 * kCos63 + s4 * kSin63);
}

}  // namespace

double DeltaE2000(const TLAB& measured, const TLAB& reference) {
  return DeltaE2000Of(measured, reference, [](double hbarp) { return HueWeighting(hbarp); }).value;
}

std::optional<double> QuickRoundedDeltaE2000(const TLAB& measured, const TLAB& reference, int decimals) {
  constexpr double kUlp = std::numeric_limits<double>::epsilon();
  const TDeltaE2000Terms e =
      DeltaE2000Of(measured, reference, [](double hbarp) { return HueWeightingBySineAndCosine(hbarp); });
  if (!std::isfinite(e.value) || !(e.value > 1e-6) || !(e.SH >= 1) || decimals < 0 || decimals > 8)
    return std::nullopt;
  // The difference's change with T, from tH = dH' / SH, SH = 1 + 0.015 C'
  // T: |d value / d T| <= 0.015 C' |tH| (|tH| + |RT tC| / 2) / (SH value).
  // |RT| is below 1.74, so the sum under the root is at least 0.13 of
  // tC^2 + tH^2: |tC| and |tH| are below 2.8 value; with SH >= 1 the change
  // is below 3.2e-14 C' value for T within 1e-13. Both ways then round their
  // own few operations on terms of about the difference's size.
  const double bound = 4 * (4e-14 * e.Cbarp + 128 * kUlp) * e.value;
  double scale = 1.0;
  for (int i = 0; i < decimals; ++i) scale *= 10.0;
  const double scaled = e.value * scale;
  const double nearest = std::nearbyint(scaled);
  // Both ways land on the same integer unless a half lies within reach.
  if (std::fabs(std::fabs(scaled - nearest) - 0.5) <= bound * scale + 1e-6) return std::nullopt;
  return nearest / scale;
}

double DeltaE_CMC(const TLAB& measured, const TLAB& reference, double l, double c) {
  double C1 = Chroma(reference);
  double h1 = HueDegrees(reference.a, reference.b);
  double dL = measured.L - reference.L;
  double dC = Chroma(measured) - C1;
  double dH2 = HueDifferenceSquared(measured, reference, dC);

  double SL = reference.L < 16 ? 0.511 : 0.040975 * reference.L / (1 + 0.01765 * reference.L);
  double SC = 0.0638 * C1 / (1 + 0.0131 * C1) + 0.638;
  double C14 = C1 * C1 * C1 * C1;
  double F = std::sqrt(C14 / (C14 + 1900));
  double T = h1 >= 164 && h1 <= 345 ? 0.56 + std::fabs(0.2 * std::cos((h1 + 168) * kRadians))
                                    : 0.36 + std::fabs(0.4 * std::cos((h1 + 35) * kRadians));
  double SH = SC * (F * T + 1 - F);
  double tL = dL / (l * SL), tC = dC / (c * SC);
  return std::sqrt(tL * tL + tC * tC + dH2 / (SH * SH));
}

}  // namespace vel::colorlib
