// Target sets from CxF3 documents.
#include <gtest/gtest.h>

#include "tests/colour/TargetsetTestSupport.h"

namespace vel {
namespace {

using test::ErrorOf;
using test::ReadTargetsetFixture;
using test::TImportArgs;

TEST(TargetsetCxfTest, ObjectsAndTolerancing) {
  const TTargetsetDoc doc = TImportArgs{}.Cxf(ReadTargetsetFixture("cxf3_tolerancing.cxf"));
  std::vector<std::string> keys;
  for (const auto& [key, value] : doc.inks.items()) keys.push_back(key);
  // The same fifteen inks as from a full CGATS table, but in the order of this importer.
  EXPECT_EQ(keys, (std::vector<std::string>{"paper", "black", "cyan", "magenta", "yellow", "my", "cy", "cm", "cmy",
                                            "cmy1", "cmy2", "cmy3", "cmy4", "cmy5", "cmyk"}));

  const TJson& paper = doc.inks["paper"];
  EXPECT_EQ(paper["color"], "Paper");
  EXPECT_EQ(paper["color_type"], "Paper");
  EXPECT_EQ(paper["lab"]["target"], TJson::parse("[95, 1, -4]"));
  // Paper, overprints and greys take their tolerance from the document's tolerancing part. Its
  // single number fills all three places, here 1.5 and for "my" below 4.25.
  EXPECT_EQ(paper["delta_e"]["tolerance"], TJson::parse("[1.5, 1.5, 1.5]"));
  EXPECT_EQ(paper["ndpc_100"], 0.06);
  EXPECT_EQ(paper["_id"], "_paper");  // the target set gets its id from the user afterwards

  // The object name " Cyan " matches after trimming; process inks keep the
  // fixed tolerance and get the tone value targets.
  const TJson& cyan = doc.inks["cyan"];
  EXPECT_EQ(cyan["lab"]["target"], TJson::parse("[55, -37, -50]"));
  EXPECT_EQ(cyan["color_type"], "Solid");
  EXPECT_EQ(cyan["channel"], "C");
  EXPECT_EQ(cyan["delta_e"]["tolerance"], TJson::parse("[5, 6, 6]"));
  EXPECT_EQ(cyan["dotgain"]["curve"], "ISO CMY");
  EXPECT_EQ(cyan["dotgain"]["targets"].size(), 2u);

  EXPECT_EQ(doc.inks["my"]["color"], "Red (M+Y)");
  EXPECT_EQ(doc.inks["my"]["delta_e"]["tolerance"], TJson::parse("[4.25, 4.25, 4.25]"));
  EXPECT_EQ(doc.inks["cm"]["lab"]["target"], TJson::parse("[24, 22, -46]"));

  const TJson& cmy2 = doc.inks["cmy2"];
  EXPECT_EQ(cmy2["color"], "Gray 2");
  EXPECT_EQ(cmy2["lab"]["target"], TJson::parse("[76.4, 0.7, -5.3]"));
  // Each grey has its own tolerance, and that one number is written twice into each of the four
  // members.
  for (const char* g7 : {"wdl", "wdl_max", "wdch", "wdch_max"}) {
    EXPECT_EQ(cmy2[g7]["tolerance"], TJson::parse("[1.5, 1.5]")) << g7;
    EXPECT_EQ(doc.inks["cmy4"][g7]["tolerance"], TJson::parse("[2.5, 2.5]")) << g7;
  }
  EXPECT_EQ(cmy2["ndpc_100"], 0.3);
  // Nothing is set for cmy1, so its array stays empty, which differs from a tolerance of zero.
  EXPECT_EQ(doc.inks["cmy1"]["wdl"]["tolerance"], TJson::array());

  const TJson& black = doc.inks["black"];
  EXPECT_EQ(black["lab_g7"], TJson::parse(R"({"HC": {"L": 78.4, "a": 0.21, "b": -1.1},
      "HR": {"L": 60, "a": 0.3, "b": -0.9}, "SC": {"L": 38, "a": 0.4, "b": -0.4}})"));
  // Black gets only the two wdl members; its wdch array stays empty.
  EXPECT_EQ(black["wdl"]["tolerance"], TJson::parse("[1.26, 1.26]"));
  EXPECT_EQ(black["wdl_max"]["tolerance"], TJson::parse("[1.26, 1.26]"));
  EXPECT_EQ(black["wdch"]["tolerance"], TJson::array());
  // The densities follow the G7 aims here.
  EXPECT_EQ(black["ndpc_100"], 1.68);
  // Computed from the L aims above: L = 60 gives Y = ((60 + 16) / 116)^3 = 0.281, and
  // -log10(0.281) is 0.55. L = 38 gives 0.996, rounded to 1.
  EXPECT_EQ(black["ndpc_tones"], TJson::parse(R"({"HC": 0.27, "HR": 0.55, "SC": 1})"));
  EXPECT_TRUE(doc.errors.is_null());
}

TEST(TargetsetCxfTest, WithoutTolerancingTheTolerancesAreZero) {
  TImportArgs args;
  args.grayStandard = "G7";
  const TTargetsetDoc doc = args.Cxf(ReadTargetsetFixture("cxf3_plain.cxf"));
  EXPECT_EQ(doc.gray_setup, "G7");
  for (const char* id : {"paper", "my", "cy", "cm", "cmy", "cmy1", "cmy2", "cmy5", "cmyk"}) {
    EXPECT_EQ(doc.inks[id]["delta_e"]["tolerance"], TJson::parse("[0, 0, 0]")) << id;
  }
  // The process inks do not depend on the document's tolerancing, so they keep the fixed values
  // even when it is absent.
  for (const char* id : {"black", "cyan", "magenta", "yellow"}) {
    EXPECT_EQ(doc.inks[id]["delta_e"]["tolerance"], TJson::parse("[5, 6, 6]")) << id;
  }
  // The greys from cmy2 on have these members, so a tolerance missing from the document is written
  // as zeros and not as an empty array.
  EXPECT_EQ(doc.inks["cmy3"]["wdch"]["tolerance"], TJson::parse("[0, 0]"));
  EXPECT_EQ(doc.inks["black"]["wdl"]["tolerance"], TJson::parse("[0, 0]"));
}

TEST(TargetsetCxfTest, MissingObjectsReadAsZero) {
  const std::string text = R"(<cc:CxF xmlns:cc="x"><cc:Resources><cc:ObjectCollection>
      <cc:Object Name="Cyan"><cc:ColorValues><cc:ColorCIELab><cc:L>55</cc:L><cc:A></cc:A>
      <cc:B>-50,25</cc:B></cc:ColorCIELab></cc:ColorValues></cc:Object>
      </cc:ObjectCollection></cc:Resources></cc:CxF>)";
  const TTargetsetDoc doc = TImportArgs{}.Cxf(text);
  // The empty A element reads as 0, and the comma in "-50,25" is taken as a decimal point.
  EXPECT_EQ(doc.inks["cyan"]["lab"]["target"], TJson::parse("[55, 0, -50.25]"));
  EXPECT_EQ(doc.inks["magenta"]["lab"]["target"], TJson::parse("[0, 0, 0]"));
  // One known object is enough to produce all fifteen inks, the absent ones with zero Lab values.
  // The CGATS import leaves absent inks out and lists them in errors.
  EXPECT_EQ(doc.inks.size(), 15u);
}

TEST(TargetsetCxfTest, FaultsCarryThePrefix) {
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"CxF version 2", ReadTargetsetFixture("cxf2_colors.cxf"),
       "Error parsing job template XML: The file is no CxF3 document"},
      {"truncated", "<cc:CxF xmlns:cc=\"x\">\n<cc:Resources>\n<cc:ObjectCollection>\n",
       "Error parsing job template XML: line 3: Start-end tags mismatch"},
      {"CGATS text", "CGATS.17\nBEGIN_DATA\n", "Error parsing job template XML: No document element found"},
      {"no target-set object", "<cc:CxF><cc:Resources><cc:ObjectCollection><cc:Object Name=\"Orange\"/>"
                               "</cc:ObjectCollection></cc:Resources></cc:CxF>",
       "Error parsing job template XML: The CxF3 document holds none of the target-set objects"},
      {"text for a number",
       "<cc:CxF>\n<cc:Resources><cc:ObjectCollection>\n<cc:Object Name=\"Black\"><cc:ColorValues><cc:ColorCIELab>\n"
       "<cc:L>dark</cc:L></cc:ColorCIELab></cc:ColorValues></cc:Object></cc:ObjectCollection></cc:Resources>"
       "</cc:CxF>",
       "Error parsing job template XML: line 4: Black L is not a number"},
  };
  for (const auto& c : cases) {
    // Each case imports with fresh arguments, so no case can influence the next.
    EXPECT_EQ(ErrorOf([&] { TImportArgs{}.Cxf(c.text); }), c.message) << c.what;
  }
}

}  // namespace
}  // namespace vel
