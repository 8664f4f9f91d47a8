// The job design document's shows and lists on the development database
// server over a small job: a perfecting press (two front, two back units,
// a spot on unit 3), its status, target set, colour bars, the spot's ink
// target and one measured sheet. The XML answers are parsed with pugixml.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

#include "common/Str.h"
#include "documents/ColorbarDoc.h"
#include "documents/DesignDoc.h"
#include "documents/DesignInstall.h"
#include "documents/JobStatusDoc.h"
#include "documents/MeasurementProcessed.h"
#include "documents/PressDoc.h"
#include "tests/couch/CouchFixture.h"

namespace vel {
namespace {

using Params = std::initializer_list<std::pair<const char*, std::string>>;

// The strength is what tells the two unit lists of Press() apart; the alias stays empty unless a
// test needs a display name that differs from the colour.
TPressUnit Unit(const char* color, int strength, const char* alias = "") {
  TPressUnit u;
  u.color_name = color;
  u.alias = alias;
  u.regulation_strength = strength;
  return u;
}

TJson Press() {
  TPressDoc press;
  press._id = "press";
  press.name = "Speedmaster";
  press.perfector_position = 2;
  press.ink_keys.count = 3;
  // Both lists name four units but with different strengths, 1 to 4 here and 10, 20, 30, 0 below,
  // so an answer shows which list a script has read.
  press.unit_nonperfecting = {Unit("black", 1), Unit("cyan", 2), Unit("magenta", 3), Unit("yellow", 4)};
  // Index 1 is unit 2, which is why the second_run_units show is expected to answer {"2": 5}.
  press.unit_nonperfecting[1].second_run_unit_number = 5;
  press.unit_perfecting = {Unit("black", 10), Unit("cyan", 20), Unit("Pantone 871", 30, "Gold & Co"),
                           Unit("yellow", 0)};
  // Keyed by the unit number as text, counted from 1, with one flag per ink key. The arrays must
  // stay as long as ink_keys.count, here 3.
  press.inkkeys = {{"1", {1, 1, 0}}, {"2", {1, 0, 1}}, {"3", {0, 0, 1}}, {"4", {1, 1, 1}}};
  return ToJson(press);
}

TJson Status() {
  TJobStatusDoc status;
  status._id = "status";
  // The name holds characters that XML reserves, so it also exercises how the scripts write text
  // into attributes.
  status.name = "Job <7> & Co";
  // The front alone gets an OK sheet. That puts the two sides into different states, which the
  // status-qdm answer must tell apart.
  status.ok_sheet_number_front = 3;
  return ToJson(status);
}

TJson Colorbar(const char* id, bool custom) {
  TColorbarDoc bar;
  bar._id = id;
  bar.name = "bar";
  bar.length = 520;
  bar.height_mm = 5;
  // Both bars carry the same coordinates and differ in this flag, so a position missing from the
  // back's answer is due to the flag and not to absent numbers.
  bar.custom_position.enabled = custom;
  // 1.25 and 4.75 are exact in binary and lie halfway between two one-decimal values, which makes
  // the rounding in the scan command predictable: 1.3 and 4.8.
  bar.custom_position.x1 = 1.25;
  bar.custom_position.x2 = 2;
  bar.custom_position.y1 = 3;
  bar.custom_position.y2 = 4.75;
  return ToJson(bar);
}

// Number is left unset here; Sheet() assigns it once the order of the patches is final.
TPatchProcessed Patch(int key, int unit, const char* ink, const char* type, double density, TRGB rgb = {}) {
  TPatchProcessed p;
  p.Key = key;
  p.UnitNumber = unit;
  p.InkName = ink;
  p.PatchType = type;
  p.IsValid = true;
  p.Density = density;
  p.RGB = rgb;
  return p;
}

// Sheet 4 of the front: black on unit 1 over keys 1 to 3, cyan on unit 2
// over keys 1 and 3, a tone value patch of cyan on each key, a paper patch;
// patch number 7 is missing.
TJson Sheet() {
  TMeasurementProcessed m;
  m._id = "measurement_4";
  m.Number = 4;
  m.Side = "Front";
  m.Timestamp = "2024-03-01T10:04:00";
  m.WebSpeed = 12;
  m.PressKeys = 3;
  // The order matters to the tests: patch_index counts from 0 in this vector, and where several
  // patches match, the expected answers depend on which comes last.
  std::vector<TPatchProcessed> patches = {
      Patch(1, 1, "black", "Solid", 1.70, {20, 20, 20}), Patch(2, 1, "black", "Solid", 1.80, {21, 21, 21}),
      Patch(3, 1, "black", "Solid", 1.75, {22, 22, 22}), Patch(1, 2, "cyan", "Solid", 1.40, {0, 160, 220}),
      Patch(3, 2, "cyan", "Solid", 1.50, {0, 161, 221}), Patch(2, 0, "paper", "Paper", 0.05)};
  for (int key = 1; key <= 3; ++key) {
    TPatchProcessed tvi = Patch(key, 2, "cyan", "TVI", 0.6, {120, 200, 240});
    tvi.TVIPosition = 50;
    // A different value per key with a plain mean: (13 + 14 + 15) / 3 = 14.
    tvi.TVICalculatedValue = 12.0 + key;  // 13, 14, 15
    patches.push_back(tvi);
  }
  // Index 1 is black on key 2 and index 4 is cyan on key 3. Black on key 3 follows without a
  // target of its own, which the scca_targets check depends on.
  patches[1].SccaTargetLAB = {16, 0, 0};
  patches[4].SccaTargetLAB = {55, -37, -50};
  // Indexes 0 to 5 become numbers 1 to 6 and indexes 6 to 8 become 8 to 10, which leaves the gap
  // at 7. From there on number and index differ by two instead of one.
  for (std::size_t i = 0; i < patches.size(); ++i) patches[i].Number = static_cast<int>(i < 6 ? i + 1 : i + 2);
  m.Patches = std::move(patches);
  return ToJson(m);
}

class JobScriptsOnServer : public test::CouchFixture {
 protected:
  // The base class has to be set up before the client is used. Each test gets its own database, so
  // the update tests cannot disturb the documents that the others read.
  void SetUp() override {
    CouchFixture::SetUp();
    db = NewDatabase();
    ASSERT_TRUE(InstallDesignDocument(*client, db, TDesignDoc::CreateJobDesign()));
    // The ink target of unit 3 has a spectrum, that of unit 1 has none, and units 2 and 4 have no
    // ink target. The scan commands must cope with these three situations.
    std::vector<TJson> docs = {
        Press(), Status(),
        {{"_id", "targetset"}, {"type", "targetset"}, {"name", "Coated"}, {"curve_name", "A & B"}},
        Colorbar("colorbar_front", true), Colorbar("colorbar_back", false),
        {{"_id", "inktarget_3"}, {"type", "inktarget"}, {"unit_number", 3}, {"color", "Pantone 871"},
         {"color_id", "Pantone 871"}, {"spectrum", {{"colorimetric", {0.1, 0.25, 0.5}}}}},
        {{"_id", "inktarget_1"}, {"type", "inktarget"}, {"unit_number", 1}, {"color", "black"}, {"color_id", "black"}},
        Sheet()};
    for (auto& doc : docs) client->SaveDocument(db, doc);
  }

