/*
 * Checks how a record is read from JSON and written back, and how it finds a tone zone or a grey
 * code for a tint. The round trip passes parsed text through FromJson, compares chosen fields,
 * then inspects the ToJson output. The lookup tests fill the raster or the grey aims first,
 * because the lookups compare against those values.
 */
#include <gtest/gtest.h>

#include "documents/AutoMatchDoc.h"
#include "documents/JsonWriter.h"
#include "tests/documents/RecordChecks.h"

namespace vel {
namespace {

TEST(AutoMatchDoc, RoundTrip) {
  const auto json = ordered_json::parse(R"({
    "_id": "automatch_hotfolder1", "_rev": "1-a", "type": "automatch", "name": "Hot folder \u00c5",
    "press": "press_sm74", "targetset": "targetset_fogra51", "tvi_curve": "",
    "raster": {"HighLight": 0, "Quarter": 25, "Half": 40, "TriQuarter": 80, "Shadow": 0},
    "grays": {"HighLight": [5, 4, 4]}, "enabled": true
  })");
  // A member that is present but empty takes its default while reading, so tvi_curve "" already
  // reads as "C".
  const TAutoMatchDoc am = FromJson<TAutoMatchDoc>(json);
  EXPECT_EQ(am.tvi_curve, "C");
  EXPECT_EQ(am.tvi_version, "");  // missing: empty until written
  EXPECT_EQ(am.raster.TriQuarter, 80);

  const ordered_json written = ToJson(am);
  test::ExpectMemberOrder(written, {"_id", "_rev", "type", "name", "press", "targetset", "spot_targetset"},
                          "enabled", 14);
  EXPECT_EQ(written["tvi_version"], "ISO 12647-2 : 2004");
  EXPECT_EQ(written["tvi_curve"], "C");
  EXPECT_EQ(written["grays"]["Solid"], ordered_json::array());
  // A member the record does not declare is kept, after its own.
  EXPECT_EQ(written["enabled"], true);
  EXPECT_NE(WriteJson(written).find(R"("Hot folder \u00c5")"), std::string::npos);
  test::ExpectStableRoundTrip<TAutoMatchDoc>(written);
}

TEST(AutoMatchDoc, SetDefaultRasterAndZones) {
  TAutoMatchDoc am;
  am.SetDefaultRaster();
  EXPECT_EQ(ToJson(am.raster), ordered_json::parse(R"({"HighLight":0,"Quarter":25,"Half":40,"TriQuarter":80,"Shadow":0})"));
  // HighLight and Shadow are both 0 here and the later zone wins. 50 finds nothing because the
  // default Half is 40 and the match is exact.
  EXPECT_EQ(am.GetTVIZone(0), "Shadow");
  EXPECT_EQ(am.GetTVIZone(40), "Half");
  EXPECT_EQ(am.GetTVIZone(50), "");

  // A raster that is already filled survives the second call: Half stays 50 instead of returning
  // to 40.
  am.raster = {0, 25, 50, 75, 0};
  am.SetDefaultRaster();
  EXPECT_EQ(am.raster.Half, 50);
  EXPECT_EQ(am.raster.TriQuarter, 75);
}

TEST(AutoMatchDoc, ReturnGrayCode) {
  TAutoMatchDoc am;
  EXPECT_EQ(TAutoMatchDoc::ReturnGrayCode(am, "50"), "");  // no grey aims yet
  am.SetDefaultGrays();
  const std::pair<const char*, const char*> cases[] = {
      {"50", "cmy3"}, {"5", "cmy1"}, {"25", "cmy2"}, {"75", "cmy4"}, {"100", "cmy"},
      {"x", "cmy5"},  // not a number reads 0, the Shadow aim
      {"50.5", "cmy5"}, {" 25 ", "cmy2"}, {"60", ""},
  };
  // Surrounding blanks are ignored, so " 25 " reads 25, but "50.5" is not a whole number and reads
  // 0. 60 is a valid number that equals no aim, hence the empty code.
  for (const auto& [grayPos, code] : cases) EXPECT_EQ(TAutoMatchDoc::ReturnGrayCode(am, grayPos), code) << grayPos;
}

}  // namespace
}  // namespace vel
