// The scoring scripts on the development database server: the job design's
// show "scoring" grades one sheet exactly as the program's score sheet does,
// and the reports design's reduced views add up score sheets of a perfecting
// job as the scoring module reads them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "colour/ScoringCalculator.h"
#include "documents/DesignDoc.h"
#include "documents/DesignInstall.h"
#include "tests/couch/CouchFixture.h"

namespace vel {
namespace {

// Sets up hand-made press sheets with known figures, has them scored by the program's calculator
// and by the scripts on the database server, and expects the same results. Scoring, Inktargets and
// Press make the inputs both sides share, and TSheetBuilder makes measurement documents patch by
// patch. One fixture installs the job and reports designs and is enough for comparing single
// sheets. The derived one also stores six score sheets and deletes the last, so that the reports
// views can be compared with sums formed by hand from the same sheets.
TJson Section(std::initializer_list<int> values) {
  return {{"enabled", true}, {"visible", true}, {"informative", false}, {"values", TJson(values)}};
}

// Points per tier for each section, in falling order and with 0 in the last tier. Half tones weigh
// more than quarter tones in the first tier (3 against 2 for dot gain, 4 against 2 for grey), so
// points taken from the wrong section change the result.
TJson Scoring() {
  return {{"cmyk_deltae", Section({5, 3, 0})},
          {"spot_deltae", Section({5, 3, 0})},
          {"rgb_deltae", Section({3, 1, 0})},
          {"paper_deltae", Section({2, 1, 0})},
          {"sheet_consistency", Section({2, 1, 0})},
          {"quarter_dotgain", Section({2, 1, 0})},
          {"half_dotgain", Section({3, 1, 0})},
          {"triquarter_dotgain", Section({2, 1, 0})},
          {"quarter_gray", Section({2, 1, 0})},
          {"half_gray", Section({4, 2, 0})},
          {"triquarter_gray", Section({2, 1, 0})},
          {"midtone_spread", Section({3, 2, 0})},
          {"midtone_spread_tolerance", {{"target", 0}, {"tolerance", {2, 4, 6}}}},
          {"sheet_consistency_tolerance", {{"target", 0}, {"tolerance", {0.05, 0.1}}}},
          {"color_codes", {68, 58}}};
}

// The half tone has the narrower limits, 2.2 and 4 against 3 and 5. With cyan's target of 12.1 the
// first limit ends at 14.3, a value TieSheets uses; neither number is exact in binary, so both
// sides have to compute the difference alike.
TJson DotgainTargets(double quarter, double half, double triquarter) {
  return {{"targets",
           {{{"point", 25}, {"target", quarter}, {"tolerance", {3, 5}}},
            {{"point", 50}, {"target", half}, {"tolerance", {2.2, 4}}},
            {{"point", 75}, {"target", triquarter}, {"tolerance", {3, 5}}}}}};
}

// Ink targets by unit (1 black, 2 cyan, 3 magenta, 4 yellow, 5 a spot; on a
// perfecting press 5 to 8 repeat them for the back) and by colour id.
TJson Inktargets(bool perfecting) {
  TJson t = TJson::parse(R"({
    "cm": {"color_id": "cm", "deltae": [4, 6], "lab_target": [24, 22, -46]},
    "cy": {"color_id": "cy", "deltae": [4, 6], "lab_target": [50, -65, 27]},
    "my": {"color_id": "my", "deltae": [4, 6], "lab_target": [47, 68, 48]},
    "cmy2": {"color_id": "cmy2", "deltae": [1, 2], "lab_target": [75, 0, -2]},
    "cmy3": {"color_id": "cmy3", "deltae": [1.5, 3], "lab_target": [58, 0, -1]},
    "cmy4": {"color_id": "cmy4", "deltae": [2, 4], "lab_target": [38, 0, 0]},
    "paper": {"color_id": "paper", "deltae": [3, 4], "lab_target": [95, 0, -2]}
  })");
  const std::vector<TJson> units = {
      {{"color_id", "black"}, {"deltae", {0.2, 1}}, {"lab_target", {16, 0, 0}}, {"dotgain", DotgainTargets(14, 17, 13)}},
      {{"color_id", "cyan"}, {"deltae", {1.2, 3}}, {"lab_target", {55, -37, -50}}, {"dotgain", DotgainTargets(12, 12.1, 11)}},
      {{"color_id", "magenta"}, {"deltae", {3, 5}}, {"lab_target", {48, 74, -3}}, {"dotgain", DotgainTargets(12, 14, 11)}},
      {{"color_id", "yellow"}, {"deltae", {5, 6}}, {"lab_target", {89, -5, 93}}, {"dotgain", DotgainTargets(12, 14, 11)}},
      {{"color_id", "Orange"}, {"deltae", {2, 4}}, {"lab_target", {60, 50, 70}}},
  };
  for (std::size_t i = 0; i < units.size(); ++i) t[std::to_string(i + 1)] = units[i];
  // Has to follow the loop above, which left the spot ink under 5. Here 5, 6 and 7 become black,
  // cyan and magenta again and 8 the spot ink, so the back has no yellow.
  if (perfecting)
    for (std::size_t i = 0; i < 4; ++i) t[std::to_string(i + 5)] = i == 3 ? units[4] : units[i];
  return t;
}

TJson Press(bool perfecting) {
  TJson units = TJson::array();
  for (const char* ink : {"black", "cyan", "magenta", "yellow", "Orange"}) units.push_back({{"color_name", ink}});
  TJson press = {{"_id", "press"}, {"perfector_position", 0}, {"unit_nonperfecting", units},
                 {"unit_perfecting", TJson::array()}, {"inkkeys", TJson::object()}};
  // The first four of the eight units print the front and the last four the back. The inks have to
  // stand in the same order as the numbered targets of Inktargets(true).
  if (perfecting) {
    press["perfector_position"] = 4;
    TJson both = TJson::array();
    for (const char* ink : {"black", "cyan", "magenta", "yellow", "black", "cyan", "magenta", "Orange"})
      both.push_back({{"color_name", ink}});
    press["unit_perfecting"] = both;
  }
  for (int unit = 1; unit <= (perfecting ? 8 : 5); ++unit) press["inkkeys"][std::to_string(unit)] = {1, 1, 1, 1};
  // Has to come after the loop, which opens all four keys of every unit. On a perfecting press
  // this closes a key of the front magenta only; unit 7 stays open.
  press["inkkeys"]["3"] = {1, 1, 1, 0};  // magenta key 4 closed
  return press;
}

TJson Lab(double L, double a, double b) { return {{"L", L}, {"a", a}, {"b", b}}; }

struct TSheetBuilder {
  TJson doc;
  TSheetBuilder(int number, const char* side) {
    doc = {{"_id", "measurement_" + std::to_string(number)},
           {"type", "processed-measurement"},
           {"Number", number},
           {"Side", side},
           {"User", "operator"},
           {"Timestamp", "2024-03-01T10:00:0" + std::to_string(number % 10)},
           {"SheetCounter", 100 + number},
           {"IsDeleted", false},
           {"Patches", TJson::array()}};
  }
  // Appends a patch with every member present and set to a neutral value, numbered from 1. The
  // reference leads into the patch array and can become invalid with the next Add, so callers fill
  // in the patch before adding another.
  TJson& Add(const char* type, const char* ink, int unit, int key) {
    TJson p = {{"Number", doc["Patches"].size() + 1}, {"Key", key}, {"UnitNumber", unit}, {"InkName", ink},
               {"PatchType", type}, {"IsValid", true}, {"Density", 0}, {"TargetDensity", 0}, {"DeltaE", 0},
               {"LAB", Lab(0, 0, 0)}, {"TargetLAB", Lab(0, 0, 0)}, {"TVIZone", ""}, {"TVIPosition", 0},
               {"TVICalculatedValue", 0}, {"GrayCode", ""}};
    doc["Patches"].push_back(p);
    return doc["Patches"].back();
  }
  TSheetBuilder& Solid(const char* ink, int unit, int key, double deltaE, double density, TJson lab,
                       const char* type = "Solid") {
    TJson& p = Add(type, ink, unit, key);
    p["DeltaE"] = deltaE;
    p["Density"] = density;
    p["TargetDensity"] = 1.45;
    p["LAB"] = std::move(lab);
    return *this;
  }
  TSheetBuilder& Tint(const char* ink, int unit, int key, int position, double value) {
    static const std::map<int, const char*> zones = {{25, "Quarter"}, {50, "Half"}, {75, "TriQuarter"}};
    TJson& p = Add("TVI", ink, unit, key);
    p["TVIPosition"] = position;
    // Only 25, 50 and 75 have a zone; at() throws for any other position.
    p["TVIZone"] = zones.at(position);
    p["TVICalculatedValue"] = value;
    return *this;
  }
  TSheetBuilder& Gray(const char* grey, const char* code, int key, double deltaE, TJson lab) {
    TJson& p = Add("Gray", grey, 0, key);
    p["GrayCode"] = code;
    p["DeltaE"] = deltaE;
    p["LAB"] = std::move(lab);
    return *this;
  }
};

// Sheets whose figures sit on rounding ties and tier bounds: mean deltaE 1.25
// (shown 1.2) against 1.2; magenta 3.0 against 3; 0.1 + 0.2; CIELAB means on
// ties at two decimals; a tone value of 14.3 against 12.1 +- 2.2; 15 against
// 12 +- 3; magenta's closed key 4; overprint 4.0 against 4; paper 3.0 against 3.
std::vector<TJson> TieSheets() {
  std::vector<TJson> sheets;
  for (int n = 1; n <= 3; ++n) {
    TSheetBuilder s(n, n == 3 ? "Back" : "Front");
    // Only sheet 2 is shifted by 0.1. Sheets 1 and 3 carry the same figures, one on the front and
    // one on the back.
    const double d = n == 2 ? 0.1 : 0;
    // Cyan's deltaE averages (1.2 + 1.3) / 2 = 1.25 on sheets 1 and 3, so the tier depends on
    // whether the mean is rounded before it is compared with 1.2. On sheet 2 it averages 1.3.
    s.Solid("cyan", 2, 1, 1.2 + d, 1.4, Lab(50.25, -37.35, -50.05)).Solid("cyan", 2, 2, 1.3, 1.5, Lab(50.25, -37.25, -50.15));
    // The three open keys average (2.0 + 3.0 + 4.0) / 3 = 3.0 on sheets 1 and 3, right on the
    // limit. If the 9.9 of closed key 4 were counted, the mean would be 4.725 and lie in the next
    // tier.
    s.Solid("magenta", 3, 1, 2.0, 1.3, Lab(48, 74.05, -3)).Solid("magenta", 3, 2, 3.0, 1.35, Lab(48.1, 74.1, -3.05));
    s.Solid("magenta", 3, 3, 4.0 - d, 1.32, Lab(48.2, 74, -3)).Solid("magenta", 3, 4, 9.9, 1.1, Lab(40, 60, 0));
    s.Solid("black", 1, 1, 0.1, 1.7, Lab(16, 0.15, 0.05)).Solid("black", 1, 2, 0.2, 1.8, Lab(16.1, 0.25, -0.05));
    // The CIELAB means fall halfway between hundredths: (89 + 88.95) / 2 = 88.975 and (-5 - 5.05)
    // / 2 = -5.025.
    s.Solid("yellow", 4, 1, 5.05, 1.0, Lab(89, -5, 93)).Solid("yellow", 4, 3, 5.15 + d, 1.05, Lab(88.95, -5.05, 92.95));
    s.Solid("Orange", 5, 2, 2.05, 1.2, Lab(60.05, 50, 70), "Spot");
    s.Solid("cm", 0, 1, 4.0, 0.9, Lab(24, 22, -46), "CM").Solid("cy", 0, 2, 6.05, 0.8, Lab(50, -65, 27), "CY");
    // The second cm patch lies on magenta's closed key. Counting it would lower the mean from 4.0,
    // the limit, to 2.5.
    s.Solid("my", 0, 3, 1.0, 0.95, Lab(47, 68, 48), "MY").Solid("cm", 0, 4, 1.0, 0.9, Lab(24, 22, -46), "CM");
    s.Solid("paper", 0, 1, 3.0 - d, 0.05, Lab(95, 0.5, -2.5), "Paper").Solid("paper", 0, 2, 3.0, 0.06, Lab(94.9, 0.55, -2.45), "Paper");
    s.Gray("cmy3", "50", 2, 1.5, Lab(58, 0.5, -1)).Gray("cmy2", "25", 3, 1.05 + d, Lab(75, 0.25, -2.05));
    s.Gray("cmy4", "75", 4, 1.0, Lab(38, 0, 0));  // key 4 of magenta closed
    // Cyan's quarter is 15 on sheets 1 and 3 and 15 - 6 = 9 on sheet 2, the upper and lower edge
    // of 12 +- 3. Black's half of 19.2 is the upper edge of 17 +- 2.2.
    for (const auto& [ink, unit, quarter, half, triquarter] :
         std::vector<std::tuple<const char*, int, double, double, double>>{
             {"cyan", 2, 15 - 6 * d * 10, 14.3, 11}, {"magenta", 3, 12, 16.5, 14.05}, {"yellow", 4, 9, 14 + d, 8.05},
             {"black", 1, 12.5, 19.2, 13}}) {
      s.Tint(ink, unit, 1, 25, quarter).Tint(ink, unit, 1, 50, half).Tint(ink, unit, 1, 75, triquarter);
    }
    s.Tint("magenta", 3, 2, 50, 17.0);
    sheets.push_back(s.doc);
  }
  return sheets;
}

class ScoringScriptsOnServer : public test::CouchFixture {
 protected:
  void SetUp() override {
    CouchFixture::SetUp();
    db = NewDatabase();
    ASSERT_TRUE(InstallDesignDocument(*client, db, TDesignDoc::CreateJobDesign()));
    ASSERT_TRUE(InstallDesignDocument(*client, db, TDesignDoc::CreateReportDesign()));
  }