  // Parameters go between StartQuery and the request, the order that the posted show in the tone
  // value test keeps too. Without params the query simply stays empty.
  TJson Show(const char* show, const char* docId, Params params = {}) {
    client->StartQuery();
    for (const auto& [name, value] : params) client->AddQueryParam(name, value);
    return client->GetShow(db, "job", show, docId);
  }

  // An XML answer of a show or list, parsed; the test fails on text that is
  // no well-formed XML.
  pugi::xml_node Xml(const std::string& path) {
    // The path is appended as it stands, query string included. Loading replaces the tree held in
    // xml, so nodes from an earlier call must not be used after the next one. A parse error is
    // recorded but does not stop the test; the root returned may then be an empty node, whose
    // names and attributes read as "".
    text = client->GetXml(db + "/_design/job/" + path);
    const pugi::xml_parse_result parsed = xml.load_string(text.c_str());
    EXPECT_TRUE(parsed) << parsed.description() << "\n" << text;
    return xml.document_element();
  }

  // text keeps the last raw answer so that a failing check can print it.
  std::string db, text;
  // Owns the nodes that Xml() returns, which are mere handles into it; as a member it outlives the
  // call.
  pugi::xml_document xml;
};

TEST_F(JobScriptsOnServer, MeasurementShows) {
  const TJson info = Show("measurement_info", "measurement_4");
  EXPECT_FALSE(info.contains("Patches"));
  EXPECT_EQ(info["Identification"], TJson({{"n", 4}, {"ts", "2024-03-01T10:04:00"}, {"s", "Front"}, {"ws", 12}}));
  // Key 2 carries patches too, so the pair gives the two ends of the key range and is not a list
  // of keys.
  EXPECT_EQ(info["VisibleKeys"], TJson({1, 3}));
  EXPECT_EQ(info["_id"], "measurement_4");

  const TJson underKey2 = Show("patches_key", "measurement_4", {{"key_number", "2"}});
  // Key 2 holds black, paper and the cyan tone value patch, one of each.
  ASSERT_EQ(underKey2.size(), 3u) << underKey2.dump();
  for (const auto& p : underKey2) EXPECT_EQ(p["Key"], 2);

  // Unit 2 has two patches on key 3, the solid and the tone value patch; the later one is
  // expected.
  EXPECT_EQ(Show("one_patch", "measurement_4", {{"patch_unit", "2"}, {"patch_key", "3"}})["PatchType"], "TVI");
  // Index 4 is the fifth patch, cyan on key 3. Taken as a patch number, 4 would give the density
  // 1.40 instead.
  EXPECT_EQ(Show("one_patch", "measurement_4", {{"patch_index", "4"}})["Density"], 1.50);
  // Nine patches have the indexes 0 to 8, so 9 lies just past the end and gives an empty object
  // instead of an error.
  EXPECT_EQ(Show("one_patch", "measurement_4", {{"patch_index", "9"}}), TJson::object());

  // Solids alone count: (1.70 + 1.80 + 1.75) / 3 = 1.75 for black and (1.40 + 1.50) / 2 = 1.45 for
  // cyan. The tone value patches at 0.6 would pull cyan down, and paper on unit 0 gets no entry.
  EXPECT_EQ(Show("measurement_avg", "measurement_4"), TJson({{"1", 1.75}, {"2", 1.45}}));

  // Nine patches give ten entries, as the list goes by patch number. The first white is the paper
  // patch, number 6, which has no colour set; the second fills the gap at number 7.
  EXPECT_EQ(Show("measurement_rgb", "measurement_4"),
            TJson({"20,20,20", "21,21,21", "22,22,22", "0,160,220", "0,161,221", "255,255,255", "255,255,255",
                   "120,200,240", "120,200,240", "120,200,240"}));

  const TJson scca = Show("scca_targets", "measurement_4");
  ASSERT_EQ(scca.size(), 2u) << scca.dump();
  EXPECT_EQ(scca[0]["UnitNumber"], "1");
  EXPECT_EQ(scca[0]["SCCATarget"]["L"], 0);  // the last patch of the unit wins
  // The tone value patches of unit 2 come later and have no target, yet 55 is expected: they must
  // not displace the target of the solid.
  EXPECT_EQ(scca[1]["SCCATarget"]["L"], 55);

  const TJson density = Show("measurement_data", "measurement_4", {{"key", "Density"}})["rows"];
  ASSERT_EQ(density.size(), 2u) << density.dump();
  // A row is keyed by sheet number and unit, here sheet 4 and unit 2.
  EXPECT_EQ(density[1]["key"], TJson({4, 2}));
  // The values are placed by ink key, so key 2, where cyan has no solid, holds null. The average
  // skips it: (1.40 + 1.50) / 2 = 1.45.
  EXPECT_EQ(density[1]["value"], TJson({1.40, nullptr, 1.50}));
  EXPECT_EQ(density[1]["avg"], 1.45);

  EXPECT_EQ(Show("second_run_units", "press"), TJson({{"2", 5}}));
}

// Tone value rows: keys switched off in the posted press are left out of the
// figures; a request without body switches none off.
TEST_F(JobScriptsOnServer, DotgainRowsHonourDisabledKeys) {
  const TJson all = Show("measurement_data", "measurement_4", {{"dotgain", "1"}})["rows"];
  ASSERT_EQ(all.size(), 1u) << all.dump();
  // Tone value rows carry the tone value position as a third part of the key, after sheet and
  // unit.
  EXPECT_EQ(all[0]["key"], TJson({4, 2, 50}));
  EXPECT_EQ(all[0]["value"], TJson({13, 14, 15}));
  EXPECT_EQ(all[0]["avg"], 14);
  EXPECT_EQ(all[0]["min"], 13);
  EXPECT_EQ(all[0]["max"], 15);

  client->StartQuery();
  client->AddQueryParam("dotgain", "1");
  // PostShow hands back text, hence the parse. The posted flags {1, 0, 1} switch off key 2 of unit
  // 2.
  const TJson posted = TJson::parse(
      client->PostShow(db, "job", "measurement_data", "measurement_4", TJson{{"press", {{"inkkeys", {{"2", {1, 0, 1}}}}}}}));
  ASSERT_EQ(posted["rows"].size(), 1u) << posted.dump();
  EXPECT_EQ(posted["rows"][0]["avg"], 14);  // (13 + 15) / 2
  EXPECT_EQ(posted["rows"][0]["min"], 13);
  EXPECT_EQ(posted["rows"][0]["max"], 15);
  // The switched-off key keeps its 14 in the list of values; disabling concerns the figures
  // computed from it.
  EXPECT_EQ(posted["rows"][0]["value"], TJson({13, 14, 15}));
}

TEST_F(JobScriptsOnServer, PressConsoleShows) {
  pugi::xml_node root = Xml("_show/keystatus_changed/press");
  EXPECT_STREQ(root.name(), "JMF");
  EXPECT_STREQ(root.attribute("SenderID").value(), "Color Measurement System");
  EXPECT_STREQ(root.attribute("Version").value(), "1.3");
  pugi::xml_node command = root.child("Command").child("zq:command");
  EXPECT_STREQ(command.attribute("QDP").value(), "KeyStatusChanged");
  // The flags of the unit's inkkeys entry, joined by blanks.
  EXPECT_STREQ(command.child("unit1").attribute("KeyStatus").value(), "1 1 0");
  EXPECT_STREQ(command.child("unit4").attribute("KeyStatus").value(), "1 1 1");

  root = Xml("_show/regulation_strength/press");
  // command must be fetched anew, since the second Xml() call has replaced the tree that the old
  // node belonged to.
  command = root.child("Command").child("zq:command");
  EXPECT_STREQ(command.attribute("QDP").value(), "BMode");
  const struct {
    const char *unit, *strength;
  } units[] = {{"unit1", "10"}, {"unit2", "20"}, {"unit3", "30"}, {"unit4", "0"}};  // the perfecting list
  for (const auto& u : units) {
    EXPECT_STREQ(command.child(u.unit).attribute("ColorControl_Adjustment").value(), u.strength) << u.unit;
    EXPECT_STREQ(command.child(u.unit).text().get(), "FALSE") << u.unit;
  }
  // The press has four units, so the command must end with unit4.
  EXPECT_FALSE(command.child("unit5"));
}

// The scan commands over the export view's rows, selected by keys as the
// caller selects them.
TEST_F(JobScriptsOnServer, ScanCommandsPerSide) {
  struct Separation {
    std::string name, remission;
  };
  // 31 zeros separated by blanks, the remission expected for an ink without a measured spectrum.
  const std::string zeros = [] {
    std::string s = "0";
    for (int i = 1; i < 31; ++i) s += " 0";
    return s;
  }();
  // The first query leaves out scanmode and prepare and so covers the defaults, M0 and value 1;
  // the second sets both, and prepare=1 turns the value into 0. The back shows the alias of unit 3
  // in upper case without blanks, "Gold & Co" as GOLD&CO, next to the spectrum of its ink target.
  const struct {
    const char* query;
    const char *side, *file, *value, *scanMode;
    bool custom;
    std::vector<Separation> separations;
  } cases[] = {
      {R"(keys=["Back","press","ink"]&include_docs=true)", "Back", "currentb.cbf", "1", "M0", false,
       {{"GOLD&CO", "0.1 0.25 0.5"}, {"Yellow", zeros}}},
      {R"(keys=["Front","press","ink"]&include_docs=true&scanmode=M2&prepare=1)", "Front", "currentf.cbf", "0", "M2",
       true, {{"Black", zeros}, {"Cyan", zeros}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.side);
    const pugi::xml_node root = Xml(std::string("_list/command-scando/export?") + c.query);
    const pugi::xml_node strip = root.child("ColorControlStrip");
    EXPECT_STREQ(strip.attribute("StripType").value(), c.file);
    // The bar length of 520 appears multiplied by 1000.
    EXPECT_STREQ(strip.attribute("Size").value(), "[520000 0]");
    const pugi::xml_node type = root.child("Command").child("zq:measurementtype");
    EXPECT_STREQ(type.attribute("Mode").value(), "ColorBar");
    EXPECT_STREQ(type.attribute("Side").value(), c.side);
    EXPECT_STREQ(type.attribute("ColorbarHeight").value(), "5");
    std::vector<pugi::xml_node> specs;
    for (auto spec : type.child("ColorantOrder").children("SeparationSpec")) specs.push_back(spec);
    // Stops before the loop indexes both lists, and prints the raw answer since the count alone
    // would say little.
    ASSERT_EQ(specs.size(), c.separations.size()) << text;
    for (std::size_t i = 0; i < specs.size(); ++i) {
      EXPECT_EQ(specs[i].attribute("Name").value(), c.separations[i].name);
      EXPECT_EQ(specs[i].attribute("Remission").value(), c.separations[i].remission);
    }
    // pugixml reads an absent attribute as "", so the same comparison covers the back, where no
    // custom position is expected.
    const pugi::xml_node scan = root.child("Command").child("zq:scanrequest");
    EXPECT_STREQ(scan.attribute("Value").value(), c.value);
    EXPECT_STREQ(scan.attribute("ScanMode").value(), c.scanMode);
    // the custom strip position with one decimal (halves away from zero, as
    // the script's number formatting does)
    EXPECT_STREQ(scan.attribute("X1").value(), c.custom ? "1.3" : "");
    EXPECT_STREQ(scan.attribute("Y2").value(), c.custom ? "4.8" : "");
  }

  // The key of the side is enough here; the press and ink rows that the scan command above asks
  // for are not requested.
  const pugi::xml_node spot = Xml(R"(_list/command-scandospot/export?keys=["Front"]&include_docs=true)");
  EXPECT_STREQ(spot.child("ColorControlStrip").attribute("StripType").value(), "currentf.cbf");
  EXPECT_STREQ(spot.child("Command").child("zq:measurementtype").attribute("Mode").value(), "SpotColor");

  // Without a side among the keys no colour bar row reaches the list. The answer is still
  // well-formed XML, so Xml() passes and the error shows in the root element.
  const pugi::xml_node missing = Xml(R"(_list/command-scando/export?keys=["press"]&include_docs=true)");
  EXPECT_STREQ(missing.name(), "Error");
  EXPECT_STREQ(missing.attribute("Message").value(), "No colorbar found");
}

TEST_F(JobScriptsOnServer, StatusAndJobInformationForThePress) {
  pugi::xml_node root = Xml("_list/status-qdm/status?include_docs=true");
  EXPECT_STREQ(root.attribute("SenderID").value(), "QDM");
  const pugi::xml_node command = root.child("Command").child("zq:command");
  // Upper follows the front, which has an OK sheet; Lower follows the back, which has none and is
  // still being made ready.
  EXPECT_STREQ(command.attribute("QDP_Upper").value(), "Print");
  EXPECT_STREQ(command.attribute("TargetDensity_Upper").value(), "OK_Sheet");
  EXPECT_STREQ(command.attribute("QDP_Lower").value(), "MakeReady");
  EXPECT_STREQ(command.attribute("TargetDensity_Lower").value(), "OneTargetPerUnit");

  root = Xml("_list/currentjob/status?include_docs=true");
  EXPECT_STREQ(root.name(), "JobInfo");
  // pugixml decodes entities, so the names are compared with the plain text of the documents.
  EXPECT_STREQ(root.attribute("Name").value(), "Job <7> & Co");
  // Taken from the target set's curve_name, not from its name, which is "Coated".
  EXPECT_STREQ(root.attribute("CurveName").value(), "A & B");
  EXPECT_STREQ(root.attribute("Zones").value(), "3");
  EXPECT_STREQ(root.attribute("Perfecting").value(), "1");
  std::vector<std::string> front, back, profiles;
  // The elements nest under one name at three levels: the outer PrintCondition holds one per side,
  // and that holds one per ink.
  for (auto side : root.child("PrintCondition").children("PrintCondition")) {
    // A side other than "Front" is counted as back, so a wrong side name shows up as a surplus
    // entry there.
    auto& names = std::string(side.attribute("Side").value()) == "Front" ? front : back;
    for (auto ink : side.children("PrintCondition")) names.push_back(ink.attribute("Separation").value());
  }
  EXPECT_EQ(front, (std::vector<std::string>{"Black", "Cyan"}));
  EXPECT_EQ(back, (std::vector<std::string>{"Gold & Co", "Yellow"}));
  // Both attributes are joined into one string so that a single comparison checks zones, colour
  // and the order of units 1 to 4.
  for (auto profile : root.child("InkZoneProfile").children("InkZoneProfile"))
    profiles.push_back(std::string(profile.attribute("ZoneSettingsX").value()) + "|" + profile.attribute("sRGB").value());
  EXPECT_EQ(profiles, (std::vector<std::string>{"1 1 0|0.00 0.00 0.00", "1 0 1|0.00 1.00 1.00", "0 0 1|1 0.5 0.25",
                                                "1 1 1|1.00 1.00 0.00"}));
}

// The job's update handlers as the page calls them.
TEST_F(JobScriptsOnServer, UpdateHandlers) {
  struct Case {
    const char *update, *docId;
    TJson body, answer;
  };
  // The cases run in this order on one database, and the documents read afterwards show their
  // combined effect. unitIndex counts from 0, so 2 is unit 3, while -1 names no unit and must
  // change nothing. The refused save-target calls cover a missing new_target and a document that
  // is no ink target.
  const Case cases[] = {
      {"save-unit-strength", "press", {{"unitIndex", 2}, {"value", 45}, {"xray", true}}, {{"status", "Updated"}}},
      {"save-unit-strength", "press", {{"unitIndex", -1}, {"value", 1}}, {{"status", "No change"}}},
      {"save-target", "inktarget_3", {{"field", "target"}, {"new_target", 1.55}, {"isBM", false}}, {{"success", true}}},
      {"save-target", "inktarget_3", {{"field", "target"}}, {{"error", "Invalid update parameters"}}},
      {"save-target", "press", {{"field", "target"}, {"new_target", 1}}, {{"error", "No available inktarget"}}},
      {"revert-inktarget-lab", "inktarget_3", TJson::object(), {{"status", "No change"}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(client->UpdateDocumentAndReturn(db, "job", c.update, c.docId, c.body), c.answer) << c.update << " " << c.body;

  const TJson press = client->GetDocument(db, "press");
  EXPECT_EQ(press["unit_perfecting"][2]["regulation_strength"], 45);
  EXPECT_EQ(press["unit_perfecting"][2]["xray_mode"], true);
  // The same unit in the other list keeps its 3, so the update went to the perfecting list alone.
  EXPECT_EQ(press["unit_nonperfecting"][2]["regulation_strength"], 3);
  // Compared without regard to the order of members. The target is still 1.55, so the later call
  // without new_target has left it as it was.
  EXPECT_EQ(test::Unordered(client->GetDocument(db, "inktarget_3")["density"]),
            test::Unordered(R"({"target_before_bm": 0, "target": 1.55})"));

  // the OK sheet is created on its first save and replaced on the next
  const TJson first = client->UpdateDocumentAndReturn(db, "job", "save-ok-sheet", "oksheet", TJson{{"a", 1}});
  EXPECT_EQ(first["success"], true);
  client->UpdateDocumentAndReturn(db, "job", "save-ok-sheet", "oksheet", TJson{{"b", 2}});
  const TJson ok = client->GetDocument(db, "oksheet");
  // The second body stands in place of the first and is not merged into it; a merge would have
  // kept "a".
  EXPECT_FALSE(ok.contains("a"));
  EXPECT_EQ(ok["b"], 2);
}

}  // namespace
}  // namespace vel
