/*
 * Checks the ink target record in two ways: its JSON round trip with many nested groups, and the
 * reduction of a database view to plain dot gain targets. The round trip looks at nested values
 * after reading, and at the order and the empty groups after writing. The reduction works directly
 * on JSON, with no record in between.
 */
#include <gtest/gtest.h>

#include "documents/InkTargetDoc.h"
#include "documents/JsonWriter.h"
#include "tests/documents/RecordChecks.h"

namespace vel {
namespace {

TEST(InkTargetDoc, RoundTrip) {
  const auto json = ordered_json::parse(R"({
    "_id": "inktarget_2", "type": "", "unit_number": 2, "targetset_id": "targetset_fogra51", "color": "Cyan",
    "color_id": "cyan", "channel": "C",
    "delta_e": {"target": 0, "tolerance": [3, 5]},
    "density": {"target": 1.45, "target_back": 1.4, "tolerance": [0.07, 0.1]},
    "lab": {"target": [55, -37, -50]}, "lab_standard": {"target": []},
    "dotgain": {"curve": "C", "targets": [{"point": 50, "target": 14.5, "tolerance": [3, 4]}]},
    "rgb": [0, 158, 224],
    "spectrum": {"start": 400, "step": 10, "colorimetric": [0.21, 0.3]},
    "ndpc_tones": {"HC": 0.28, "HR": 0.55, "SC": 1.1},
    "lab_g7": {"HC": {"L": 75, "a": 0, "b": -2}},
    "delta_e_formula": "CIEDE2000", "hex_text": "Cy\u00e4n", "approved": true
  })");
  const TInkTargetDoc it = FromJson<TInkTargetDoc>(json);
  // The stored type is empty, and reading replaces it with the record's own type.
  EXPECT_EQ(it._type, "inktarget");
  EXPECT_EQ(it.unit_number, 2);
  EXPECT_EQ(it.density.tolerance, (std::vector<double>{0.07, 0.1}));
  ASSERT_EQ(it.dotgain.targets.size(), 1u);
  EXPECT_EQ(it.dotgain.targets[0].point, 50);
  EXPECT_EQ(it.rgb, (std::vector<std::int32_t>{0, 158, 224}));
  EXPECT_EQ(it.lab_g7.HC.L, 75);
  // The spectrum group is present but lacks this list, which therefore reads as empty and is
  // written as [] below.
  EXPECT_TRUE(it.spectrum.densiometric.empty());

  const ordered_json written = ToJson(it);
  test::ExpectMemberOrder(written, {"_id", "_rev", "type", "unit_number", "targetset_id", "color"}, "approved", 32);
  test::ExpectMemberOrder(written["density"], {"target", "target_back", "target_before_bm", "target_back_before_bm"},
                          "tolerance", 5);
  test::ExpectMemberOrder(written["spectrum"], {"start", "step", "colorimetric"}, "densiometric", 4);
  EXPECT_EQ(written["lab_standard"]["target"], ordered_json::array());
  // The input has no "wdl" group at all, yet it is written with its empty lists, so readers of the
  // output need no check for a missing group.
  EXPECT_EQ(written["wdl"]["tolerance"], ordered_json::array());
  EXPECT_EQ(written["spectrum"]["densiometric"], ordered_json::array());
  EXPECT_EQ(written["approved"], true);  // not declared: kept after the record's own members
  EXPECT_NE(WriteJson(written).find(R"("hex_text":"Cy\u00e4n")"), std::string::npos);
  test::ExpectStableRoundTrip<TInkTargetDoc>(written);

  EXPECT_EQ(ToJson(TInkTargetDoc{})["type"], "inktarget");
}

TEST(InkTargetDoc, GetDotgainTargets) {
  // Only keys that are positive whole numbers are taken, so "cyan", "0" and "-2" are dropped.
  // Units "3" and "4" have no targets but stay in the result with an empty object. Points become
  // text keys without decimals: 25.0 turns into "25".
  const auto view = ordered_json::parse(R"({
    "1": {"dotgain": {"targets": [{"point": 50, "target": 14.5}, {"point": 25.0, "target": 11}]}},
    "cyan": {"dotgain": {"targets": [{"point": 50, "target": 13}]}},
    "0": {"dotgain": {"targets": [{"point": 50, "target": 13}]}},
    "-2": {"dotgain": {"targets": [{"point": 50, "target": 13}]}},
    "3": {"dotgain": {"curve": "A"}},
    "4": {"color": "black"}
  })");
  EXPECT_EQ(TInkTargetDoc::GetDotgainTargets(view),
            ordered_json::parse(R"({"1": {"50": 14.5, "25": 11}, "3": {}, "4": {}})"));
  // A null view gives an empty object, so callers can iterate over the result without a null
  // check.
  EXPECT_EQ(TInkTargetDoc::GetDotgainTargets(ordered_json()), ordered_json::object());
}

}  // namespace
}  // namespace vel