  // The show gets the sheet by its id, so the sheet has to be saved before. The category goes into
  // the query, and press, targets and points go in with params, as a CouchDB show can't fetch
  // other documents.
  TJson Show(const std::string& id, const std::string& category, const TJson& params) {
    client->StartQuery();
    client->AddQueryParam("score", category);
    return TJson::parse(client->PostShow(db, "job", "scoring", id, params));
  }

  // CouchDB expects JSON in key parameters, so a text key has to be passed with its own quotes, as
  // Side does.
  TJson View(const std::string& view, std::initializer_list<std::pair<const char*, std::string>> params) {
    client->StartQuery();
    for (const auto& [name, value] : params) client->AddQueryParam(name, value);
    return client->GetView(db, "reports", view);
  }

  std::string db;
};

// Compares the members both give, exactly.
void ExpectSame(const TJson& js, const TJson& cpp, std::initializer_list<const char*> members, const std::string& where) {
  // value() throws on anything that isn't an object, so these checks come first. A member missing
  // on both sides counts as equal; one missing on only one side is compared as null.
  ASSERT_TRUE(js.is_object()) << where << ": " << js.dump();
  ASSERT_TRUE(cpp.is_object()) << where << ": " << cpp.dump();
  for (const char* m : members) EXPECT_EQ(js.value(m, TJson()), cpp.value(m, TJson())) << where << " " << m;
}

constexpr std::initializer_list<const char*> kScore = {"score", "score_color", "scoreTotal", "scoreReached"};

// Picks the members named by a unit number and leaves out totals: 3 is taken, cmyk isn't. The
// check for an empty name is needed because the search finds no wrong character in it either.
std::vector<std::string> NumericMembers(const TJson& section) {
  std::vector<std::string> out;
  for (const auto& [name, value] : section.items())
    if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos) out.push_back(name);
  return out;
}

