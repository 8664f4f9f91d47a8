/*
 * Checks the colour bar record: its JSON round trip, and the lookups that turn a patch, a tint or
 * a position into a zone name, grey code or ink state. Most tests build a bar in memory, set only
 * the raster, grey aims, sequence or spot list that the method reads, and compare against a table
 * of cases. Filling the grey aims has to come before a grey code can be found, and the zone names
 * written into the sequence depend on the raster set beforehand.
 */
#include <gtest/gtest.h>

#include "common/Str.h"
#include "documents/ColorbarDoc.h"
#include "documents/JsonWriter.h"
#include "tests/documents/RecordChecks.h"

namespace vel {
namespace {

// Builds a patch from the three fields the lookups read. The separation holds one tint per ink,
// black first, then cyan, magenta and yellow, so {0, 100, 0, 0} is solid cyan.
TColorbarPatch Patch(const char* type, std::vector<std::int32_t> separation, const char* definition = "") {
  TColorbarPatch patch;
  patch.patch_type = type;
  patch.separation = std::move(separation);
  patch.definition = definition;
  return patch;
}

TEST(ColorbarDoc, RoundTrip) {
  const auto json = ordered_json::parse(R"({
    "_id": "colorbar_front", "type": "", "name": "Front bar ¼", "inks": 0, "patches": 2,
    "raster": {"HighLight": 0, "Quarter": 25, "Half": 50, "TriQuarter": 75, "Shadow": 0},
    "grays": {"HighLight": [5, 4, 4], "Solid": []},
    "sequence": [{"ink": 1, "patch_type": "Solid", "definition": "Cyan", "separation": [0, 100, 0, 0], "x": 1},
                 {"ink": -1, "patch_type": "NU", "separation": []}],
    "spot_assignment": [{"patch": "S1", "spot": "HKS 43"}],
    "custom_position": {"enabled": true, "x1": 10.5, "x2": 20, "y1": 1, "y2": 2},
    "measured_by": "dropped"
  })");
  const TColorbarDoc bar = FromJson<TColorbarDoc>(json);
  EXPECT_EQ(bar._type, "colorbar");
  // The stored 0 is replaced by the default of 4 while reading, just as the empty type above
  // becomes "colorbar".
  EXPECT_EQ(bar.inks, 4);
  EXPECT_EQ(bar.grays.HighLight, (TGrayArray{5, 4, 4}));
  EXPECT_TRUE(bar.grays.Quarter.empty());
  ASSERT_EQ(bar.sequence.size(), 2u);
  EXPECT_EQ(bar.sequence[1].ink, -1);
  EXPECT_TRUE(bar.custom_position.enabled);

