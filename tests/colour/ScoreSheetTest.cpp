// Score sheets of small sheets whose values are worked out by hand.
#include <string>

#include <gtest/gtest.h>

#include "tests/colour/scoring/ScoreSheetFixture.h"

namespace vel {
namespace {

using test::ScoringCategory;
using test::TScoreSheetJob;

// A perfecting press: units 1-4 print the front, 5-8 the back. Front black
// has every key closed; back black has key 3 closed, the back spot key 2.
struct TPerfectingCase {
  const char* side;
  int usedPatches;
  bool hasYellow;
  bool hasSpots;
  std::vector<std::string> solidUnits;
  std::vector<std::string> spotUnits;
};

class PerfectingPress : public testing::TestWithParam<TPerfectingCase> {};

TEST_P(PerfectingPress, SideSelectsTheUnitsWhoseKeysCount) {
  const TPerfectingCase& c = GetParam();
  TScoreSheetJob job;
  job.press = TJson::parse(R"({
    "perfector_position": 4,
    "unit_perfecting": [{"color_name": "black"}, {"color_name": "cyan"}, {"color_name": "magenta"},
                        {"color_name": "yellow"}, {"color_name": "black"}, {"color_name": "cyan"},
                        {"color_name": "magenta"}, {"color_name": "Pantone 185 C"}],
    "inkkeys": {"1": [0, 0, 0, 0], "5": [1, 1, 0, 1], "8": [1, 0, 1, 1]}
  })");
  job.measurement.Side = c.side;
  job.Solid("black", 5, 1.0, 1);
  job.Solid("black", 5, 1.0, 3);  // back: key 3 of unit 5 closed
  job.Solid("cyan", 6, 1.0, 3);   // unit 6 has no key table: open
  job.Add("Spot", "Pantone 185 C", 8, 2);  // back: closed
  job.Add("Spot", "Pantone 185 C", 8, 1);
  job.Add("Spot", "orange", 9, 3);  // no unit on either side: open
  job.Add("CM", "cm", 0, 3);
  job.Add("Gray", "cmy3", 0, 3).GrayCode = "50";  // needs yellow on the side
  job.Add("Solid", "cyan", 6, 0);                 // key 0: never counted

