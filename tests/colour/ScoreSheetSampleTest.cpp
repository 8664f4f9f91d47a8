// The score sheet of a realistic sheet: the 600-patch sample scan read by
// the SVF reader, scored with the built-in scoring rules.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "colour/Measurement.h"
#include "colour/ScoringCalculator.h"
#include "documents/ScoringDoc.h"

namespace vel {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(std::string(VEL_SOURCE_DIR) + "/tests/colour/" + path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The job the sample sheet belongs to; the sheet is read and scored once.
class SampleSheet : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    TPressDoc press;
    for (const char* ink : {"black", "cyan", "magenta", "yellow"}) press.unit_nonperfecting.emplace_back().color_name = ink;
    press.number_of_units = 4;
    inktargets = new TJson(TJson::parse(ReadFile("scoring/inktargets.json")));
    TTargetsetDoc targetset;
    targetset.delta_e_formula = "CIE L*a*b*";
    targetset.tvi_formula = "tvi_density";
    TAutoMatchDoc autoMatch;
    autoMatch.raster = {0, 25, 50, 75, 0};
    autoMatch.SetDefaultGrays();
    TMeasurement reader;
    measurement = new TMeasurementProcessed(reader.ReceiveProcessedFromSVF(
        ReadFile("scans/sheet_600.svf"), press, *inktargets, targetset, autoMatch, TJson::object()));

    TScoringDoc rules;
    rules.EnsureValidArrays();
    rules.UseDefaultScores();
    scoring = new TJson(ToJson(rules));
    TScoringCalculator calculator;
    sheet = new TJson(calculator.GenerateScoreSheet(ToJson(press), *inktargets, *scoring, ToJson(*measurement), false));
  }
  static void TearDownTestSuite() {
    delete sheet;
    delete scoring;
    delete measurement;
    delete inktargets;
  }

  static TJson* inktargets;
  static TJson* scoring;
  static TMeasurementProcessed* measurement;
  static TJson* sheet;
};

TJson* SampleSheet::inktargets = nullptr;
TJson* SampleSheet::scoring = nullptr;
TMeasurementProcessed* SampleSheet::measurement = nullptr;
TJson* SampleSheet::sheet = nullptr;

// The averages quoted below were taken from the SVF text itself (measured
// density and CIELAB columns), not from the reader or the calculator.
TEST_F(SampleSheet, SolidsAgainstTheSheetText) {
  const TJson& s = *sheet;
  EXPECT_EQ(s["_id"], "scoring_7");
  EXPECT_EQ(s["stats"], TJson::parse(R"({"total_patches": 600, "used_patches": 600, "has_cyan": true,
    "has_magenta": true, "has_yellow": true, "has_spots": false})"));
  // Cyan: 24 solids, density 1.1188, CIELAB 68.21 / -47.70 / -32.94; their
  // delta E 76 against 64 / -45 / -36 averages 5.93 (4.79 to 7.15): the
  // second tier of [5, 6, 6], 3 of 5 points.
  const TJson& cyan = s["solids"]["2"];
  EXPECT_EQ(cyan["ink"], "cyan");
  EXPECT_EQ(cyan["density"], 1.12);
  EXPECT_EQ(cyan["deltaE"], 5.9);
  EXPECT_NEAR(cyan["spreadDeltaE"].get<double>(), 2.36, 1e-9);
  EXPECT_EQ(cyan["LAB"], TJson::parse(R"({"L": 68.2, "a": -47.7, "b": -32.9})"));
  EXPECT_EQ(cyan["TargetLAB"], TJson::parse("[64, -45, -36]"));
  EXPECT_EQ(cyan["tolerance"], TJson::parse("[5, 6, 6]"));
  EXPECT_EQ(cyan["scoreReached"], 3);
  EXPECT_EQ(s["inkAverage"]["cyan"], cyan);
  // Black 1.7517 / 14.21 / 0.50 / 2.09 against 16 / 0 / 0.
  EXPECT_EQ(s["solids"]["1"]["density"], 1.75);
  EXPECT_EQ(s["solids"]["1"]["LAB"], TJson::parse(R"({"L": 14.2, "a": 0.5, "b": 2.1})"));
  // Black 5, cyan 3, magenta (3.2) 5, yellow (15.6, beyond every tier) 0.
  EXPECT_EQ(s["solids"]["4"]["scoreReached"], 0);
  EXPECT_EQ(s["solids"]["cmyk"]["scoreTotal"], 20);
  EXPECT_EQ(s["solids"]["cmyk"]["scoreReached"], 13);
  // Sheet consistency is disabled by the built-in rules.
  EXPECT_EQ(s["sheetConsistency"]["cmyk"]["scoreTotal"], 0);
}

