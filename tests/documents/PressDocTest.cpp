/*
 * Checks the press record in two ways: its passage from JSON to record and back, and the
 * calculations made on it. The round trip shows which empty or zero members are replaced on
 * reading and which gaps are filled on writing. The other tests build small presses in memory and
 * cover finding an ink's unit, filling back units and regulation strengths, merging key tables and
 * deriving key directions. Unit numbers count from 1, and tables by unit use them as text keys
 * such as "1".
 */
#include <gtest/gtest.h>

#include "documents/JsonWriter.h"
#include "documents/PressDoc.h"
#include "tests/documents/RecordChecks.h"

namespace vel {
namespace {

TPressUnit Unit(const char* ink) {
  TPressUnit unit;
  unit.color_name = ink;
  return unit;
}

TEST(PressDoc, RoundTrip) {
  // Several members are stored empty or zero on purpose, because reading replaces them: the empty
  // type becomes "press", first key 0 becomes 1, the empty offset becomes "0", and x-ray scale 0
  // becomes 0.05. The front key direction is set and must stay, while the empty back direction
  // gets its default.
  const auto json = ordered_json::parse(R"({
    "_id": "press_sm74", "_rev": "5-c1", "type": "", "name": "Speedmaster 74 Ä", "number_of_units": 4,
    "ink_keys": {"count": 23, "width": 32.5, "key_width": 32.5},
    "unit_nonperfecting": [{"color_name": "black", "regulation_strength": 50}, {"color_name": "cyan"}],
    "unit_perfecting": [],
    "colorbar_first_key": 0, "colorbar_first_key_offset": "", "xray_scale": 0,
    "inkkeys": {"1": [1, 1, 0]}, "key_groups": [[1, 2], [3]],
    "console_inkkey_direction_front": "highest_key_to_lowest", "console_inkkey_direction_back": "",
    "kba_size_y": 12, "obsolete_flag": true
  })");
  const TPressDoc press = FromJson<TPressDoc>(json);
  EXPECT_EQ(press._type, "press");
  EXPECT_EQ(press.colorbar_first_key, 1);
  EXPECT_EQ(press.colorbar_first_key_offset, "0");
  EXPECT_DOUBLE_EQ(press.xray_scale, 0.05);
  EXPECT_EQ(press.console_inkkey_direction_front, "highest_key_to_lowest");
  EXPECT_EQ(press.console_inkkey_direction_back, "lowest_key_to_highest");
  EXPECT_EQ(press.machine_type, "");  // missing: empty until written
  EXPECT_EQ(press.ink_keys.count, 23);
  ASSERT_EQ(press.unit_nonperfecting.size(), 2u);
  EXPECT_EQ(press.unit_nonperfecting[0].regulation_strength, 50);
  EXPECT_EQ(press.inkkeys, json["inkkeys"]);