  const TJson sheet = job.Score();
  const TJson& stats = sheet["stats"];
  EXPECT_EQ(stats["total_patches"], 9);
  EXPECT_EQ(stats["used_patches"], c.usedPatches);
  EXPECT_EQ(stats["has_cyan"], true);
  EXPECT_EQ(stats["has_magenta"], true);
  EXPECT_EQ(stats["has_yellow"], c.hasYellow);
  EXPECT_EQ(stats["has_spots"], c.hasSpots);
  std::vector<std::string> solids, spots;
  for (const auto& [unit, entry] : sheet["solids"].items())
    if (unit != "cmyk") solids.push_back(unit);
  for (const auto& [unit, entry] : sheet["spots"].items())
    if (unit != "spot") spots.push_back(unit);
  EXPECT_EQ(solids, c.solidUnits);
  EXPECT_EQ(spots, c.spotUnits);
}

INSTANTIATE_TEST_SUITE_P(
    Sides, PerfectingPress,
    testing::Values(
        // Back: black k1, cyan k3, spot k1, orange, CM.
        TPerfectingCase{"Back", 5, false, true, {"5", "6"}, {"8", "9"}},
        // Front: black closed on unit 1; the back units' tables do not apply.
        TPerfectingCase{"Front", 6, true, false, {"6"}, {"8", "9"}}),
    [](const testing::TestParamInfo<TPerfectingCase>& info) { return std::string(info.param.side); });

TEST(ScoreSheet, InformativeCategoryIsShownButNotCounted) {
  TScoreSheetJob job;
  job.Solid("cyan", 2, 1.0);             // 5 of 5
  job.Tint("cyan", 2, 50, "Half", 25.0);  // 14 +- 5 missed: 0 of 3
  const TJson counted = job.Score();
  EXPECT_EQ(counted["total"], 62);  // 5 of 8, 62.5 to even
  EXPECT_EQ(counted["total_color"], "warn");
  EXPECT_EQ(counted["dotgain"]["score"], 0);

  job.scoring["half_dotgain"]["informative"] = true;
  const TJson informative = job.Score();
  EXPECT_EQ(informative["total"], 100);
  EXPECT_EQ(informative["total_color"], "success");
  // Still graded and shown.
  EXPECT_EQ(informative["dotgain"]["2"]["50"]["scoreTotal"], 3);
  EXPECT_EQ(informative["dotgain"]["types"]["half"]["scoreTotal"], 3);
  // The dot-gain total holds only counted categories.
  EXPECT_EQ(informative["dotgain"]["score"], 0);
  EXPECT_EQ(informative["dotgain"]["score_color"], "error");
}

TEST(ScoreSheet, SheetWithoutTintsHasAnEmptyDotgainSection) {
  TScoreSheetJob job;
  job.Solid("black", 1, 2.0);
  const TJson sheet = job.Score();
  EXPECT_EQ(sheet["dotgain"], TJson::parse(R"({"overall": {}, "types": {}, "score": 0, "score_color": "error"})"));
  EXPECT_EQ(sheet["midtoneSpread"]["midtoneSpread"]["value"], 0);
}

TEST(ScoreSheet, TintWithoutTargetIsHeldToZero) {
  TScoreSheetJob job;
  job.Tint("cyan", 2, 50, "Half", 15.2);
  job.Tint("cyan", 2, 75, "TriQuarter", 12.0);  // no target at 75
  job.Tint("magenta", 3, 50, "Half", 18.6);   // 14 +- 5: second tier
  job.Tint("magenta", 3, 50, "Half", 18.2);
  const TJson sheet = job.Score();
  const TJson& dotgain = sheet["dotgain"];

  EXPECT_EQ(dotgain["2"]["75"], TJson::parse(R"({"type": "triquarter", "value": 12, "scoreTotal": 2,
                                                 "scoreReached": 0, "score": 0, "score_color": "error"})"));
  EXPECT_EQ(dotgain["2"]["50"]["scoreReached"], 3);
  EXPECT_EQ(dotgain["3"]["50"]["value"], 18.4);
  EXPECT_EQ(dotgain["3"]["50"]["scoreReached"], 1);
  // Magenta has no tint at 75 either: it reads 0 against target 0.
  EXPECT_EQ(dotgain["3"]["75"]["value"], 0);
  EXPECT_EQ(dotgain["3"]["75"]["scoreReached"], 2);
  EXPECT_EQ(dotgain["named"]["cyan"]["chart"], TJson::parse(R"({"50": 15.2, "75": 12})"));
  EXPECT_EQ(dotgain["named"]["cyan"]["score"], 60);  // 3 of 5
  EXPECT_EQ(dotgain["overall"]["3"]["scoreReached"], 3);
  EXPECT_EQ(dotgain["types"]["half"]["scoreReached"], 4);
  EXPECT_EQ(dotgain["types"]["triquarter"]["scoreReached"], 2);
  EXPECT_EQ(dotgain["score"], 60);  // 6 of 10
  // Midtone spread: magenta 18.4 - cyan 15.2, second tier of [2, 4, 6].
  const TJson& spread = sheet["midtoneSpread"]["midtoneSpread"];
  EXPECT_NEAR(spread["value"].get<double>(), 3.2, 1e-9);
  EXPECT_EQ(spread["scoreReached"], 2);
}

TEST(ScoreSheet, InkAverageShowsTheSolidEntryWithItsConsistency) {
  TScoreSheetJob job;
  job.scoring["sheet_consistency"] = ScoringCategory(true, true, false, {2, 1, 0});
  job.scoring["sheet_consistency_tolerance"] = {{"target", 0}, {"tolerance", {0.05, 0.1}}};
  TPatchProcessed& a = job.Solid("cyan", 2, 1.2);
  a.Density = 1.50;
  a.TargetDensity = 1.45;
  a.SccaDeltaE = 0.4;
  a.LAB = {54.96, -37.02, -49.94};
  a.TargetLAB = {55, -37, -50};
  TPatchProcessed& b = job.Solid("cyan", 2, 2.4);
  b.Density = 1.40;
  b.TargetDensity = 1.45;
  b.SccaDeltaE = 0.6;
  b.LAB = {55.08, -36.9, -50.1};
  b.TargetLAB = {55, -37, -50};
  // A second unit with the same colour id.
  job.inktargets["5"] = {{"color_id", "cyan"}, {"deltae", {5}}};
  job.Solid("cyan", 5, 7.0);

  const TJson sheet = job.Score();
  const TJson& entry = sheet["solids"]["2"];
  EXPECT_EQ(entry["ink"], "cyan");
  EXPECT_EQ(entry["density"], 1.45);
  EXPECT_EQ(entry["density_rms"], 0.05);
  EXPECT_EQ(entry["deltaE"], 1.8);
  EXPECT_EQ(entry["tolerance"], TJson::parse("[5, 6, 6]"));
  EXPECT_EQ(entry["LAB"], TJson::parse(R"({"L": 55.0, "a": -37.0, "b": -50.0})"));
  EXPECT_EQ(entry["TargetLAB"], TJson::parse("[55, -37, -50]"));
  EXPECT_NEAR(entry["spreadDeltaE"].get<double>(), 1.2, 1e-12);
  EXPECT_EQ(entry["score"], 100);
  EXPECT_EQ(entry["count"], 1);
  EXPECT_EQ(entry["score_consistency"], 100);  // rms 0.05 within 0.05
  EXPECT_EQ(entry["score_consistency_color"], "success");
  EXPECT_EQ(sheet["sheetConsistency"]["2"]["score"], 100);
  // The later unit of the same ink is the one under "inkAverage".
  EXPECT_EQ(sheet["solids"]["5"]["score"], 0);
  EXPECT_EQ(sheet["inkAverage"]["cyan"], sheet["solids"]["5"]);
  EXPECT_EQ(sheet["inkAverage"].size(), 1u);
  // cmyk: 5 of 10; sheet consistency 4 of 4 (unit 5's densities are 0 like
  // its target).
  EXPECT_EQ(sheet["solids"]["cmyk"]["scoreReached"], 5);
  EXPECT_EQ(sheet["sheetConsistency"]["cmyk"]["scoreTotal"], 4);
  EXPECT_EQ(sheet["total"], 64);  // (5 + 4) of 14 = 64.3

  const TJson scca = job.Score(true);
  EXPECT_EQ(scca["solids"]["2"]["deltaE"], 0.5);
  EXPECT_EQ(scca["inkAverage"]["cyan"]["ink"], "cyan");
}

TEST(ScoreSheet, SpotsCountTheirSpreadAsConsistency) {
  TScoreSheetJob job;
  job.press["unit_nonperfecting"].push_back({{"color_name", "Pantone 185 C"}});
  job.inktargets["5"] = {{"color_id", "Pantone 185 C"}, {"deltae", {2.5, 4}}};
  job.scoring["spot_consistency"] = ScoringCategory(true, true, false, {2, 1, 0});
  job.scoring["spot_consistency_tolerance"] = {{"target", 0}, {"tolerance", {0.5, 1.5}}};
  job.Add("Spot", "Pantone 185 C", 5).DeltaE = 1.0;
  job.Add("Spot", "Pantone 185 C", 5).DeltaE = 2.0;
  const TJson sheet = job.Score();
  const TJson& spot = sheet["spots"]["5"];
  EXPECT_EQ(spot["deltaE"], 1.5);
  EXPECT_EQ(spot["score"], 100);
  EXPECT_EQ(spot["spreadDeltaE"], 1);
  EXPECT_EQ(sheet["spotConsistency"]["5"]["scoreReached"], 1);  // spread 1 in the second tier
  EXPECT_EQ(sheet["spotConsistency"]["spot"]["scoreReached"], 1);
  EXPECT_EQ(sheet["inkAverage"]["Pantone 185 C"], spot);
  EXPECT_EQ(sheet["total"], 86);  // (5 + 1) of 7
}

TEST(ScoreSheet, OverprintsAndPaper) {
  TScoreSheetJob job;
  job.scoring["paper_deltae"] = ScoringCategory(true, false, false, {2, 0, 0});
  job.scoring["paper_ab"] = ScoringCategory(true, false, false, {3, 1, 0});
  job.inktargets["cm"] = {{"color_id", "cm"}, {"deltae", {4, 6, 8}}, {"lab_target", {24, 22, -46}}};
  TPatchProcessed& cm = job.Add("CM", "cm", 0);
  cm.DeltaE = 5.0;
  cm.Density = 1.2;
  cm.LAB = {25.04, 21.96, -45.06};
  for (double a : {0.98, 1.02}) {
    TPatchProcessed& paper = job.Add("Paper", "paper", 0);
    paper.LAB = {95, a, -4.0};
    paper.DeltaE = 2.3;
    paper.Density = 0.07;
  }
  const TJson sheet = job.Score();
  EXPECT_EQ(sheet["overprints"]["cm"]["LAB"], TJson::parse(R"({"L": 25.0, "a": 22.0, "b": -45.1})"));
  EXPECT_EQ(sheet["overprints"]["cm"]["TargetLAB"], TJson::parse("[24, 22, -46]"));
  EXPECT_EQ(sheet["overprints"]["cm"]["scoreReached"], 1);
  EXPECT_EQ(sheet["overprints"]["spot"]["score"], 33);

  // Paper: delta E 2.3 within [3]: 2 of 2; a*b* distance from (0, -2) to
  // (1, -4) is 2.24, also within 3: 3 of 3; both in one entry.
  const TJson& paper = sheet["paper"]["paper"];
  EXPECT_EQ(paper["ink"], "paper");
  EXPECT_EQ(paper["tolerance"], TJson::parse("[3]"));
  EXPECT_EQ(paper["LAB"], TJson::parse(R"({"L": 95, "a": 1, "b": -4})"));
  EXPECT_EQ(paper["scoreTotal"], 5);
  EXPECT_EQ(paper["scoreReached"], 5);
  job.measurement.Patches.back().LAB.b = -6.0;  // b average -5: distance 3.16, no tier
  EXPECT_EQ(job.Score()["paper"]["paper"]["scoreReached"], 2);
}

// G7 of a sheet with black tints and greys at 25, 50, 75 and 100 %.
TEST(ScoreSheet, G7WeightedDifferences) {
  TScoreSheetJob job;
  job.scoring.erase("half_dotgain");  // the black tints have no targets
  job.scoring.erase("triquarter_dotgain");
  job.inktargets["paper"]["ndpc_100"] = 0.10;
  job.inktargets["black"] = TJson::parse(R"({"color_id": "black", "density": {"target": 1.8},
    "lab_g7": {"HC": {"L": 77, "a": 0, "b": 0}, "HR": {"L": 60, "a": 0, "b": 0}, "SC": {"L": 41, "a": 0, "b": 0}},
    "wdl": [1.5, 2, 3], "wdl_max": [1.5, 3]})");
  job.inktargets["cmy"] = TJson::parse(R"({"color_id": "cmy", "lab_target": [25, 0, 0], "density": {"target": 1.6},
    "wdl": [1.5, 2, 3], "wdl_max": [2, 3], "wdch": [1, 1.5], "wdch_max": [2.5, 3]})");
  job.inktargets["cmy2"] = {{"color_id", "cmy2"}, {"lab_target", {76, 0.5, -2.0}}};
  job.inktargets["cmy3"] = {{"color_id", "cmy3"}, {"lab_target", {60, 0.3, -1.5}}};
  job.inktargets["cmy4"] = {{"color_id", "cmy4"}, {"lab_target", {42, 0.1, -1.0}}};
  for (const char* name : {"wdl_k", "wdl_k_max", "wdl_cmy", "wdl_cmy_max", "wdch", "wdch_max"})
    job.scoring[name] = ScoringCategory(true, false, false, {4, 3, 0});
  for (double a : {1.0, 1.2}) job.Add("Paper", "paper", 0).LAB = {95, a, a - 5.2};  // a 1.1, b -4.1

  struct TStep {
    int position;
    const char* zone;
    const char* gray;
    double blackL, blackK;
    TLAB grayLab;
    double grayK;
  };
  for (const TStep& s : {TStep{25, "Quarter", "cmy2", 76.0, 0.25, {77.0, 1.5, -2.0}, 0.26},
                         TStep{50, "Half", "cmy3", 61.5, 0.55, {59.0, 0.3, 0.5}, 0.57},
                         TStep{75, "TriQuarter", "cmy4", 43.0, 1.00, {44.0, 1.1, -1.0}, 1.05},
                         TStep{100, "Solid", "cmy", 20.0, 1.70, {27.0, 2.0, 2.0}, 1.60}}) {
    TPatchProcessed& black = job.Tint("black", 1, s.position, s.zone, 10);
    black.LAB = {s.blackL, 0, 0};
    black.CMYK.K = s.blackK;
    TPatchProcessed& gray = job.Add("Gray", s.gray, 0);
    gray.GrayCode = std::to_string(s.position);
    gray.LAB = s.grayLab;
    gray.CMYK.K = s.grayK;
  }
  const TJson sheet = job.Score();
  const auto expectList = [&sheet](const char* name, std::vector<double> expected) {
    SCOPED_TRACE(name);
    ASSERT_EQ(sheet[name].size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(sheet[name][i].get<double>(), expected[i], 1e-9);
  };
  // Black: densities over the paper; |L - aim| weighted 1, 1, 0.625; the
  // solid has no lightness aim and is left out.
  expectList("ndpc_k", {0.15, 0.45, 0.9, 1.6});
  expectList("ndpc_k_deltaL", {1.0, 1.5, 1.25});
  EXPECT_EQ(sheet["wdl_k"], 1.25);
  EXPECT_EQ(sheet["wdl_k_max"], 1.5);
  EXPECT_EQ(sheet["ndpc_k_target"].size(), 21u);
  EXPECT_NEAR(sheet["ndpc_k_target"][20].get<double>(), 1.7, 1e-9);
  // Grey: the solid grey has no density or lightness entry.
  expectList("ndpc_cmy", {0.16, 0.47, 0.95});
  expectList("ndpc_cmy_deltaL", {1.0, 1.0, 1.25});
  EXPECT_EQ(sheet["wdl_cmy"], 1.08);
  EXPECT_EQ(sheet["wdl_cmy_max"], 1.25);
  expectList("g7_cmy_delta_a", {1.1, 1.5, 0.3, 1.1, 2.0});
  expectList("g7_cmy_delta_b", {-4.1, -2.0, 0.5, -1.0, 2.0});
  // Chroma against the grey aims: 1.0, 2.0, 1.0 x 0.625 = 0.625 (to even
  // 0.62), hypot(2, 2) x 0.25 = 0.71.
  expectList("wdch_list", {1.0, 2.0, 0.62, 0.71});
  EXPECT_EQ(sheet["wdch"], 1.08);
  EXPECT_EQ(sheet["wdch_max"], 2);
  // Every G7 category in its first tier but wdch (1.08 over 1): 23 of 24.
  const TJson& g7 = sheet["g7"]["g7"];
  for (const char* name : {"wdl_k", "wdl_k_max", "wdl_cmy", "wdl_cmy_max", "wdch_max"})
    EXPECT_EQ(g7[name]["scoreReached"], 4) << name;
  EXPECT_EQ(g7["wdch"]["scoreReached"], 3);
  EXPECT_EQ(g7["overall"]["score"], 96);
  EXPECT_EQ(sheet["total"], 96);
}

