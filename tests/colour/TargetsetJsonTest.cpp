// Target sets from target-set files and from processed measurements.
#include <gtest/gtest.h>

#include "tests/colour/TargetsetTestSupport.h"

namespace vel {
namespace {

using test::ErrorOf;
using test::ReadTargetsetFixture;
using test::TImportArgs;

// Checks two ways into a target set: ImportFromJSON for target-set files and ImportFromMeasurement
// for processed measurements. Fixtures supply the good input, and selected members of the
// resulting record and its inks are compared. Short literal texts supply the bad input, where only
// the start of the error message counts. The measurement tests go through TImportArgs, which
// passes the grey patches, tone value curves and grey standard beside the text.
TEST(TargetsetJsonTest, OneObjectKeepsItsIdAndInks) {
  const TTargetsetDoc doc = TTargetsetDoc::ImportFromJSON(ReadTargetsetFixture("json_object.json"));
  EXPECT_EQ(doc._id, "offset-coated-f39");
  EXPECT_EQ(doc._rev, "");
  EXPECT_EQ(doc.backing, "Black");
  EXPECT_EQ(doc.delta_e_formula, "CIE L*a*b*");
  EXPECT_EQ(doc.yule_nielson_factor, 1);
  EXPECT_FALSE(doc.spot_targetset);
  EXPECT_EQ(doc.tvi_formula, "tvi_colorimetric");
  EXPECT_EQ(doc.tints, (std::vector<std::int32_t>{25, 50, 75}));
  EXPECT_EQ(doc.inks["cyan"]["rgb"], TJson::parse("[0, 160, 225]"));  // copied as it is
  EXPECT_FALSE(doc.inks["cyan"].contains("hex"));
  // Shows that the imported calibration reaches the calculation: without it 1.234 would come back
  // unchanged.
  EXPECT_DOUBLE_EQ(doc.ApplyDensityRegression("C", 1.234), 1.38);
}

// In the array form the first element is the target set and each later one an ink target. Here the
// importer adds ids and display colours to the inks, which the single object form leaves as they
// are.
TEST(TargetsetJsonTest, ArrayGivesTheTargetSetAndItsInkTargets) {
  const TTargetsetDoc doc = TTargetsetDoc::ImportFromJSON(ReadTargetsetFixture("json_array.json"));
  EXPECT_EQ(doc._id, "Heatset web");
  EXPECT_EQ(doc.tvi_curve, "ISO 12647-2 : 2013");
  std::vector<std::string> keys;
  for (const auto& [key, value] : doc.inks.items()) keys.push_back(key);
  // This order is not alphabetical, so the JSON type has to keep members in the order of
  // insertion.
  EXPECT_EQ(keys, (std::vector<std::string>{"cyan", "paper", "black"}));

  const TJson& cyan = doc.inks["cyan"];
  // An ink's id is the target set's id, an underscore and the ink's key.
  EXPECT_EQ(cyan["_id"], "Heatset web_cyan");
  EXPECT_EQ(cyan["_rev"], "");
  EXPECT_EQ(cyan["targetset_id"], "Heatset web");
  // No display colour: it is computed from the CIELAB target.
  const TJson& rgb = cyan["rgb"];
  // Stops the test on a wrong size, because the lines below index the array without a check.
  ASSERT_EQ(rgb.size(), 3u);
  // Only the hue is checked: a cyan must come out with more blue than red, whatever the exact
  // conversion gives.
  EXPECT_GT(rgb[2].get<int>(), rgb[0].get<int>());
  // Despite its name, hex holds text of the form rgb(r,g,b), without blanks and with the same
  // three numbers as the rgb member.
  EXPECT_EQ(cyan["hex"], "rgb(" + rgb[0].dump() + "," + rgb[1].dump() + "," + rgb[2].dump() + ")");
  EXPECT_EQ(cyan["hex_text"], "#FFFFFF");

  EXPECT_EQ(doc.inks["paper"]["rgb"], TJson::parse("[250, 248, 245]"));
  EXPECT_EQ(doc.inks["paper"]["_id"], "Heatset web_paper");
  // Two CIELAB values are no target to compute a colour from.
  EXPECT_EQ(doc.inks["black"]["rgb"], TJson::parse("[0, 0, 0]"));
  // The empty hex tells this fallback from a computed black, which would read rgb(0,0,0).
  EXPECT_EQ(doc.inks["black"]["hex"], "");
}

TEST(TargetsetJsonTest, FaultsCarryThePrefix) {
  // Elements are counted from 1 in the messages. A single object needs an _id, while in an array
  // the name alone will do, as the two ink cases show by failing only at element 2. In the control
  // character case the raw string keeps \n as a JSON escape, so the text parses and the name then
  // holds a real line break.
  const struct {
    const char* what;
    std::string text;
    const char* begins;
  } cases[] = {
      {"not JSON", "CGATS.17\n", "Error parsing JSON document: [json.exception.parse_error.101] parse error at line 1"},
      {"truncated", R"({"_id": "a", "inks": {)", "Error parsing JSON document: [json.exception.parse_error.101]"},
      {"a number", "42", "Error parsing JSON document: The file holds no target set"},
      {"empty array", "[]", "Error parsing JSON document: The file holds no target set"},
      {"no id", R"({"name": "x"})", "Error parsing JSON document: The target set name must not be empty"},
      {"design id", R"({"_id": "_design/job"})", "Error parsing JSON document: The target set name must not be empty"},
      {"control character", R"([{"name": "a\nb"}])", "Error parsing JSON document: The target set name must not"},
      {"first element", R"([1, {}])", "Error parsing JSON document: Element 1 is no target set"},
      {"ink element", R"([{"name": "a"}, "cyan"])", "Error parsing JSON document: Element 2 is no ink target"},
      {"ink without id", R"([{"name": "a"}, {"color": "Cyan"}])", "Error parsing JSON document: Element 2 has no color_id"},
  };
  for (const auto& c : cases) {
    const std::string message = ErrorOf([&] { TTargetsetDoc::ImportFromJSON(c.text); });
    // Searching backwards from position 0 can match only at the start, so this is a prefix test
    // and the rest of the message may vary.
    EXPECT_EQ(message.rfind(c.begins, 0), 0u) << c.what << ": " << message;
  }
}

TEST(TargetsetMeasurementTest, InksAreAveragedFromThePatches) {
  const TTargetsetDoc doc = TImportArgs{}.Measurement(ReadTargetsetFixture("measurement_sheet3.json"));
  EXPECT_EQ(doc.errors, TJson::array());
  EXPECT_EQ(doc._id, "");
  std::vector<std::string> keys;
  for (const auto& [key, value] : doc.inks.items()) keys.push_back(key);
  // Every standard ink is present and in the standard order, even one that no patch supplied, such
  // as magenta below.
  EXPECT_EQ(keys, TTargetsetDoc::StandardInkNames());

  const TJson& paper = doc.inks["paper"];
  EXPECT_EQ(paper["lab"]["target"], TJson::parse("[95.2, 1, -4]"));
  EXPECT_EQ(paper["density"]["target"], 0.07);
  EXPECT_EQ(paper["delta_e"]["tolerance"], TJson::parse("[10, 11, 11]"));
  EXPECT_EQ(paper["spectrum"]["start"], 400);
  // Guards the access to index 30, the last of the 31 values.
  ASSERT_EQ(paper["spectrum"]["colorimetric"].size(), 31u);
  EXPECT_EQ(paper["spectrum"]["colorimetric"][0], 0.81);
  EXPECT_EQ(paper["spectrum"]["colorimetric"][30], 0.87);
  // L 95.2 gives Y = (111.2 / 116)^3 = 0.881, and -log10 of that is 0.055, rounded to 0.06.
  EXPECT_EQ(paper["ndpc_100"], 0.06);
  EXPECT_EQ(paper["_id"], "");  // the caller names the target set and its inks

  const TJson& cyan = doc.inks["cyan"];
  EXPECT_EQ(cyan["color"], "Cyan");
  EXPECT_EQ(cyan["lab"]["target"], TJson::parse("[55, -37, -50]"));
  EXPECT_EQ(cyan["density"]["target"], 1.43);
  EXPECT_EQ(cyan["density"]["tolerance"], TJson::parse("[0.05, 0.1]"));
  EXPECT_EQ(cyan["dotgain"]["curve"], "ISO CMY");
  EXPECT_EQ(cyan["spectrum"]["colorimetric"], TJson::array());

  const TJson& black = doc.inks["black"];
  EXPECT_EQ(black["lab_g7"], TJson::parse(R"({"HC": {"L": 78.2, "a": 0.3, "b": -1.1},
      "HR": {"L": 60.05, "a": 0.3, "b": -0.9}, "SC": {"L": 0, "a": 0, "b": 0}})"));
  // SC has L 0, for which a logarithm would have no finite value; its figure is 0.
  EXPECT_EQ(black["ndpc_tones"], TJson::parse(R"({"HC": 0.27, "HR": 0.55, "SC": 0})"));

  EXPECT_EQ(doc.inks["cm"]["color"], "Blue (C+M)");
  EXPECT_EQ(doc.inks["cm"]["color_type"], "Overprint");
  EXPECT_EQ(doc.inks["cmy"]["color"], "C+M+Y");
  EXPECT_EQ(doc.inks["cmy2"]["lab"]["target"], TJson::parse("[76.2, 0.6, -2.2]"));
  EXPECT_EQ(doc.inks["cmy2"]["delta_e"]["tolerance"], TJson::parse("[4, 5, 5]"));
  EXPECT_EQ(doc.inks["cmyk"]["color"], "CMYK");
  EXPECT_EQ(doc.inks["cmyk"]["color_type"], "");
  // A slur patch and a spot colour add nothing.
  EXPECT_EQ(doc.inks["magenta"]["lab"]["target"], TJson::parse("[0, 0, 0]"));
  EXPECT_EQ(doc.inks["magenta"]["hex_text"], "#FFFFFF");
}

TEST(TargetsetMeasurementTest, FaultsCarryThePrefix) {
  // The empty array is valid JSON but still refused, since a measurement has to be an object.
  for (const std::string text : {"{\"Patches\": [", "[]", "CGATS.17"}) {
    const std::string message = ErrorOf([&] { TImportArgs{}.Measurement(text); });
    EXPECT_EQ(message.rfind("Error parsing job template JSON: ", 0), 0u) << text << ": " << message;
  }
}

}  // namespace
}  // namespace vel
