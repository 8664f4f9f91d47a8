// Colour differences of TColors.
#include <cmath>

#include "colour/ColorLibrary.h"
#include "colour/Colors.h"
#include "common/Rounding.h"
#include "common/Rounding.h"

namespace vel {

// Selects a colour-difference formula by name or enum value, evaluates it and rounds the result.
// The name lookup is separate so that a caller with many pairs can do it once and use the enum
// overload; the text overload does both steps. Names must match exactly, including case and
// spaces, and anything else becomes Unknown, which DeltaE answers with the Euclidean difference.
// The weighted formulas are forwarded to colorlib, while the Euclidean, hue and a/b differences
// are computed here.
TColors::TDeltaEFormula TColors::DeltaEFormulaOf(std::string_view formula) {
  if (formula == "CIE L*a*b*") return TDeltaEFormula::CIE76;
  if (formula == "CMC") return TDeltaEFormula::CMC;
  if (formula == "CIE 2000") return TDeltaEFormula::CIE2000;
  if (formula == "CIE 94") return TDeltaEFormula::CIE94;
  return TDeltaEFormula::Unknown;
}

double TColors::DeltaE(const TLAB& measuredLAB, const TLAB& referenceLAB, std::string_view formula, int decimals) {
  return DeltaE(measuredLAB, referenceLAB, DeltaEFormulaOf(formula), decimals);
}

double TColors::DeltaE(const TLAB& measuredLAB, const TLAB& referenceLAB, TDeltaEFormula formula, int decimals) {
  // A real difference is never negative, so -1 can stand for "no answer"; Unknown leaves it in
  // place and reaches the fallback below.
  double value = -1;
  switch (formula) {
    // This value is already rounded to two decimals, so a finer final rounding cannot bring
    // further digits back.
    case TDeltaEFormula::CIE76: value = DeltaE76(measuredLAB, referenceLAB, -2); break;
    case TDeltaEFormula::CMC: value = DeltaE_CMC(measuredLAB, referenceLAB, 1.0, 2.0); break;
    case TDeltaEFormula::CIE2000: value = DeltaE2000(measuredLAB, referenceLAB); break;
    case TDeltaEFormula::CIE94: value = DeltaE94(measuredLAB, referenceLAB); break;
    case TDeltaEFormula::Unknown: break;
  }
  // No answer is never a perfect match: fall back to DeltaE 76.
  if (value == -1 || std::isnan(value)) value = DeltaE76(measuredLAB, referenceLAB, -2);
  return RoundToDigit(value, decimals);
}

double TColors::DeltaE76(const TLAB& measuredLAB, const TLAB& referenceLAB, int decimals) {
  double dL = measuredLAB.L - referenceLAB.L, da = measuredLAB.a - referenceLAB.a, db = measuredLAB.b - referenceLAB.b;
  return RoundToDigit(std::sqrt(dL * dL + da * da + db * db), decimals);
}

double TColors::DeltaE94(const TLAB& measuredLAB, const TLAB& referenceLAB) {
  return colorlib::DeltaE94(measuredLAB, referenceLAB);
}

double TColors::DeltaE2000(const TLAB& measuredLAB, const TLAB& referenceLAB) {
  return colorlib::DeltaE2000(measuredLAB, referenceLAB);
}

double TColors::DeltaE_CMC(const TLAB& measuredLAB, const TLAB& referenceLAB, double factorLforDeltaECMC,
                           double factorCforDeltaECMC) {
  return colorlib::DeltaE_CMC(measuredLAB, referenceLAB, factorLforDeltaECMC, factorCforDeltaECMC);
}

double TColors::DeltaH(double measuredA, double measuredB, double targetA, double targetB) {
  // Only an exact zero is replaced, each coordinate on its own: a neutral target becomes (0.01,
  // 0.01).
  if (targetA == 0) targetA = 0.01;
  if (targetB == 0) targetB = 0.01;
  double Ct = std::sqrt(targetA * targetA + targetB * targetB);
  double Cm = std::sqrt(measuredA * measuredA + measuredB * measuredB);
  double da = targetA - measuredA, db = targetB - measuredB, dC = Ct - Cm;
  // Removing the chroma part from the a/b distance leaves the hue part. Target (3, 4) and measured
  // (4, 3) both have chroma 5, so dC is 0 and the result is the square root of 2, returned as
  // 1.41. A radicand below zero gives NaN, which the next test turns into -1.
  double dH = std::sqrt(da * da + db * db - dC * dC);
  if (!std::isfinite(dH)) return -1;
  return RoundHalfEven(100 * dH) / 100;
}

double TColors::DeltaAB(double measuredA, double measuredB, double targetA, double targetB) {
  double da = targetA - measuredA, db = targetB - measuredB;
  return RoundHalfEven(std::sqrt(da * da + db * db), 1);
}

}  // namespace vel