TEST(ScoreSheet, VisibilityFlagsAndCount) {
  TScoreSheetJob job;
  job.scoring["wdl_k"] = ScoringCategory(true, true, true, {4, 3, 0});
  job.scoring["sheet_consistency"] = ScoringCategory(false, true, false, {2, 1, 0});
  const TJson visible = job.Score()["visible"];
  EXPECT_EQ(visible["cmyk_deltae"], true);
  EXPECT_EQ(visible["spot_deltae"], false);  // the press has no spot ink
  EXPECT_EQ(visible["sheet_consistency"], false);  // visible but disabled
  EXPECT_EQ(visible["g7"], true);
  EXPECT_EQ(visible["dotgain"], true);
  EXPECT_EQ(visible["grays"], false);
  EXPECT_EQ(visible["paper"], false);
  EXPECT_EQ(visible["overprints"], true);
  EXPECT_EQ(visible["midtoneSpread"], false);
  // cmyk_deltae and the groups g7, dotgain and overprints.
  EXPECT_EQ(visible["total"], 4);

  job.press["unit_nonperfecting"].push_back({{"color_name", "Pantone 185 C"}});
  EXPECT_EQ(job.Score()["visible"]["spot_deltae"], true);
}

TEST(ScoreSheet, HeaderAndOneCalculatorForManySheets) {
  TScoreSheetJob job;
  job.Solid("cyan", 2, 9.0);
  TScoringCalculator calculator;
  const TJson first = calculator.GenerateScoreSheet(job.press, job.inktargets, job.scoring, ToJson(job.measurement),
                                                    false);
  EXPECT_EQ(first["_id"], "scoring_7");
  EXPECT_EQ(first["side"], "Front");
  EXPECT_EQ(first["user"], "operator");
  EXPECT_EQ(first["timestamp"], "2024-05-21T14:07:32");
  EXPECT_EQ(first["scoring"], job.scoring);
  EXPECT_EQ(first["SheetCounter"], 1234);
  EXPECT_EQ(first["solids"]["2"]["score"], 0);

  // The next sheet starts afresh.
  job.measurement.Patches.clear();
  job.Solid("magenta", 3, 1.0);
  const TJson second = calculator.GenerateScoreSheet(job.press, job.inktargets, job.scoring,
                                                     ToJson(job.measurement), false);
  EXPECT_FALSE(second["solids"].contains("2"));
  EXPECT_EQ(second["solids"]["3"]["score"], 100);
  EXPECT_EQ(second["stats"]["used_patches"], 1);
}

