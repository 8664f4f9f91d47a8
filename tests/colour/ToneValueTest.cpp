#include <gtest/gtest.h>

#include <map>

#include <nlohmann/json.hpp>

#include "colour/ColorLibrary.h"
#include "colour/Colors.h"
#include "common/Str.h"

namespace vel {
namespace {

using json = nlohmann::ordered_json;

std::map<int, double> Values(const json& result) {
  EXPECT_EQ(result.size(), 1u);
  std::map<int, double> values;
  for (const auto& [member, body] : result.items())
    for (const json& v : body.at("values")) values[v.at("patch").get<int>()] = v.at("value").get<double>();
  return values;
}

// A synthetic ink by density: paper 0.10; solids at patches 10 (1.10) and 20
// (0.40103, i.e. 10^-(Ds - Dp) = 0.5); tints at 12 (25 %), 15 (50 %, as far
// from both solids: the lower one counts) and 18 (75 %, solid 20). The tint
// densities are 0.1 - log10(0.64 / 0.37 / 0.55), so by hand
// TV = 100 x 0.36 / 0.9 = 40, 100 x 0.63 / 0.9 = 70, 100 x 0.45 / 0.5 = 90.
json DensityInk() {
  return json::parse(R"({
    "paper_density": 0.1,
    "points": [25, 50, 75],
    "25": [{"patch": 12, "density": 0.293820, "L": 0, "a": 0, "b": 0}],
    "50": [{"patch": 15, "density": 0.531798, "L": 0, "a": 0, "b": 0}],
    "75": [{"patch": 18, "density": 0.359637, "L": 0, "a": 0, "b": 0}],
    "solid_patches": [{"patch": 10, "density": 1.1, "L": 0, "a": 0, "b": 0},
                      {"patch": 20, "density": 0.40103, "L": 0, "a": 0, "b": 0}]
  })");
}

TEST(ToneValue, MurrayDaviesWithTheNearestSolid) {
  EXPECT_EQ(Values(TColors::DensityToDotgain(DensityInk())), (std::map<int, double>{{12, 15}, {15, 20}, {18, 15}}));
}

TEST(ToneValue, TintsWithoutADefinedToneValueAreLeftOut) {
  json ink = DensityInk();
  ink["solid_patches"] = json::array();
  EXPECT_TRUE(Values(TColors::DensityToDotgain(ink)).empty());

  ink = DensityInk();
  ink["solid_patches"] = json::parse(R"([{"patch": 10, "density": 0.1}])");  // solid = paper
  EXPECT_TRUE(Values(TColors::DensityToDotgain(ink)).empty());

  ink = DensityInk();
  ink["50"][0].erase("density");
  ink["75"] = "not a list";
  ink["points"].push_back(100);  // no list of that name
  EXPECT_EQ(Values(TColors::DensityToDotgain(ink)), (std::map<int, double>{{12, 15}}));

  EXPECT_THROW(TColors::DensityToDotgain(json::array()), EGeneralError);
}

// A yellow-like ink by CIELAB: paper (95, 0, -2), solid (88, -5, 90) and tints
// at 25, 50 and 75 %. Expected values computed independently (Python, from
// the ISO 12647-1 and ISO 20654 formulas with the D50 white).
json LabInk(const char* filter) {
  json ink = json::parse(R"({
    "paper_density": 0,
    "points": [25, 50, 75],
    "25": [{"patch": 2, "density": 0, "L": 93.5, "a": -1.8, "b": 28}],
    "50": [{"patch": 3, "density": 0, "L": 91.8, "a": -3.2, "b": 52}],
    "75": [{"patch": 4, "density": 0, "L": 90, "a": -4.3, "b": 73}],
    "solid_patches": [{"patch": 1, "density": 0, "L": 88, "a": -5, "b": 90}],
    "paper_patches": [{"patch": 1000, "L": 95, "a": 0, "b": -2}]
  })");
  if (filter) ink["filter"] = filter;
  return ink;
}

TEST(ToneValue, ColorimetricOnTheComponentOfTheFilter) {
  struct Case {
    const char* filter;
    std::map<int, double> expected;
  };
  const Case cases[] = {
      {"yellow", {{2, 22.16}, {3, 24.13}, {4, 15.64}}},   // Z
      {"spot", {{2, 22.16}, {3, 24.13}, {4, 15.64}}},     // Z differs most between paper and solid
      {nullptr, {{2, 22.16}, {3, 24.13}, {4, 15.64}}},    // no filter: as a spot
      {"cyan", {{2, -0.12}, {3, 0.22}, {4, -0.02}}},      // X
      {"magenta", {{2, -2.47}, {3, -2.67}, {4, -2.25}}},  // Y
      {"black", {{2, -2.47}, {3, -2.67}, {4, -2.25}}},    // Y
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filter ? c.filter : "(none)");
    EXPECT_EQ(Values(TColors::LabToDotgain(LabInk(c.filter))), c.expected);
  }
}

TEST(ToneValue, SpotColourToneValue) {
  EXPECT_EQ(Values(TColors::LabToSCTVDotgain(LabInk(nullptr))),
            (std::map<int, double>{{2, 6.08}, {3, 6.91}, {4, 5.12}}));
}

TEST(ToneValue, ColorimetricMethodsNeedAPaperPatch) {
  json ink = LabInk("yellow");
  ink.erase("paper_patches");
  EXPECT_TRUE(Values(TColors::LabToDotgain(ink)).empty());
  EXPECT_TRUE(Values(TColors::LabToSCTVDotgain(ink)).empty());
  // A paper patch equal to the solid gives no defined tone value either.
  ink["paper_patches"] = json::parse(R"([{"patch": 1000, "L": 88, "a": -5, "b": 90}])");
  EXPECT_TRUE(Values(TColors::LabToDotgain(ink)).empty());
  EXPECT_TRUE(Values(TColors::LabToSCTVDotgain(ink)).empty());
}

TEST(ToneValue, TextContractGivesTheSameAnswer) {
  const json ink = LabInk("yellow");
  EXPECT_EQ(json::parse(TonaroDLL_LabToDotGain(ink.dump())), TColors::LabToDotgain(ink));
  EXPECT_EQ(json::parse(TonaroDLL_LabToDotGainSCTV(ink.dump())), TColors::LabToSCTVDotgain(ink));
  EXPECT_EQ(json::parse(TonaroDLL_DensityToDotGain(DensityInk().dump())), TColors::DensityToDotgain(DensityInk()));
  EXPECT_EQ(TonaroDLL_DensityToDotGain(R"({"points": [50], "50": [{"patch": 3, "density": 0.5}]})"),
            R"({"dotgain":{"values":[]}})");
  // Input that is not an object gets an answer that is not one either.
  EXPECT_EQ(TonaroDLL_DensityToDotGain("[1, 2]"), "");
  EXPECT_EQ(TonaroDLL_LabToDotGain("{broken"), "");
}

}  // namespace
}  // namespace vel
