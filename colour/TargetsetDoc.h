#pragma once
// The target-set document: the colour standard of a print job (colour
// difference formula, tone value method and curve, grey-balance patches, tone
// value positions, density regression) with one ink target per ink, grey,
// overprint and paper in `inks`, keyed by colour id.
#include <cstdint>
#include <string>
#include <vector>

#include "colour/ColorTypes.h"
#include "common/Json.h"
#include "documents/JsonMapping.h"

namespace vel {

struct TCalibrationCurveColor {
  std::string color;
  std::string side;
  double lcs = 0;
  std::vector<double> values;
  std::vector<double> ductor;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TCalibrationCurveColor>& Fields();
};

struct TCalibrationCurve {
  std::string name;
  std::vector<TCalibrationCurveColor> colors;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TCalibrationCurve>& Fields();
};

// Linear regression a + b * d of a density d.
struct TDensityCalibrationValues {
  double a = 0;
  double b = 0;  // read and written as 1 when 0

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TDensityCalibrationValues>& Fields();
};

struct TDensityCalibration {
  bool enabled = false;
  TDensityCalibrationValues cyan;
  TDensityCalibrationValues magenta;
  TDensityCalibrationValues yellow;
  TDensityCalibrationValues black;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TDensityCalibration>& Fields();
};

struct TTargetsetDoc {
  std::string _id;
  std::string _rev;
  std::string _type;  // "type": "targetset"
  std::string backing;
  std::string name;
  TCalibrationCurve calibration_curve;
  std::string delta_e_formula;
  TJson grays;  // one [C, M, Y] array of percentages per grey, cmy1 .. cmy5
  std::vector<std::int32_t> tints;
  std::string curve_name;
  bool spot_targetset = false;  // always written and read as false
  bool scca_enabled = false;
  std::string tvi_formula;
  std::string tvi_curve;
  std::string screening;
  double yule_nielson_factor = 0;
  std::string scoring_sheet;
  bool disable_best_match = false;
  std::string measurement_condition;
  std::string gray_setup;  // "G7" when the greys follow G7
  TJson inks;              // ink-target documents keyed by colour id
  TJson errors;            // standard ink names that an import did not find
  TDensityCalibration density_calibration;

  TUndeclaredMembers undeclared;  // members of the stored document not declared here

  static const TFieldTable<TTargetsetDoc>& Fields();

  // The keys of `inks` that the imports produce, in this order.
  static const std::vector<std::string>& StandardInkNames();

  // The default grey-balance patches and tone value positions.
  void InitializeDefaults();

  // A copy of doc whose black, cmy2, cmy3, cmy4 and paper ink targets carry
  // the visual densities of their CIELAB lightness ("ndpc_100", and the black's
  // "ndpc_tones" from its G7 aims). Missing inks or values are skipped.
  static TTargetsetDoc CalculateNDPC(const TTargetsetDoc& doc);

  // Built-in CIELAB aims of the greys cmy2..cmy4 of the grey standards
  // "ECI-Fogra51" and "ECI-Fogra39"; 0, 0, 0 for anything else.
  static TLAB ReturnDefaultLAB(const std::string& ink, const std::string& grayStandard);

  // The density after the ink's regression ("K", "C", "M", "Y" or a member
  // name), rounded to 2 decimals; unchanged when there is none to apply.
  double ApplyDensityRegression(const std::string& inkCode, double currentValue) const;
  // Whether the regression member named inkCode (no letter codes) changes a
  // density.
  bool IsDensityRegressionEnabled(const std::string& inkCode) const;

  // --- Imports: each returns a complete target set or throws EGeneralError
  // whose message names the kind of file.

  // A CGATS table (tab-separated rows). Throws "Error parsing line N: ...".
  static TTargetsetDoc ImportFromCGATS(const std::string& rawFile, const TJson& cmy1Points, const TJson& cmy2Points,
                                       const TJson& cmy3Points, const TJson& cmy4Points, const TJson& cmy5Points,
                                       const TJson& tvi, const std::string& tviK, const std::string& tviC,
                                       const std::string& tviM, const std::string& tviY,
                                       const std::string& grayStandard);
  // A CxF3 document with fixed object names and optional tolerancing.
  // Throws "Error parsing job template XML: ...".
  static TTargetsetDoc ImportFromCXF(const std::string& rawFile, const TJson& cmy1Points, const TJson& cmy2Points,
                                     const TJson& cmy3Points, const TJson& cmy4Points, const TJson& cmy5Points,
                                     const TJson& tvi, const std::string& tviK, const std::string& tviC,
                                     const std::string& tviM, const std::string& tviY,
                                     const std::string& grayStandard);
  // A processed measurement document (JSON text), averaged per ink.
  // Throws "Error parsing job template JSON: ...".
  static TTargetsetDoc ImportFromMeasurement(const std::string& rawFile, const TJson& cmy1Points,
                                             const TJson& cmy2Points, const TJson& cmy3Points,
                                             const TJson& cmy4Points, const TJson& cmy5Points, const TJson& tvi,
                                             const std::string& tviK, const std::string& tviC,
                                             const std::string& tviM, const std::string& tviY,
                                             const std::string& grayStandard);
  // A target-set file: one target-set object, or an array of the target set
  // followed by its ink targets. Throws "Error parsing JSON document: ...".
  static TTargetsetDoc ImportFromJSON(const std::string& rawFile);
};

}  // namespace vel