TEST_F(ScoringScriptsOnServer, ShowScoringGradesOneSheetAsTheScoreSheet) {
  const TJson press = Press(false), inktargets = Inktargets(false), scoring = Scoring();
  const TJson colorbar = TJson::parse(R"({"raster": {"Quarter": 25, "Half": 50, "TriQuarter": 75},
    "grays": {"Quarter": [25, 19, 19], "Half": [50, 40, 40], "TriQuarter": [75, 64, 64]}})");
  const TJson params = {{"scoring", scoring}, {"press", press},
                        {"status", {{"ok_sheet_number_front", 0}, {"ok_sheet_number_back", 0},
                                    {"production_number_front", 0}, {"production_number_back", 0}}},
                        {"inktargets", inktargets}, {"colorbar_front", colorbar}, {"colorbar_back", colorbar}};
  TScoringCalculator calculator;
  for (TJson sheet : TieSheets()) {
    client->SaveDocument(db, sheet);
    const std::string id = sheet["_id"];
    const TJson cpp = calculator.GenerateScoreSheet(press, inktargets, scoring, sheet, false);

    // Links the show's category to the score sheet's section and to the name of the total within
    // it. The total isn't a unit and is compared apart. Greys are compared without ink and
    // density.
    const struct {
      const char *category, *section, *total;
      std::initializer_list<const char*> members;
    } deltaE[] = {
        {"cmyk_deltae", "solids", "cmyk", {"ink", "deltaE", "density", "LAB", "tolerance"}},
        {"spot_deltae", "spots", "spot", {"ink", "deltaE", "density", "LAB", "tolerance"}},
        {"rgb_deltae", "overprints", "spot", {"ink", "deltaE", "density", "LAB", "tolerance"}},
        {"gray", "grays", "spot", {"deltaE", "LAB", "tolerance"}},
    };
    for (const auto& c : deltaE) {
      const std::string where = id + " " + c.category;
      const TJson js = Show(id, c.category, params);
      const TJson& section = cpp[c.section];
      std::vector<std::string> units;
      for (const auto& [name, entry] : section.items())
        if (name != c.total) units.push_back(name);
      ASSERT_FALSE(units.empty()) << where;
      for (const std::string& unit : units) {
        ExpectSame(js[unit], section[unit], c.members, where + " " + unit);
        ExpectSame(js[unit], section[unit], kScore, where + " " + unit);
      }
      ExpectSame(js[c.total], section[c.total], kScore, where + " total");
      // The size check finds units that the show gives and the score sheet doesn't, which the loop
      // above can't see.
      EXPECT_EQ(js.size(), units.size() + 3) << where << ": " << js.dump();  // + cmyk, spot, measurements
    }

    const TJson paper = Show(id, "paper_deltae", params);
    ExpectSame(paper["paper"], cpp["paper"]["paper"], {"ink", "deltaE", "density", "LAB", "tolerance"}, id + " paper");
    ExpectSame(paper["paper"], cpp["paper"]["paper"], kScore, id + " paper");

    const TJson consistency = Show(id, "sheet_consistency", params);
    for (const std::string& unit : NumericMembers(cpp["sheetConsistency"])) {
      ExpectSame(consistency[unit], cpp["sheetConsistency"][unit], kScore, id + " consistency " + unit);
      // The score sheet keeps density_rms with the solids, while the show returns it with the
      // consistency score.
      EXPECT_EQ(consistency[unit]["density_rms"], cpp["solids"][unit]["density_rms"]) << id << " " << unit;
    }

    const TJson dotgain = Show(id, "dotgain", params);
    const TJson& tvi = cpp["dotgain"];
    for (const auto& [unit, overall] : tvi["overall"].items()) {
      for (const auto& [point, entry] : tvi[unit].items()) {
        ExpectSame(dotgain[unit][point], entry, {"type", "value"}, id + " dotgain " + unit + "/" + point);
        ExpectSame(dotgain[unit][point], entry, kScore, id + " dotgain " + unit + "/" + point);
      }
      ExpectSame(dotgain[unit]["overall"], overall, kScore, id + " dotgain overall " + unit);
    }
    ExpectSame(dotgain, tvi, {"score", "score_color"}, id + " dotgain");
    for (const auto& [type, total] : tvi["types"].items())
      ExpectSame(dotgain["types"][type], total, {"scoreTotal", "scoreReached"}, id + " dotgain " + type);

    const TJson midtone = Show(id, "midtone_spread", params);
    ExpectSame(midtone["midtoneSpread"], cpp["midtoneSpread"]["midtoneSpread"], kScore, id + " midtone");
  }
}

