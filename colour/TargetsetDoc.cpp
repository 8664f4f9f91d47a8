/*
 * Maps the target set and its calibration records to JSON and does the calculations that rest on
 * them. CalculateNDPC works on a copy and adds densities derived from the L* aims stored in
 * `inks`. ApplyDensityRegression corrects a density with the line kept in density_calibration, and
 * IsDensityRegressionEnabled tells whether an ink's line changes anything. The field tables and
 * the ink name list are built on first use and shared.
 */
#include "colour/TargetsetDoc.h"

#include "colour/G7Curve.h"
#include "common/Rounding.h"

namespace vel {

const TFieldTable<TCalibrationCurveColor>& TCalibrationCurveColor::Fields() {
  using C = TCalibrationCurveColor;
  static const TFieldTable<C> table(Field("color", &C::color), Field("side", &C::side), Field("lcs", &C::lcs),
                                    Field("values", &C::values), Field("ductor", &C::ductor));
  return table;
}

const TFieldTable<TCalibrationCurve>& TCalibrationCurve::Fields() {
  using C = TCalibrationCurve;
  static const TFieldTable<C> table(Field("name", &C::name), Field("colors", &C::colors));
  return table;
}

const TFieldTable<TDensityCalibrationValues>& TDensityCalibrationValues::Fields() {
  using V = TDensityCalibrationValues;
  // The slope defaults to 1, so a record that names neither value describes a line that changes
  // nothing.
  static const TFieldTable<V> table(Field("a", &V::a), Field("b", &V::b).Default(1.0));
  return table;
}

const TFieldTable<TDensityCalibration>& TDensityCalibration::Fields() {
  using D = TDensityCalibration;
  static const TFieldTable<D> table(Field("enabled", &D::enabled), Field("cyan", &D::cyan),
                                    Field("magenta", &D::magenta), Field("yellow", &D::yellow),
                                    Field("black", &D::black));
  return table;
}

const TFieldTable<TTargetsetDoc>& TTargetsetDoc::Fields() {
  using T = TTargetsetDoc;
  static const TFieldTable<T> table(
      Field("_id", &T::_id), Field("_rev", &T::_rev), Field("type", &T::_type).Default("targetset"),
      Field("backing", &T::backing).Default("White"), Field("name", &T::name),
      Field("calibration_curve", &T::calibration_curve),
      Field("delta_e_formula", &T::delta_e_formula).Default("CIE L*a*b*"), Field("grays", &T::grays),
      Field("tints", &T::tints), Field("curve_name", &T::curve_name),
      Field("spot_targetset", &T::spot_targetset).Default(false).When(true),
      Field("scca_enabled", &T::scca_enabled), Field("tvi_formula", &T::tvi_formula).Default("tvi_density"),
      Field("tvi_curve", &T::tvi_curve).Default("ISO 12647-2 : 2004"), Field("screening", &T::screening).Default("AM"),
      Field("yule_nielson_factor", &T::yule_nielson_factor).Default(1.0), Field("scoring_sheet", &T::scoring_sheet),
      Field("disable_best_match", &T::disable_best_match), Field("measurement_condition", &T::measurement_condition),
      Field("gray_setup", &T::gray_setup), Field("inks", &T::inks), Field("errors", &T::errors),
      Field("density_calibration", &T::density_calibration));
  return table;
}

const std::vector<std::string>& TTargetsetDoc::StandardInkNames() {
  static const std::vector<std::string> names = {"black", "cyan",  "magenta", "yellow", "cm",
                                                 "cy",    "my",    "cmy",     "cmy1",   "cmy2",
                                                 "cmy3",  "cmy4",  "cmy5",    "cmyk",   "paper"};
  return names;
}

// Replaces grays and tints whatever they hold and leaves the other members as they are.
void TTargetsetDoc::InitializeDefaults() {
  grays = TJson::array({{10, 6, 6}, {25, 19, 19}, {50, 40, 40}, {75, 64, 64}, {90, 80, 80}});
  tints = {10, 20, 30, 40, 50, 60, 70, 80, 90};
}

namespace {

// The number at a path of nested members and array positions, if there is one.
const TJson* NumberAt(const TJson& root, std::initializer_list<TJson::object_t::key_type> path, int index = -1) {
  const TJson* node = &root;
  for (const auto& key : path) {
    // A step into something that is not an object ends the search with null, so callers need not
    // check the levels of the path themselves.
    if (!node->is_object()) return nullptr;
    const auto found = node->find(key);
    if (found == node->end()) return nullptr;
    node = &*found;
  }
  // The default index -1 means that the path itself must end at the number; otherwise it must end
  // at an array long enough to hold that position.
  if (index >= 0) {
    if (!node->is_array() || node->size() <= static_cast<std::size_t>(index)) return nullptr;
    node = &(*node)[static_cast<std::size_t>(index)];
  }
  return node->is_number() ? node : nullptr;
}

// Goes through the writer of the JSON mapping, so that calculated reals take the same form as
// mapped ones.
void SetReal(TJson& slot, double value) { jsonmap::WriteValue(value, slot); }

}  // namespace

// The passed document stays unchanged. Where an L* aim is missing or not a number, the copy keeps
// whatever density was stored before.
TTargetsetDoc TTargetsetDoc::CalculateNDPC(const TTargetsetDoc& doc) {
  TTargetsetDoc result = doc;
  TJson& inks = result.inks;
  // Without an object of inks there is nothing to derive, and the plain copy is returned.
  if (!inks.is_object()) return result;

  auto solid = [&inks](const char* ink) {
    const auto entry = inks.find(ink);
    if (entry == inks.end() || !entry->is_object()) return;
    // Position 0 of the "target" array is taken as L*; a and b have no part in the density.
    if (const TJson* L = NumberAt(*entry, {"lab", "target"}, 0)) {
      SetReal((*entry)["ndpc_100"], LStarToVisualDensity(L->get<double>()));
    }
  };

  solid("black");
  const auto black = inks.find("black");
  if (black != inks.end() && black->is_object()) {
    // Black also gets a density for each of these tones that has an L value under "lab_g7"; a tone
    // without one is passed over.
    for (const char* tone : {"HC", "HR", "SC"}) {
      const TJson* L = NumberAt(*black, {"lab_g7", tone, "L"});
      if (!L) continue;
      TJson& tones = (*black)["ndpc_tones"];
      // Reached once a tone with an L value is found, so a black without any gets no empty
      // "ndpc_tones". A stored value that is not an object is replaced, while an existing object
      // keeps its other tones.
      if (!tones.is_object()) tones = TJson::object();
      SetReal(tones[tone], LStarToVisualDensity(L->get<double>()));
    }
  }
  for (const char* ink : {"cmy2", "cmy3", "cmy4", "paper"}) solid(ink);
  return result;
}

// Both names must match exactly. "ECI-Fogra39" with "cmy3" gives 61.82, 0, -1.16; a pair outside
// the table gives an empty TLAB and no error, so the caller can't tell it from a found aim by any
// other sign.
TLAB TTargetsetDoc::ReturnDefaultLAB(const std::string& ink, const std::string& grayStandard) {
  struct TAim {
    const char* standard;
    const char* ink;
    TLAB lab;
  };
  static constexpr TAim kAims[] = {
      {"ECI-Fogra51", "cmy2", {76.38, 0.7, -5.3}},   {"ECI-Fogra51", "cmy3", {62.72, 0.31, -4.44}},
      {"ECI-Fogra51", "cmy4", {46.75, 0.02, -3.25}}, {"ECI-Fogra39", "cmy2", {76.12, 0.0, -1.52}},
      {"ECI-Fogra39", "cmy3", {61.82, 0.0, -1.16}},  {"ECI-Fogra39", "cmy4", {45.53, 0.0, -0.75}},
  };
  for (const TAim& aim : kAims) {
    if (grayStandard == aim.standard && ink == aim.ink) return aim.lab;
  }
  return TLAB{};
}

namespace {

// Points into the passed calibration and must not outlive it. Names other than these four, such as
// "cm" or "paper", have no regression and give null.
const TDensityCalibrationValues* RegressionMember(const TDensityCalibration& calibration, const std::string& name) {
  if (name == "cyan") return &calibration.cyan;
  if (name == "magenta") return &calibration.magenta;
  if (name == "yellow") return &calibration.yellow;
  if (name == "black") return &calibration.black;
  return nullptr;
}

}  // namespace

// Returns the value unchanged when the calibration is off or the ink has no line; otherwise it
// applies slope, then offset.
double TTargetsetDoc::ApplyDensityRegression(const std::string& inkCode, double currentValue) const {
  if (!density_calibration.enabled) return currentValue;
  // One-letter codes are turned into member names, and anything else passes as it is, so "cyan"
  // works as well as "C".
  std::string member = inkCode;
  if (inkCode == "K") member = "black";
  if (inkCode == "C") member = "cyan";
  if (inkCode == "M") member = "magenta";
  if (inkCode == "Y") member = "yellow";
  const TDensityCalibrationValues* values = RegressionMember(density_calibration, member);
  if (!values) return currentValue;
  // b = 0 stands for the default slope 1, as the record reads it.
  const double b = values->b == 0 ? 1 : values->b;
  // A line without effect returns here so that the value also escapes the rounding: 1.234 stays
  // 1.234 and does not become 1.23.
  if (values->a == 0 && b == 1) return currentValue;
  // With b = 1.1 and a = 0.05, a density of 1.2 becomes 1.32 + 0.05 = 1.37.
  return RoundHalfEven(currentValue * b + values->a, 2);
}

bool TTargetsetDoc::IsDensityRegressionEnabled(const std::string& inkCode) const {
  if (!density_calibration.enabled) return false;
  const TDensityCalibrationValues* values = RegressionMember(density_calibration, inkCode);
  if (!values) return false;
  // An offset alone is enough to change values, whatever the slope.
  if (values->a != 0) return true;
  // Slope 0 counts as 1 here too, in step with ApplyDensityRegression, so a = 0 with b = 0 is
  // reported as no regression.
  return values->b != 0 && values->b != 1;
}

}  // namespace vel
