// Colour swatches around a CIELAB value, and the tone value averages of a
// sheet: their folding from the show's rows and the query on a job database.
#include "shell/service/ReportSwatches.h"

#include <gtest/gtest.h>

#include <string>

#include "colour/Colors.h"
#include "common/Str.h"
#include "tests/couch/CouchFixture.h"

namespace vel {
namespace {

std::string Swatch(double L, double a, double b) {
  const TRGB rgb = TColors::XYZToRGB(TColors::LABToXYZ({L, a, b}));
  return std::to_string(rgb.R) + "," + std::to_string(rgb.G) + "," + std::to_string(rgb.B);
}

TEST(LabSpaceRGB, FiveSwatchesAtHalfTheScale) {
  const struct {
    int scale;
    double offset;
  } cases[] = {{10, 5}, {5, 2}, {3, 2}, {1, 0}, {0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    const double s = c.offset;
    EXPECT_EQ(GetLabSpaceRGB(50, 0, 0, c.scale), TJson({Swatch(50, -s, s), Swatch(50, 0, 0), Swatch(50, s, -s),
                                                        Swatch(50, -s, -s), Swatch(50, s, s)}));
  }
  const TJson grey = GetLabSpaceRGB(50, 0, 0, 10);
  EXPECT_EQ(grey[1], "119,119,119");
  EXPECT_NE(grey[0], grey[2]);
}

TEST(DotgainAverages, RowsFoldedPerUnitAndTone) {
  const TJson rows = TJson::parse(R"([
      {"key": [4, 1, 50], "avg": 14.126},
      {"key": [4, 1, 25], "avg": 0.125},
      {"key": [4, 2.0, 50], "avg": 17},
      {"key": [4, 1, 50], "avg": 15.5},
      {"key": [4, "3", "75"], "avg": 9.999}
  ])");
  EXPECT_EQ(DotgainAverages(rows), TJson::parse(R"({
      "1": {"dotgain": {"50": 15.5, "25": 0.12}},
      "2": {"dotgain": {"50": 17}},
      "3": {"dotgain": {"75": 10}}
  })"));
  EXPECT_EQ(DotgainAverages(TJson::array()), TJson::object());
  EXPECT_EQ(DotgainAverages(TJson::parse(R"([{"key": [4, 1, 50], "avg": 14.126}])"))["1"]["dotgain"]["50"], 14.13);
  EXPECT_THROW(DotgainAverages(TJson::parse(R"([{"key": [4], "avg": 1}])")), EGeneralError);
}

// A job database whose sheet show answers tone value rows only when asked
// for them, for the sheet it was asked about.
class DotgainAveragesOnServer : public test::CouchFixture {};

TEST_F(DotgainAveragesOnServer, QueriesTheSheetsToneValueRows) {
  const std::string db = NewDatabase();
  TJson design = {
      {"_id", "_design/job"},
      {"shows",
       {{"measurement_data",
         "function (doc, req) { if (!doc || String(req.query.dotgain) !== '1') return {body: '{\"rows\": []}'};"
         " return {body: JSON.stringify({rows: [{key: [doc.number, 2, 50], avg: doc.avg}]})}; }"}}}};
  client->SaveDocument(db, design);
  TJson sheet = {{"_id", "measurement_7"}, {"number", 7}, {"avg", 12.346}};
  client->SaveDocument(db, sheet);

  EXPECT_EQ(GetDotgainAverages(*client, db, 7), TJson::parse(R"({"2": {"dotgain": {"50": 12.35}}})"));
  EXPECT_ANY_THROW(GetDotgainAverages(*client, "job_missing_db", 7));
}

}  // namespace
}  // namespace vel