// Front sheets 1 to 3 and back sheets 4 to 6 of a perfecting press, scored
// by the program and stored; back sheet 6 is deleted afterwards.
class PerfectingJobReport : public ScoringScriptsOnServer {
 protected:
  void SetUp() override {
    ScoringScriptsOnServer::SetUp();
    const TJson press = Press(true), inktargets = Inktargets(true), scoring = Scoring();
    TScoringCalculator calculator;
    for (int n = 1; n <= 6; ++n) {
      const bool back = n > 3;
      const int b = back ? 4 : 0;  // back units 5 to 8
      TSheetBuilder s(n, back ? "Back" : "Front");
      // The figures change with the sheet number, so a sum over the wrong sheets gives a different
      // result: black's deltaE is 0.5 on sheet 1 and 2.5 on sheet 5.
      s.Solid("black", 1 + b, 1, 0.5 * n, 1.7, Lab(16 + n, 0.1 * n, 0));
      s.Solid("cyan", 2 + b, 1, 1.0 + 0.3 * n, 1.4, Lab(55, -37 + n, -50));
      s.Solid("magenta", 3 + b, 2, 2.0 + 0.1 * n, 1.3, Lab(48, 74, -3 + n));
      if (back)
        s.Solid("Orange", 8, 1, 1.5 * n, 1.2, Lab(60, 50, 70), "Spot");
      else
        s.Solid("yellow", 4, 2, 4.0 + n, 1.0, Lab(89, -5, 93));
      s.Tint("cyan", 2 + b, 1, 50, 12.0 + n).Tint("cyan", 2 + b, 1, 25, 10.0 + n);
      s.Tint("magenta", 3 + b, 1, 50, 14.5 - n);
      TJson sheet = calculator.GenerateScoreSheet(press, inktargets, scoring, s.doc, false);
      client->SaveDocument(db, sheet);
      sheets.push_back(sheet);
    }
    // Only the stored document is changed by this; the copy in sheets stays, so SheetsOf has to
    // leave sheet 6 out itself.
    EXPECT_EQ(client->UpdateDocumentAndReturn(db, "job", "delete-measurement", "scoring_6", TJson::object()),
              TJson({{"status", "Updated"}}));
  }