  const ordered_json written = ToJson(press);
  // The count covers declared members that the input lacks, plus the one undeclared
  // `obsolete_flag`. Declaring another written member in the record changes this number.
  test::ExpectMemberOrder(written, {"_id", "_rev", "type", "name", "press_type", "manufacturer"}, "obsolete_flag", 61);
  test::ExpectMemberOrder(written["unit_nonperfecting"][0], {"color_name", "targetset", "alias"},
                          "second_run_unit_number", 10);
  // The input has no machine type and the record still held an empty string after reading, so this
  // default is applied during writing.
  EXPECT_EQ(written["machine_type"], "sheet-fed");
  EXPECT_EQ(written["varnish"], ordered_json::array());
  EXPECT_EQ(written["unit_perfecting"], ordered_json::array());
  EXPECT_TRUE(written["preset"].is_null());
  EXPECT_EQ(written["key_groups"], json["key_groups"]);
  EXPECT_EQ(written["obsolete_flag"], true);  // not declared: kept after the record's own members
  EXPECT_NE(WriteJson(written).find(R"("name":"Speedmaster 74 \u00c4")"), std::string::npos);
  // Uses the written form rather than the input, because the first pass adds defaults and missing
  // members; from then on nothing may change.
  test::ExpectStableRoundTrip<TPressDoc>(written);
}

// With perfector position 4, units 1 to 4 of the perfecting list are the front and 5 to 8 the
// back, so cyan is unit 2 or 6 depending on the side. With position 0 the nonperfecting list is
// searched and the side has no influence. A result of 0 means that no unit carries the ink.
TEST(PressDoc, DetermineUnitNumber) {
  TPressDoc perfecting;
  perfecting.perfector_position = 4;
  perfecting.unit_perfecting = {Unit("black"), Unit("cyan"), Unit("magenta"), Unit("yellow"),
                                Unit("black"), Unit("cyan"), Unit("magenta"), Unit("yellow")};
  // Shorter and in another order than the perfecting list, so a search in the wrong list gives a
  // different number: yellow would be 1 here instead of 8.
  perfecting.unit_nonperfecting = {Unit("yellow"), Unit("cyan")};
  TPressDoc straight = perfecting;
  straight.perfector_position = 0;
  TPressDoc repeated;
  repeated.unit_nonperfecting = {Unit("cyan"), Unit("black"), Unit("cyan")};

  struct Case {
    const TPressDoc* press;
    const char* ink;
    const char* side;
    int unit;
  };
  const Case cases[] = {
      {&perfecting, "cyan", "Back", 6},     {&perfecting, "cyan", "Front", 2},
      {&perfecting, "yellow", "back", 8},   // any side but "Front" is the back
      {&perfecting, "Cyan", "Front", 0},    // names compare exactly
      {&perfecting, "orange", "Front", 0},  {&straight, "cyan", "Back", 2},
      {&repeated, "cyan", "Front", 3},      // the last carrying unit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.press->DetermineUnitNumber(c.ink, c.side), c.unit) << c.ink << " " << c.side;
  }
}

TEST(PressDoc, FillBackUnitsForWebWalksEachListByItsOwnLength) {
  TPressDoc web;
  web.machine_type = "web";
  web.number_of_units = 8;
  // The "x" entries mark the places that must be overwritten. From the fifth entry on, an entry
  // takes the ink found four places earlier, so entry 5 becomes black and entry 6 cyan.
  for (const char* ink : {"black", "cyan", "magenta", "yellow", "x", "x", "x", "x"}) {
    web.unit_nonperfecting.push_back(Unit(ink));
  }
  // Six entries against eight in the other list: only entries 5 and 6 are replaced, and the list
  // must not grow to `number_of_units`.
  web.unit_perfecting = {Unit("black"), Unit("cyan"), Unit("magenta"), Unit("yellow"), Unit("x"), Unit("x")};

  // Copied before `web` is filled, since the comparison below needs the untouched lists. On a
  // sheet-fed press the call must change nothing, which comparing the whole JSON proves for all
  // written members at once.
  TPressDoc sheetFed = web;
  sheetFed.machine_type = "sheet-fed";
  sheetFed.FillBackUnitsForWeb();
  EXPECT_EQ(ToJson(sheetFed), ToJson([&] {
              TPressDoc copy = web;
              copy.machine_type = "sheet-fed";
              return copy;
            }()));

  web.FillBackUnitsForWeb();
  EXPECT_EQ(web.perfector_position, 4);
  std::vector<std::string> nonPerfecting, perfecting;
  for (const auto& u : web.unit_nonperfecting) nonPerfecting.push_back(u.color_name);
  for (const auto& u : web.unit_perfecting) perfecting.push_back(u.color_name);
  EXPECT_EQ(nonPerfecting, (std::vector<std::string>{"black", "cyan", "magenta", "yellow", "black", "cyan",
                                                     "magenta", "yellow"}));
  EXPECT_EQ(perfecting, (std::vector<std::string>{"black", "cyan", "magenta", "yellow", "black", "cyan"}));
}

// The lists have one and three units and `number_of_units` is not set, so the test passes only if
// each list is walked to its own end.
TEST(PressDoc, FillDefaultRegulationStrengthCoversBothListsWhole) {
  TPressDoc press;
  press.regulation_strength = 70;
  press.unit_nonperfecting = {Unit("black")};
  press.unit_perfecting = {Unit("black"), Unit("cyan"), Unit("magenta")};
  press.FillDefaultRegulationStrength();
  for (const auto& unit : press.unit_nonperfecting) EXPECT_EQ(unit.regulation_strength, 70);
  for (const auto& unit : press.unit_perfecting) EXPECT_EQ(unit.regulation_strength, 70);
}

// Two units with three keys each give tables with the rows "1" and "2" and one entry per key,
// where 1 is on, 0 is off and null means no setting.
class PressKeyTables : public ::testing::Test {
 protected:
  void SetUp() override {
    press.number_of_units = 2;
    press.ink_keys.count = 3;
  }
  static ordered_json J(const char* text) { return ordered_json::parse(text); }
  TPressDoc press;
};

TEST_F(PressKeyTables, NewTables) {
  // The automatic table starts with null and is only returned, whereas the default status starts
  // with 1 and is stored in the press.
  EXPECT_EQ(press.EnsureAutoKeysAreInitialized(), J(R"({"1": [null, null, null], "2": [null, null, null]})"));
  EXPECT_TRUE(press.inkkeys.is_null());  // the record is not changed
  press.FillDefaultKeysStatus();
  EXPECT_EQ(press.inkkeys, J(R"({"1": [1, 1, 1], "2": [1, 1, 1]})"));
}

// A scanned 0 turns a key off only where the press has it on; a scanned 1 turns on only a key that
// the current table has off; a scanned null changes nothing. In the second case row "1" goes from
// [0, 1, 0] with scan [1, 0, null] to [1, 0, 0]. Entries past the key count are dropped, as the
// fourth scanned 0 in the third case shows. In the last case unit 2 has no current row and a
// one-entry scan, so its row gets one entry, not three.
TEST_F(PressKeyTables, MergeAutoKeys) {
  struct Case {
    const char* name;
    const char* current;
    const char* scanned;
    const char* pressKeys;
    const char* expected;
  };
  const Case cases[] = {
      {"unset current: only keys the scan turns off where the press has them on", "null",
       R"({"1": [0, 0, 1], "2": [null, 0]})", R"({"1": [1, 0, 1], "2": [1, 1, 1]})",
       R"({"1": [0, null, null], "2": [null, 0, null]})"},
      {"a key that was off comes back on; one on in the press goes off", R"({"1": [0, 1, 0], "2": [1, 1, 1]})",
       R"({"1": [1, 0, null], "2": [null, null, 0]})", R"({"1": [1, 1, 1], "2": [1, 1, 0]})",
       R"({"1": [1, 0, 0], "2": [1, 1, 1]})"},
      {"key 1 is entry 0 and the last key is entry count - 1", R"({"1": [1, 1, 1], "2": [1, 1, 1]})",
       R"({"1": [0, 1, 0], "2": [1, 1, 1, 0]})", R"({"1": [1, 1, 1], "2": [1, 1, 1, 1]})",
       R"({"1": [0, 1, 0], "2": [1, 1, 1]})"},
      {"short rows of the current table are filled up", R"({"1": [0]})", R"({"1": [1, null, 0], "2": [0]})",
       R"({"1": [1, 1, 1], "2": [1]})", R"({"1": [1, null, 0], "2": [0]})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(press.MergeAutoKeys(J(c.current), J(c.scanned), J(c.pressKeys)), J(c.expected)) << c.name;
  }
}

TEST_F(PressKeyTables, MergeAutoKeysWithMainKeys) {
  const auto current = J(R"({"1": [1, 1, 1], "2": [0, 0, 0], "9": [5]})");
  // Main keys replace the current entries: true becomes the number 1, 7 passes unchanged, and the
  // fourth entry falls away because the press has three keys. Row "9" lies outside the two units
  // and is kept as it was.
  const auto merged = press.MergeAutoKeysWithMainKeys(current, J(R"({"1": [null, 0, 1.0], "2": [true, 7, 0, 4]})"));
  EXPECT_EQ(merged, J(R"({"1": [1, 0, 1], "2": [1, 7, 0], "9": [5]})"));
  EXPECT_EQ(current, J(R"({"1": [1, 1, 1], "2": [0, 0, 0], "9": [5]})"));
}

// Works on press JSON directly, without a record. "highest_key_to_lowest" counts as reversed.
// Perfector position 2 puts units 1 and 2 on the front, giving false, and unit 3 on the back,
// giving true.
TEST(PressDoc, DetermineReversedKeysByUnit) {
  const auto perfecting = ordered_json::parse(R"({
    "perfector_position": 2, "console_inkkey_direction_front": "lowest_key_to_highest",
    "console_inkkey_direction_back": "highest_key_to_lowest",
    "unit_perfecting": [{"color_name": "black"}, {"color_name": "cyan"}, {"color_name": "black"}],
    "unit_nonperfecting": [{"color_name": "black"}]
  })");
  EXPECT_EQ(TPressDoc::DetermineReversedKeysByUnit(perfecting),
            ordered_json::parse(R"({"1": false, "2": false, "3": true, "Front": false, "Back": true})"));

  auto straight = perfecting;
  straight["perfector_position"] = 0;
  straight["console_inkkey_direction_front"] = "highest_key_to_lowest";
  // Position 0 switches to the nonperfecting list, so a single unit remains and follows the front
  // direction. "Back" is still reported, from its own direction.
  EXPECT_EQ(TPressDoc::DetermineReversedKeysByUnit(straight),
            ordered_json::parse(R"({"1": true, "Front": true, "Back": true})"));
}

}  // namespace
}  // namespace vel