  const ordered_json written = ToJson(bar);
  test::ExpectMemberOrder(written, {"_id", "_rev", "type", "name", "creator", "first_patch", "height_mm", "inks"},
                          "measured_by", 23);
  test::ExpectMemberOrder(written["sequence"][0], {"ink", "patch_type", "definition", "separation"}, "x", 6);
  test::ExpectMemberOrder(written["grays"], {"HighLight", "Quarter", "Half", "TriQuarter", "Shadow"}, "Solid", 6);
  EXPECT_EQ(written["inks"], 4);
  // Lists absent from the input are written as empty arrays, not as null or left out.
  EXPECT_EQ(written["keys_start"], ordered_json::array());
  EXPECT_EQ(written["grays"]["Quarter"], ordered_json::array());
  // The document and its nested records keep the members they do not
  // declare, after their own.
  EXPECT_EQ(written["measured_by"], "dropped");
  EXPECT_EQ(written["sequence"][0]["x"], 1);
  EXPECT_NE(WriteJson(written).find(R"("Front bar \u00bc")"), std::string::npos);
  test::ExpectStableRoundTrip<TColorbarDoc>(written);
}

TEST(ColorbarDoc, GetTVIZone) {
  TColorbarDoc bar;
  bar.raster = {0, 25, 50, 75, 0};
  // The tint must equal a raster value exactly, so 30 gives no zone. HighLight and Shadow share 0,
  // and the later of the two is reported.
  const std::pair<int, const char*> cases[] = {{50, "Half"}, {0, "Shadow"}, {30, ""}, {25, "Quarter"}, {75, "TriQuarter"}};
  for (const auto& [position, zone] : cases) EXPECT_EQ(bar.GetTVIZone(position), zone) << position;
}

TEST(ColorbarDoc, IsInkAssigned) {
  TColorbarDoc bar;
  EXPECT_TRUE(bar.IsInkAssigned(4));  // no entry for "S1"
  // Ink 4 is looked up as "S1", 5 as "S2" and 0 as "K". "N/A" marks an ink as unassigned, while an
  // ink with no entry, such as 1 here, counts as assigned.
  bar.spot_assignment = {{"S1", "N/A"}, {"S2", "HKS 43"}, {"S1", "Pantone 286"}, {"K", "N/A"}};
  EXPECT_FALSE(bar.IsInkAssigned(4));  // the first "S1" entry decides
  EXPECT_TRUE(bar.IsInkAssigned(5));
  EXPECT_FALSE(bar.IsInkAssigned(0));
  EXPECT_TRUE(bar.IsInkAssigned(1));
}

TEST(ColorbarDoc, ReturnGrayCode) {
  TColorbarDoc bar;
  EXPECT_EQ(TColorbarDoc::ReturnGrayCode(bar, Patch("Gray", {0, 50, 40, 40})), "");  // no grey aims
  bar.SetDefaultGrays();
  // The leading 0 is the black tint and the grey aim is matched from the second entry on. A
  // separation with a single entry has no such tint and gives an empty code instead of reading
  // past its end.
  const std::pair<std::vector<std::int32_t>, const char*> cases[] = {
      {{0, 5, 4, 4}, "cmy1"},  {{0, 25, 19, 19}, "cmy2"}, {{0, 50, 40, 40}, "cmy3"},
      {{0, 75, 66, 66}, "cmy4"}, {{0, 0, 0, 0}, "cmy5"},  {{0, 100, 100, 100}, "cmy"},
      {{0, 60, 50, 50}, ""},   {{0}, ""},
  };
  for (const auto& [separation, code] : cases) {
    EXPECT_EQ(TColorbarDoc::ReturnGrayCode(bar, Patch("Gray", separation)), code) << separation.size();
  }
  // Only the first tint of an aim is compared: the patch's 5, 4, 4 differs from 5, 5, 5 in magenta
  // and yellow, yet it still matches Solid because cyan is 5 in both.
  bar.grays.Solid = {5, 5, 5};  // equal to HighLight: the later zone wins
  EXPECT_EQ(TColorbarDoc::ReturnGrayCode(bar, Patch("Gray", {0, 5, 4, 4})), "cmy");
}

TEST(ColorbarDoc, ReturnPatchNumberRepeatsTheBar) {
  TColorbarDoc bar;
  // Each patch carries its own index as its black tint, so separation[0] tells which patch was
  // returned.
  for (int i = 0; i < 10; ++i) bar.sequence.push_back(Patch("Solid", {i}));
  struct Case {
    int number, firstPatch, index;
  };
  // The index is (number + firstPatch - 2) modulo the sequence length. With ten patches, number 3
  // and first patch 5 give index 6, and number 8 gives 11, which wraps to 1. A negative result
  // must wrap as well: 1 and 0 give -1, hence 9.
  const Case cases[] = {{1, 1, 0}, {10, 1, 9}, {12, 1, 1}, {11, 1, 0}, {3, 5, 6}, {8, 5, 1}, {31, 1, 0},
                        {1, 0, 9}};  // one before the first patch is the last of the previous repeat
  for (const auto& c : cases) {
    EXPECT_EQ(TColorbarDoc::ReturnPatchNumber(bar, c.number, c.firstPatch).separation[0], c.index)
        << c.number << "/" << c.firstPatch;
  }
  // A bar without patches has nothing to repeat, so the call raises an error.
  EXPECT_THROW(TColorbarDoc::ReturnPatchNumber(TColorbarDoc{}, 1, 1), EGeneralError);
}

TEST(ColorbarDoc, ReturnTVIPosition) {
  // The position is the tint of the inked entry, wherever it stands in the list. With no inked
  // entry, or no entries, it is 0.
  EXPECT_EQ(TColorbarDoc::ReturnTVIPosition(Patch("TVI", {0, 0, 40, 0})), 40);
  EXPECT_EQ(TColorbarDoc::ReturnTVIPosition(Patch("TVI", {0, 0, 0, 0})), 0);
  EXPECT_EQ(TColorbarDoc::ReturnTVIPosition(Patch("TVI", {})), 0);
}

TEST(ColorbarDoc, SetDefaultGraysKeepsFilledZones) {
  TColorbarDoc bar;
  // Zones are filled one by one: an aim set beforehand is kept while the empty zones around it get
  // their defaults.
  bar.grays.Half = {52, 41, 41};
  bar.SetDefaultGrays();
  EXPECT_EQ(bar.grays.HighLight, (TGrayArray{5, 4, 4}));
  EXPECT_EQ(bar.grays.Quarter, (TGrayArray{25, 19, 19}));
  EXPECT_EQ(bar.grays.Half, (TGrayArray{52, 41, 41}));
  EXPECT_EQ(bar.grays.TriQuarter, (TGrayArray{75, 66, 66}));
  EXPECT_EQ(bar.grays.Shadow, (TGrayArray{0, 0, 0}));
  EXPECT_EQ(bar.grays.Solid, (TGrayArray{100, 100, 100}));
}

TEST(ColorbarDoc, SetTVIPositionsInSequenceAndReverse) {
  TColorbarDoc bar;
  bar.raster = {10, 25, 50, 75, 10};
  // Each tone value patch is named after its tint, whichever ink carries it: 50 in cyan becomes
  // "Half". The preset "old" shows which definitions were left alone.
  bar.sequence = {Patch("TVI", {0, 50, 0, 0}, "old"), Patch("TVI", {10, 0, 0, 0}, "old"),
                  Patch("TVI", {0, 0, 33, 0}, "old"), Patch("Solid", {0, 0, 50, 0}, "Magenta")};
  bar.SetTVIPositionsInSequence();
  EXPECT_EQ(bar.sequence[0].definition, "Half");
  EXPECT_EQ(bar.sequence[1].definition, "Shadow");  // HighLight and Shadow equal: the later
  EXPECT_EQ(bar.sequence[2].definition, "old");     // no zone of that tint
  EXPECT_EQ(bar.sequence[3].definition, "Magenta"); // not a tone value patch
  bar.ReversePatches();
  EXPECT_EQ(bar.sequence.front().definition, "Magenta");
  EXPECT_EQ(bar.sequence.back().definition, "Half");
}

}  // namespace
}  // namespace vel
