/*
 * Checks the scoring record: its JSON round trip, the padding of value lists, the default scores,
 * and the colour chosen for a score. The sheets inside the record hold flags and a list of values,
 * and the record's `color_codes` supply the thresholds for the colour. The tests of padding and
 * defaults fill some sheets first, so that they show what a call leaves alone as well as what it
 * sets.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "documents/ScoringDoc.h"
#include "tests/documents/RecordChecks.h"

namespace vel {
namespace {

using Values = std::vector<std::int32_t>;

TEST(ScoringDoc, RoundTrip) {
  // The stored forms vary on purpose: the empty type and scoring type must get their defaults,
  // `enabled` is once the number 1 instead of true, and some sheets have only a few of their
  // members.
  const auto json = ordered_json::parse(R"({
    "_id": "scoring_ISO", "_rev": "3-abc", "type": "", "name": "ISO", "scoring_type": "",
    "cmyk_deltae": {"enabled": true, "visible": true, "informative": false, "values": [5, 3, 0], "tolerance": [1]},
    "midtone_spread_tolerance": {"target": 0, "tolerance": [4, 5]},
    "half_dotgain": {"enabled": 1, "values": [3, 1]},
    "wdch_max": {"informative": true},
    "color_codes": [70, 60, 0],
    "comment": "not a field"
  })");
  const TScoringDoc doc = FromJson<TScoringDoc>(json);
  EXPECT_EQ(doc._type, "scoring-sheet");
  EXPECT_EQ(doc.scoring_type, "All");
  EXPECT_TRUE(doc.cmyk_deltae.enabled);
  EXPECT_EQ(doc.cmyk_deltae.values, (Values{5, 3, 0}));
  EXPECT_TRUE(doc.half_dotgain.enabled);
  EXPECT_EQ(doc.midtone_spread_tolerance.tolerance, (std::vector<double>{4, 5}));
  EXPECT_TRUE(doc.wdch_max.informative);
  EXPECT_EQ(doc.color_codes, (Values{70, 60, 0}));

  const ordered_json written = ToJson(doc);
  // The count includes declared sheets missing from the input and the undeclared `comment`, so it
  // changes when a written member is added to the record.
  test::ExpectMemberOrder(written, {"_id", "_rev", "type", "name", "scoring_type", "cmyk_deltae"}, "comment", 33);
  test::ExpectMemberOrder(written["cmyk_deltae"], {"enabled", "visible", "informative", "values"}, "tolerance", 5);
  EXPECT_EQ(written["spot_deltae"]["values"], ordered_json::array());
  EXPECT_EQ(written["comment"], "not a field");  // not declared: kept after the record's own members
  test::ExpectStableRoundTrip<TScoringDoc>(written);
}

// Padding appends zeros up to three entries: {5} becomes {5, 0, 0}, and an empty list becomes
// three zeros. A list of four is not cut. `midtone_spread` and `wdl_k` are outside the padded
// group and keep their lengths.
TEST(ScoringDoc, EnsureValidArraysPadsTheCountedCategoriesOnly) {
  TScoringDoc doc;
  doc.cmyk_deltae.values = {5};
  doc.spot_deltae.values = {5, 3, 0, 1};
  doc.half_gray.values = {};
  doc.midtone_spread.values = {1};
  doc.wdl_k.values = {};
  doc.color_codes = {68};
  doc.EnsureValidArrays();
  EXPECT_EQ(doc.cmyk_deltae.values, (Values{5, 0, 0}));
  EXPECT_EQ(doc.spot_deltae.values, (Values{5, 3, 0, 1}));
  EXPECT_EQ(doc.half_gray.values, (Values{0, 0, 0}));
  EXPECT_EQ(doc.triquarter_dotgain.values, (Values{0, 0, 0}));
  EXPECT_EQ(doc.color_codes, (Values{68, 0, 0}));
  EXPECT_EQ(doc.midtone_spread.values, (Values{1}));
  EXPECT_TRUE(doc.wdl_k.values.empty());
}

TEST(ScoringDoc, UseDefaultScoresLeavesOtherMembersAlone) {
  TScoringDoc doc;
  doc.name = "mine";
  doc.half_dotgain.informative = true;
  const auto sheet = [](bool visible, std::vector<std::int32_t> values) {
    TScoringSheet scored;
    scored.enabled = true;
    scored.visible = visible;
    scored.values = std::move(values);
    return scored;
  };
  // These sheets get values unlike the defaults before the call, so the checks at the end can tell
  // a kept value from one that was set.
  doc.sheet_consistency = sheet(true, {7, 7, 7});
  doc.wdl_cmy = sheet(true, {1, 2, 3});
  doc.spot_consistency = sheet(false, {9});
  doc.UseDefaultScores();

  struct Expected {
    // Points into `doc` itself, so the checks read the state after `UseDefaultScores`, and `doc`
    // has to stay in place while the table is used.
    const TScoringSheet* sheet;
    bool visible;
    Values values;
  };
  const std::vector<Expected> table = {
      {&doc.cmyk_deltae, true, {5, 3, 0}},      {&doc.spot_deltae, true, {5, 3, 0}},
      {&doc.rgb_deltae, true, {3, 1, 0}},       {&doc.paper_deltae, false, {2, 0, 0}},
      {&doc.paper_ab, false, {3, 1, 0}},        {&doc.midtone_spread, false, {3, 2, 0}},
      {&doc.quarter_dotgain, false, {2, 1, 0}}, {&doc.half_dotgain, true, {3, 1, 0}},
      {&doc.triquarter_dotgain, false, {2, 1, 0}}, {&doc.quarter_gray, false, {6, 4, 0}},
      {&doc.half_gray, false, {5, 3, 0}},       {&doc.triquarter_gray, false, {4, 2, 0}},
  };
  for (std::size_t i = 0; i < table.size(); ++i) {
    // All rows fail at the same source line, so the index is what identifies the sheet in the
    // output.
    SCOPED_TRACE(i);
    EXPECT_TRUE(table[i].sheet->enabled);
    EXPECT_EQ(table[i].sheet->visible, table[i].visible);
    EXPECT_EQ(table[i].sheet->values, table[i].values);
  }
  EXPECT_TRUE(doc.half_dotgain.informative);
  // The defaults switch this sheet off but keep its visibility and values, so its earlier setup is
  // still there if it is enabled again.
  EXPECT_FALSE(doc.sheet_consistency.enabled);
  EXPECT_TRUE(doc.sheet_consistency.visible);
  EXPECT_EQ(doc.sheet_consistency.values, (Values{7, 7, 7}));
  // These six sheets are only marked informative; `wdl_cmy` shows that the enabled flag and the
  // values survive.
  for (const TScoringSheet* g7 : {&doc.wdl_cmy, &doc.wdl_k, &doc.wdl_cmy_max, &doc.wdl_k_max, &doc.wdch, &doc.wdch_max})
    EXPECT_TRUE(g7->informative);
  EXPECT_TRUE(doc.wdl_cmy.enabled);
  EXPECT_EQ(doc.wdl_cmy.values, (Values{1, 2, 3}));
  EXPECT_EQ(doc.spot_consistency.values, (Values{9}));
  EXPECT_EQ(doc.color_codes, (Values{68, 58, 0}));
  EXPECT_EQ(doc.name, "mine");
}

// The limits are inclusive: with {68, 58, 0}, 68 gives success, 58 gives warn and 57 gives error.
// The third entry has no effect, since 0 reaches it and is still an error. With a single threshold
// there is no warn range, so 49 against {50} is an error, and without thresholds even 100 is one.
// With {0, 0, 0} the first limit is already met by 0.
TEST(ScoringDoc, DetermineColorByThresholds) {
  struct Case {
    Values codes;
    int value;
    const char* color;
  };
  const Case cases[] = {
      {{68, 58, 0}, 68, "success"}, {{68, 58, 0}, 100, "success"}, {{68, 58, 0}, 60, "warn"},
      {{68, 58, 0}, 58, "warn"},    {{68, 58, 0}, 57, "error"},    {{68, 58, 0}, 0, "error"},
      {{}, 100, "error"},           {{50}, 50, "success"},         {{50}, 49, "error"},
      {{0, 0, 0}, 0, "success"},
  };
  for (const Case& c : cases) {
    TScoringDoc doc;
    doc.color_codes = c.codes;
    EXPECT_EQ(doc.DetermineColor(c.value), c.color) << c.value << " with " << c.codes.size() << " thresholds";
  }
}

}  // namespace
}  // namespace vel