  // The reduced value of one side from a sheet on, as the scoring module asks.
  TJson Side(const std::string& view, const std::string& side, int start) {
    std::string code = std::to_string(start);
    // Pads the number to seven digits, so 2 becomes 0000002 and text order equals number order.
    // The number may have at most seven digits, as the unsigned difference would otherwise wrap
    // round.
    code.insert(0, 7 - code.size(), '0');
    // The end key sorts behind every digit, so the range runs from the start sheet to the last
    // sheet of the side.
    const TJson rows = View(view, {{"startkey", "\"" + side + "_" + code + "\""}, {"endkey", "\"" + side + "_\\uFFFF\""}});
    return rows.empty() ? TJson() : rows[0]["value"];
  }

  // The stored sheets of one side from a sheet on, the deleted one left out.
  std::vector<TJson> SheetsOf(const std::string& side, int start) const {
    std::vector<TJson> out;
    for (const TJson& s : sheets) {
      // The ids begin with scoring_, which is eight characters long, so scoring_4 gives 4.
      const int n = std::stoi(s["_id"].get<std::string>().substr(8));
      if (s["side"] == side && n >= start && n != 6) out.push_back(s);
    }
    return out;
  }

  std::vector<TJson> sheets;
};

TEST_F(PerfectingJobReport, InkAveragesByInkAddEachInkOfBothSides) {
  // Starting at 2 leaves front sheets 2 and 3, so a start key that is ignored would show; the back
  // starts at 0 and gives sheets 4 and 5.
  for (const auto& [side, start] : std::vector<std::pair<std::string, int>>{{"Front", 2}, {"Back", 0}}) {
    std::map<std::string, std::vector<double>> hand;
    for (const TJson& s : SheetsOf(side, start)) {
      for (const auto& [ink, e] : s["inkAverage"].items()) {
        const std::vector<double> v = {e["count"].get<double>(), e["score"].get<double>(), e["deltaE"].get<double>(),
                                       e["density"].get<double>(), e["LAB"]["L"].get<double>(),
                                       e["LAB"]["a"].get<double>(), e["LAB"]["b"].get<double>(),
                                       e["score_consistency"].get<double>()};
        auto& sum = hand[ink];
        // Fills in eight zeros the first time an ink appears and changes nothing after that. The
        // order of the eight figures has to match that of the view's array.
        sum.resize(8, 0);
        for (std::size_t i = 0; i < 8; ++i) sum[i] += v[i];
      }
    }
    const TJson reduced = Side("inkAveragesByInk", side, start);
    ASSERT_EQ(reduced.size(), hand.size()) << side << ": " << reduced.dump();
    for (const auto& [ink, sum] : hand) {
      ASSERT_TRUE(reduced.contains(ink)) << side << " " << ink;
      for (std::size_t i = 0; i < 8; ++i)
        EXPECT_NEAR(reduced[ink][i].get<double>(), sum[i], 1e-9) << side << " " << ink << " " << i;
    }
  }
  // Both sides carry black, cyan and magenta; yellow only the front, the spot only the back.
  EXPECT_EQ(Side("inkAveragesByInk", "Front", 0)["cyan"][0], 3);
  // The first figure is the number of sheets: 4 and 5 count, the deleted 6 doesn't.
  EXPECT_EQ(Side("inkAveragesByInk", "Back", 0)["cyan"][0], 2);
  EXPECT_FALSE(Side("inkAveragesByInk", "Back", 0).contains("yellow"));
}