TEST(ScoreSheet, DeletedSheetStaysDeletedWhenScoredAgain) {
  TScoreSheetJob job;
  job.Solid("cyan", 2, 1.0);
  EXPECT_EQ(job.Score()["IsDeleted"], false);
  job.measurement.IsDeleted = true;
  const TJson deleted = job.Score();
  EXPECT_EQ(deleted["IsDeleted"], true);
  // Still graded: a deleted sheet only drops out of the report views.
  EXPECT_EQ(deleted["solids"]["2"]["score"], 100);
}

TEST(ScoreSheet, InputsOfTheWrongKindReadAsEmpty) {
  TScoringCalculator calculator;
  const TJson sheet = calculator.GenerateScoreSheet(TJson(), TJson::array(), TJson("x"),
                                                    TJson::parse(R"({"Number": "12", "Patches": {}})"), false);
  EXPECT_EQ(sheet["_id"], "scoring_12");
  EXPECT_EQ(sheet["total"], 0);
  EXPECT_EQ(sheet["total_color"], "error");
  EXPECT_EQ(sheet["stats"]["total_patches"], 0);
  // No value of the sheet is missing or not a number (written as null).
  EXPECT_EQ(sheet.dump().find("null"), std::string::npos);
}

}  // namespace
}  // namespace vel
