// The weighted colour-difference formulas: CIE 1994, CIEDE2000 and CMC(l:c).
#include <cmath>
#include <numbers>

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

double DeltaE2000(const TLAB& measured, const TLAB& reference) {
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
  double T = 1 - 0.17 * std::cos((hbarp - 30) * kRadians) + 0.24 * std::cos(2 * hbarp * kRadians) +
             0.32 * std::cos((3 * hbarp + 6) * kRadians) - 0.20 * std::cos((4 * hbarp - 63) * kRadians);
  double dTheta = 30 * std::exp(-((hbarp - 275) / 25) * ((hbarp - 275) / 25));
  double Cbarp7 = Pow7(Cbarp);
  double RC = 2 * std::sqrt(Cbarp7 / (Cbarp7 + 6103515625.0));
  double L50 = (Lbarp - 50) * (Lbarp - 50);
  double SL = 1 + 0.015 * L50 / std::sqrt(20 + L50);
  double SC = 1 + 0.045 * Cbarp;
  double SH = 1 + 0.015 * Cbarp * T;
  double RT = -std::sin(2 * dTheta * kRadians) * RC;

  double tL = dLp / SL, tC = dCp / SC, tH = dHp / SH;
  return std::sqrt(tL * tL + tC * tC + tH * tH + RT * tC * tH);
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