TEST_F(PerfectingJobReport, DotgainAndResultsAddUpPerSide) {
  for (const auto& [side, start] : std::vector<std::pair<std::string, int>>{{"Front", 2}, {"Back", 4}}) {
    const std::vector<TJson> picked = SheetsOf(side, start);
    std::map<std::string, std::map<std::string, std::vector<double>>> hand;  // ink -> tint -> value, score, count
    for (const TJson& s : picked) {
      for (const auto& [ink, named] : s["dotgain"]["named"].items()) {
        for (const auto& [tint, value] : named["chart"].items()) {
          auto& sum = hand[ink][tint];
          sum.resize(3, 0);
          sum[0] += value.get<double>();
          // The score belongs to the ink as a whole and is added to the sum of each of its tints,
          // so an ink with two tints adds it twice.
          sum[1] += named["score"].get<double>();
          sum[2] += 1;
        }
      }
    }
    const TJson dotgain = Side("dotgainResult", side, start);
    ASSERT_EQ(dotgain.size(), hand.size()) << side << ": " << dotgain.dump();
    for (const auto& [ink, tints] : hand) {
      for (const auto& [tint, sum] : tints) {
        const TJson& got = dotgain[ink][tint];
        EXPECT_NEAR(got["value"].get<double>(), sum[0], 1e-9) << side << " " << ink << " " << tint;
        EXPECT_NEAR(got["score"].get<double>(), sum[1], 1e-9) << side << " " << ink << " " << tint;
        EXPECT_EQ(got["count"].get<double>(), sum[2]) << side << " " << ink << " " << tint;
      }
    }

    const TJson result = Side("result", side, start);
    // The result is a plain array, so positions matter: 0 is the number of sheets, 1 the total, 2
    // the score of the process solids and 11 the g7 score.
    ASSERT_EQ(result.size(), 18u) << result.dump();
    double total = 0, solids = 0, g7 = 0;
    for (const TJson& s : picked) {
      total += s["total"].get<double>();
      solids += s["solids"]["cmyk"]["score"].get<double>();
      g7 += s["g7"]["g7"]["overall"]["score"].get<double>();
    }
    EXPECT_EQ(result[0], picked.size()) << side;
    EXPECT_EQ(result[1].get<double>(), total) << side;
    EXPECT_EQ(result[2].get<double>(), solids) << side;
    EXPECT_EQ(result[11].get<double>(), g7) << side;

    const TJson values = Side("g7Values", side, start);
    EXPECT_EQ(values["count"], picked.size()) << side;
  }
  // the deleted back sheet 6 is left out of every view
  EXPECT_EQ(Side("result", "Back", 0)[0], 2);
  // Uses the same key form as Side, the side and seven digits, to ask for the deleted sheet alone.
  EXPECT_TRUE(View("inkNames", {{"key", "\"Back_0000006\""}}).empty());
}

}  // namespace
}  // namespace vel
