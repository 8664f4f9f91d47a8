/*
 * Checks how TColors turns the type, grey and overprint cells of both scan formats into patch
 * types, grey codes and ink letters. Each test walks a table of inputs and expected results, and
 * "NU" is the answer for a type that is not used.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "colour/Colors.h"

namespace vel {
namespace {

struct PatchCase {
  const char* patchType;
  const char* inkName;
  const char* expected;
};

TEST(PatchTypes, MapXMLPatchType) {
  // The ink name is matched without regard to case, but the patch type is not: "sd" is unknown. A
  // solid in an ink other than the process colours becomes a spot.
  const PatchCase cases[] = {
      {"SD", "Black", "Solid"}, {"SD", "cyan", "Solid"},  {"SD", "Pantone 185", "Spot"}, {"DP", "cyan", "TVI"},
      {"GB", "", "Gray"},       {"CAL", "", "Paper"},     {"CM", "", "CM"},              {"MY", "", "MY"},
      {"CY", "", "CY"},         {"sd", "cyan", "NU"},     {"CMY", "", "NU"},             {"", "", "NU"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.patchType) + "/" + c.inkName);
    EXPECT_EQ(TColors::MapXMLPatchType(c.patchType, c.inkName), c.expected);
  }
}

TEST(PatchTypes, MapSVFPatchType) {
  // "Solid" has to be the whole cell, while "Tint" counts wherever it stands and goes before
  // "Overprint".
  const PatchCase cases[] = {
      {"Solid", "Magenta", "Solid"},   {"Solid", "orange", "Spot"},      {"Solid2", "cyan", "NU"},
      {"Tint50", "cyan", "TVI"},       {"SpotTint", "x", "TVI"},          {"Overprint12", "", "Overprint"},
      {"OverprintTint", "", "TVI"},    {"3overprint", "", "Gray"},        {"Gray50-2", "", "Gray"},
      {"Paper", "", "Paper"},          {"PaperWhite", "", "Paper"},       {"paper", "", "NU"},
      {"", "", "NU"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.patchType) + "/" + c.inkName);
    EXPECT_EQ(TColors::MapSVFPatchType(c.patchType, c.inkName), c.expected);
  }
}

TEST(PatchTypes, MapSVFGrayCode) {
  // Without a number before the dash the code is 100, but "Gray" with no dash at all gives 0.
  const std::pair<const char*, int> cases[] = {
      {"Gray50-2", 50}, {"Gray25", 25}, {"Gray", 0}, {"Gray-2", 100}, {"GrayX-1", 100}, {"75", 75}, {"", 0},
  };
  for (const auto& [text, code] : cases) EXPECT_EQ(TColors::MapSVFGrayCode(text), code) << text;
}

TEST(PatchTypes, MapSVFOverprint) {
  // Letters follow the order of the units, so "3+1+2" gives "ycm". Black adds none, and neither do
  // a capitalised "Cyan", a value that is no text or an unknown unit.
  auto inks = nlohmann::ordered_json::parse(R"({"1": "cyan", "2": "magenta", "3": "yellow", "4": "black",
                                                 "5": "Cyan", "6": 7})");
  EXPECT_EQ(TColors::MapSVFOverprint("1+2", inks), "cm");
  EXPECT_EQ(TColors::MapSVFOverprint("3+1+2", inks), "ycm");
  EXPECT_EQ(TColors::MapSVFOverprint("4+2", inks), "m");
  EXPECT_EQ(TColors::MapSVFOverprint("5+6+9+", inks), "");
  EXPECT_EQ(TColors::MapSVFOverprint("1+2", nlohmann::ordered_json()), "");
}

}  // namespace
}  // namespace vel
