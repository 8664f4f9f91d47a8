// The target-set records, their defaults, and the aim calculations.
#include <gtest/gtest.h>

#include "colour/SpotTargetsetDoc.h"
#include "colour/TargetsetDoc.h"

namespace vel {
namespace {

// Pins what users of stored target sets rely on: the order of the JSON members, the values that
// stand in for empty ones, and the figures computed from a record. The first two tests go both
// ways, parsing text with FromJson and writing a record with ToJson, because defaults apply in
// each direction. The others run the calculations on small records or tables of cases and compare
// with fixed numbers. Each test builds its own data, so none depends on another.
TEST(TargetsetDocTest, FieldsAreMappedInOrderWithTheirDefaults) {
  // The lists are compared element by element, so moving a field in the record fails here just as
  // dropping one does.
  const std::vector<std::string> keys = {
      "_id",        "_rev",         "type",         "backing",         "name",        "calibration_curve",
      "delta_e_formula", "grays",   "tints",        "curve_name",      "spot_targetset", "scca_enabled",
      "tvi_formula", "tvi_curve",   "screening",    "yule_nielson_factor", "scoring_sheet", "disable_best_match",
      "measurement_condition", "gray_setup", "inks", "errors",         "density_calibration"};
  EXPECT_EQ(TTargetsetDoc::Fields().Keys(), keys);

  // Stored empty values, and the replaced true of spot_targetset, read as the defaults.
  const auto doc = FromJson<TTargetsetDoc>(TJson::parse(
      R"({"type": "", "delta_e_formula": "", "yule_nielson_factor": 0, "spot_targetset": true,
          "density_calibration": {"enabled": true, "cyan": {"a": 0.5, "b": 0}}})"));
  EXPECT_EQ(doc._type, "targetset");
  EXPECT_EQ(doc.delta_e_formula, "CIE L*a*b*");
  EXPECT_EQ(doc.yule_nielson_factor, 1);
  EXPECT_FALSE(doc.spot_targetset);
  // b is the factor of the density regression. Taken literally, a stored 0 would turn every
  // density into the constant a, so it reads as 1.
  EXPECT_EQ(doc.density_calibration.cyan.b, 1);

  TTargetsetDoc empty;
  // The flag is true only in memory. The writer still has to give false, so an ordinary target set
  // cannot be saved as a spot one.
  empty.spot_targetset = true;
  const TJson written = ToJson(empty);
  EXPECT_EQ(written["type"], "targetset");
  EXPECT_EQ(written["backing"], "White");
  EXPECT_EQ(written["spot_targetset"], false);
  EXPECT_EQ(written["tvi_formula"], "tvi_density");
  EXPECT_EQ(written["tvi_curve"], "ISO 12647-2 : 2004");
  EXPECT_EQ(written["screening"], "AM");
  EXPECT_EQ(written["yule_nielson_factor"], 1);
  // Inks that were not set are written as null, not as an empty object.
  EXPECT_TRUE(written["inks"].is_null());
  EXPECT_EQ(written["density_calibration"]["black"]["b"], 1);
  EXPECT_EQ(written["calibration_curve"], TJson::parse(R"({"name": "", "colors": []})"));
}

// The mirror image of the ordinary record: with the flag stored or set to false, reading and
// writing still give true.
TEST(TargetsetDocTest, SpotTargetsetIsAlwaysSpotWithItsDefaults) {
  EXPECT_EQ(TSpotTargetsetDoc::Fields().Keys(),
            (std::vector<std::string>{"_id", "_rev", "type", "backing", "name", "delta_e_formula", "tvi_curve",
                                      "tvi_formula", "spot_targetset", "varnish_targetset"}));
  const auto doc = FromJson<TSpotTargetsetDoc>(TJson::parse(R"({"spot_targetset": false, "name": "Pantone"})"));
  EXPECT_TRUE(doc.spot_targetset);
  EXPECT_EQ(FromJson<TSpotTargetsetDoc>(TJson::parse(R"({"delta_e_formula": ""})")).delta_e_formula, "CIE 2000");
  TSpotTargetsetDoc cleared;
  cleared.spot_targetset = false;
  const TJson written = ToJson(cleared);
  EXPECT_EQ(written["type"], "spot-targetset");
  EXPECT_EQ(written["spot_targetset"], true);
  EXPECT_EQ(written["delta_e_formula"], "CIE 2000");
  EXPECT_EQ(written["tvi_formula"], "tvi_density");
  EXPECT_EQ(written["tvi_curve"], "ISO 12647-2 : 2004");
}

// In these cases only cmy2 to cmy4 have values, one set per standard. A neighbour such as cmy1, an
// unlisted standard or the right name in lower case gives 0, 0, 0 without an error, so names must
// match exactly.
TEST(TargetsetDocTest, ReturnDefaultLAB) {
  struct TCase {
    const char* ink;
    const char* standard;
    TLAB lab;
  };
  const TCase cases[] = {
      {"cmy2", "ECI-Fogra51", {76.38, 0.7, -5.3}},   {"cmy3", "ECI-Fogra51", {62.72, 0.31, -4.44}},
      {"cmy4", "ECI-Fogra51", {46.75, 0.02, -3.25}}, {"cmy2", "ECI-Fogra39", {76.12, 0.0, -1.52}},
      {"cmy3", "ECI-Fogra39", {61.82, 0.0, -1.16}},  {"cmy4", "ECI-Fogra39", {45.53, 0.0, -0.75}},
      {"cmy1", "ECI-Fogra39", {0, 0, 0}},            {"cmy5", "ECI-Fogra51", {0, 0, 0}},
      {"cmy2", "G7", {0, 0, 0}},                     {"cmy2", "eci-fogra39", {0, 0, 0}},
  };
  for (const TCase& c : cases) {
    const TLAB lab = TTargetsetDoc::ReturnDefaultLAB(c.ink, c.standard);
    EXPECT_EQ(lab.L, c.lab.L) << c.ink << " " << c.standard;
    EXPECT_EQ(lab.a, c.lab.a) << c.ink << " " << c.standard;
    EXPECT_EQ(lab.b, c.lab.b) << c.ink << " " << c.standard;
  }
}

TEST(TargetsetDocTest, DensityRegression) {
  struct TCase {
    bool enabled;
    double a, b;
    const char* code;
    double value;
    double applied;
    bool reported;  // IsDensityRegressionEnabled(code)
  };
  // The regression is a + b x value, rounded to two decimals: 0.02 + 1.1 x 1.234 = 1.3774, so
  // 1.38. With a = 0 and b = 1 the result must stay 1.234, not 1.23.
  const TCase cases[] = {
      {true, 0.02, 1.1, "C", 1.234, 1.38, false},  // letters map for applying only
      {true, 0.02, 1.1, "cyan", 1.234, 1.38, true},
      {true, 0, 1, "C", 1.234, 1.234, false},      // identity: unrounded
      {true, 0, 1, "cyan", 1.234, 1.234, false},
      {true, 0, 0, "cyan", 1.234, 1.234, false},   // b of 0 is the default 1
      {true, 0, 1.2, "cyan", 1.0, 1.2, true},
      {true, -0.1, 1, "cyan", 1.0, 0.9, true},
      {false, 0.02, 1.1, "C", 1.234, 1.234, false},
      {false, 0.02, 1.1, "cyan", 1.234, 1.234, false},
      {true, 0.02, 1.1, "X", 1.234, 1.234, false},  // no such member
      {true, 0.02, 1.1, "K", 1.234, 1.234, false},  // black has no regression here
  };
  for (const TCase& c : cases) {
    // A new record per case keeps the other inks at their defaults, which is why the K row finds
    // an identity.
    TTargetsetDoc doc;
    doc.density_calibration.enabled = c.enabled;
    doc.density_calibration.cyan.a = c.a;
    doc.density_calibration.cyan.b = c.b;
    EXPECT_DOUBLE_EQ(doc.ApplyDensityRegression(c.code, c.value), c.applied) << c.code << " a=" << c.a << " b=" << c.b;
    EXPECT_EQ(doc.IsDensityRegressionEnabled(c.code), c.reported) << c.code << " a=" << c.a << " b=" << c.b;
  }
  // The letter K does reach black once black has coefficients of its own: 0.1 + 1 x 1.5 = 1.6.
  TTargetsetDoc black;
  black.density_calibration.enabled = true;
  black.density_calibration.black.a = 0.1;
  black.density_calibration.black.b = 1;
  EXPECT_DOUBLE_EQ(black.ApplyDensityRegression("K", 1.5), 1.6);
}

TEST(TargetsetDocTest, CalculateNDPCFillsVisualDensitiesOfTheInksPresent) {
  TTargetsetDoc doc;
  doc.inks = TJson::parse(R"({
    "black": {"lab": {"target": [16, 0, 0]}, "lab_g7": {"HC": {"L": 78.4}, "HR": {"L": 60}, "SC": {}}},
    "cmy2": {"lab": {"target": [76.4, 0.7, -5.3]}},
    "cmy3": {"lab": {"target": []}},
    "cmy4": "broken",
    "cyan": {"lab": {"target": [55, -37, -50]}}
  })");
  const TJson before = doc.inks;
  const TTargetsetDoc result = TTargetsetDoc::CalculateNDPC(doc);
  const TJson& inks = result.inks;
  // The figure follows from L alone: L 16 gives Y = ((16 + 16) / 116)^3 = 0.0210, and -log10 of
  // that is 1.68.
  EXPECT_EQ(inks["black"]["ndpc_100"], 1.68);
  // SC holds no L and so gets no entry, while L 60 gives 0.55.
  EXPECT_EQ(inks["black"]["ndpc_tones"], TJson::parse(R"({"HC": 0.27, "HR": 0.55})"));
  EXPECT_EQ(inks["cmy2"]["ndpc_100"], 0.3);
  EXPECT_FALSE(inks["cmy3"].contains("ndpc_100"));
  EXPECT_EQ(inks["cmy4"], "broken");
  EXPECT_FALSE(inks["cyan"].contains("ndpc_100"));  // only black, the greys and paper
  EXPECT_FALSE(inks.contains("paper"));
  // The result is a separate record; the one passed in must keep its inks unchanged.
  EXPECT_EQ(doc.inks, before);

  TTargetsetDoc noInks;
  EXPECT_TRUE(TTargetsetDoc::CalculateNDPC(noInks).inks.is_null());
}

}  // namespace
}  // namespace vel