TEST_F(SampleSheet, PaperGreysAndG7AgainstTheSheetText) {
  const TJson& s = *sheet;
  // Paper: 95.57 / -0.65 / 1.28, delta E 3.39 against 95 / 0 / -2: second
  // tier, worth 0 of 2. The a*b* distance uses the shown values -0.6 (-0.65
  // to even) and 1.3: sqrt(0.6^2 + 3.3^2) = 3.35, second tier, 1 of 3.
  const TJson& paper = s["paper"]["paper"];
  EXPECT_EQ(paper["LAB"], TJson::parse(R"({"L": 95.6, "a": -0.6, "b": 1.3})"));
  EXPECT_EQ(paper["deltaE"], 3.4);
  EXPECT_EQ(paper["scoreTotal"], 5);
  EXPECT_EQ(paper["scoreReached"], 1);

  // Grey 50-40-40 (cmy3): 62.84 / -3.97 / -5.94 against 62 / -2 / -3.
  const TJson& gray = s["grays"]["cmy3"];
  EXPECT_EQ(gray["LAB"], TJson::parse(R"({"L": 62.8, "a": -4.0, "b": -5.9})"));
  EXPECT_EQ(gray["scoreTotal"], 5);
  EXPECT_EQ(gray["scoreReached"], 3);
  EXPECT_TRUE(gray.contains("deltaH"));
  EXPECT_FALSE(s["grays"]["cmy"].contains("deltaH"));
  // G7 at 50 %: element 0 of the a*b* lists is the paper.
  EXPECT_EQ(s["g7_cmy_delta_a"][0], -0.65);
  EXPECT_EQ(s["g7_cmy_delta_a"][2], -3.97);
  EXPECT_EQ(s["g7_cmy_delta_b"][2], -5.94);
  EXPECT_NEAR(s["ndpc_cmy_deltaL"][1].get<double>(), 0.84, 1e-9);
  EXPECT_NEAR(s["wdch_list"][1].get<double>(), 3.54, 1e-9);  // hypot(1.97, 2.94)
  // The G7 categories are informative and not enabled by the built-in rules.
  EXPECT_EQ(s["g7"]["g7"]["overall"]["scoreTotal"], 0);
}

TEST_F(SampleSheet, TotalOfTheCountedCategories) {
  const TJson& s = *sheet;
  // Tints: quarter 2 + 1 + 1 + 1 (cyan, magenta and yellow near 10.5 against
  // 14 +- 3), half 3 + 3 + 1 + 3 (magenta 13.5 against 18 +- 4), triquarter
  // 4 x 2.
  EXPECT_EQ(s["dotgain"]["2"]["25"]["scoreReached"], 1);
  EXPECT_EQ(s["dotgain"]["3"]["50"]["scoreReached"], 1);
  EXPECT_EQ(s["dotgain"]["types"]["quarter"]["scoreReached"], 5);
  EXPECT_EQ(s["dotgain"]["types"]["half"]["scoreReached"], 10);
  EXPECT_EQ(s["dotgain"]["types"]["triquarter"]["scoreReached"], 8);
  EXPECT_EQ(s["overprints"]["spot"]["scoreReached"], 4);
  EXPECT_EQ(s["grays"]["spot"]["scoreReached"], 9);
  // Solids 13/20, overprints 4/9, paper 1/5, tints 23/28, greys 9/20:
  // 50 of 82 = 61 %.
  EXPECT_EQ(s["total"], 61);
  EXPECT_EQ(s["total_color"], "warn");
}

TEST_F(SampleSheet, MembersInDocumentOrder) {
  std::vector<std::string> names;
  for (const auto& [name, value] : sheet->items()) names.push_back(name);
  const std::vector<std::string> expected{
      "_id",           "side",          "user",           "timestamp",      "scoring",         "solids",
      "inkAverage",    "sheetConsistency", "spots",       "spotConsistency", "overprints",     "dotgain",
      "midtoneSpread", "paper",         "grays",          "ndpc_k",         "ndpc_k_deltaL",   "ndpc_k_target",
      "wdl_k",         "wdl_k_max",     "g7_cmy_delta_a", "g7_cmy_delta_b", "ndpc_cmy",        "ndpc_cmy_deltaL",
      "wdch_list",     "ndpc_cmy_target", "wdl_cmy",      "wdl_cmy_max",    "wdch",            "wdch_max",
      "g7",            "visible",       "total",          "total_color",    "stats",           "SheetCounter",
      "IsDeleted"};
  EXPECT_EQ(names, expected);
}

}  // namespace
}  // namespace vel
