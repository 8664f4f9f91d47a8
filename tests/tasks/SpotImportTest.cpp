// The spot colour import: colour files of each format turned into the ink
// targets of a spot target set, stored in the spot database.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "colour/Colors.h"
#include "common/Str.h"
#include "tasks/ParallelImportSpots.h"
#include "tests/tasks/TargetsetWorld.h"

namespace vel {
namespace {

using namespace test;

// Holds both the target set and the ink targets imported into it. It is emptied before each test,
// so a test sees just the documents it stored itself.
constexpr const char* kSpots = "velmora-spots";
// Becomes part of the id of each ink target: colour "White" is stored as
// "inktarget_spot-targetset_Brand_White". Tests that look up stored documents spell that id out.
constexpr const char* kTargetsetId = "spot-targetset_Brand";

std::string Fixture(const std::string& name) { return std::string(VEL_SOURCE_DIR) + "/tests/tasks/spots/" + name; }

// Reads in binary mode so that line ends reach the tests unchanged. A file that cannot be opened
// gives an empty string, not a failure here; the tests that edit the text then stop with an
// exception, because replace is called at npos.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TJson CurveDocument(const std::string& file) {
  return TJson::parse(ReadFile(std::string(VEL_SOURCE_DIR) + "/resources/design/curves/" + file));
}

// The document of the colour of that name among the answered documents.
TJson DocOf(const TJson& docs, const std::string& name) {
  for (const TJson& doc : docs) {
    if (doc.value("color", std::string()) == name) return doc;
  }
  // A name that is not found gives a null value and no test failure, so a caller that wants a
  // clear message checks is_object() before it reads fields.
  return TJson();
}

// Keeps the order of the answer, so comparing with a list of names checks the sequence of the
// colours as well as which ones are there.
std::vector<std::string> Names(const TJson& docs) {
  std::vector<std::string> names;
  for (const TJson& doc : docs) names.push_back(doc.value("color", std::string()));
  return names;
}

void ExpectLab(const TJson& doc, double L, double a, double b) {
  // Half a unit of the second decimal: an aim rounded to two decimals still matches the value it
  // was rounded from, while a larger difference fails.
  constexpr double within = 0.005;
  ASSERT_TRUE(doc["lab"]["target"].is_array()) << doc.dump();
  EXPECT_NEAR(doc["lab"]["target"][0].get<double>(), L, within) << doc["color"];
  EXPECT_NEAR(doc["lab"]["target"][1].get<double>(), a, within) << doc["color"];
  EXPECT_NEAR(doc["lab"]["target"][2].get<double>(), b, within) << doc["color"];
}

// CIELAB of a flat spectrum: a and b are near 0, off by the difference
// between the white of the 400..700 nm weights and the published white
// the CIELAB formula takes (about 0.2).
void ExpectNeutral(const TJson& doc, double L) {
  ASSERT_TRUE(doc["lab"]["target"].is_array()) << doc.dump();
  EXPECT_NEAR(doc["lab"]["target"][0].get<double>(), L, 0.02) << doc["color"];
  EXPECT_NEAR(doc["lab"]["target"][1].get<double>(), 0, 0.25) << doc["color"];
  EXPECT_NEAR(doc["lab"]["target"][2].get<double>(), 0, 0.25) << doc["color"];
}

// The range 400..700 nm in 10 nm steps has (700 - 400) / 10 + 1 = 31 values. The comparison is
// exact, which works because 0.5 has an exact binary form, so picking or averaging equal values
// must not change it.
void ExpectFlatHalfSpectrum(const TJson& doc) {
  EXPECT_EQ(doc["spectrum"]["start"], 400);
  EXPECT_EQ(doc["spectrum"]["step"], 10);
  EXPECT_EQ(doc["spectrum"]["colorimetric"], TJson(std::vector<double>(31, 0.5))) << doc["color"];
}

class SpotImportTest : public TargetsetWorld {
 protected:
  void SetUp() override {
    TargetsetWorld::SetUp();
    // Has to come before the target set is put, which lives in this database and would be deleted
    // with it.
    client->DeleteDatabase(kSpots);
    InstallObjectDatabaseDesigns(*client);
    // The curves go into the central database, not the spot database. The tone value test later
    // replaces one of them there to change what the import reads.
    Put(kCentral, CurveDocument("TVI_CURVES_JAPAN_2011.json"));
    Put(kCentral, CurveDocument("TVI_CURVES_2013.json"));
    SetTargetset("");
  }

  // Writes the whole document under the same id, so a test can call it again to switch the
  // standard. With an empty standard the tvi_curve field is left out altogether instead of being
  // stored empty.
  void SetTargetset(const std::string& standard) {
    TJson targetset = {{"_id", kTargetsetId}, {"type", "spot-targetset"}, {"name", "Brand"}};
    if (!standard.empty()) targetset["tvi_curve"] = standard;
    Put(kSpots, targetset);
  }

  // Makes a new task object for every run, so nothing is carried over between two imports of one
  // test except what the databases hold.
  std::vector<TJson> Import(const TTaskParams& params) { return RunTask(std::make_shared<TParallelImportSpots>(), params); }

  // The documents a dry run of the file answers.
  TJson Docs(const std::string& file, TTaskParams extra = {}) {
    // SkipSave keeps the database as it was, so a test can call this repeatedly with different
    // files or options without clearing anything in between.
    extra.insert(extra.end(), {{"TargetsetId", kTargetsetId}, {"FileName", file}, {"Overwrite", false}, {"SkipSave", true}});
    const TJson done = LastMessage(Import(extra));
    // EXPECT and not ASSERT, since gtest's ASSERT macros need a function that returns void. After
    // a failed import the test therefore goes on with the empty array from the next line.
    EXPECT_EQ(done["status"], "done") << done.dump();
    return done.value("docs", TJson::array());
  }

  // Takes the target set out of the result, so an import that stored nothing shows as an empty map
  // and the size is the number of ink targets.
  std::map<std::string, TJson> Stored() {
    std::map<std::string, TJson> docs = Documents(kSpots);
    docs.erase(kTargetsetId);
    return docs;
  }
};

TEST_F(SpotImportTest, CxfObjectsBecomeSpotInkTargets) {
  const TJson docs = Docs(Fixture("prefixed.cxf"));

  // "Default" is the file's own placeholder, not a colour.
  EXPECT_EQ(Names(docs), (std::vector<std::string>{"White", "Grey", "Rhodamine", "Both", "Plain"}));
  const TJson white = DocOf(docs, "White");
  EXPECT_EQ(white["_id"], "inktarget_spot-targetset_Brand_White");
  EXPECT_FALSE(white.contains("_rev"));
  EXPECT_EQ(white["type"], "inktarget");
  EXPECT_EQ(white["targetset_id"], kTargetsetId);
  EXPECT_EQ(white["color_id"], "White");
  EXPECT_EQ(white["color_type"], "Spot");
  EXPECT_EQ(white["channel"], "");
  EXPECT_EQ(white["density"]["tolerance"], TJson({0.05, 0.1}));
  EXPECT_EQ(white["delta_e"]["tolerance"], TJson({3.0, 5.0, 5.0}));
  EXPECT_EQ(white["dotgain"]["targets"], TJson::array());
  EXPECT_EQ(white["spectrum"]["colorimetric"], TJson(std::vector<double>(31, 1.0)));

  // Without CIELAB in the file (or with L 0) the aim is the spectrum's under
  // D50 and 2 degrees: a perfect white is L 100, a flat 50 % L 76.07.
  ExpectNeutral(white, 100);
  // The text colour is black on the white at L 100 and white on the grey at L 76.07, so the change
  // from one to the other lies between these two.
  EXPECT_EQ(white["hex_text"], "#000000");
  const TJson grey = DocOf(docs, "Grey");
  // For a flat reflectance of 0.5 the CIELAB formula gives L = 116 * cbrt(0.5) - 16 = 116 * 0.7937
  // - 16 = 76.07.
  ExpectNeutral(grey, 76.07);
  EXPECT_EQ(grey["hex_text"], "#FFFFFF");
  // Unrounded, the density would be 0.30103 and miss by 0.00103, so the narrow tolerance also
  // checks that the aim is rounded to two decimals.
  EXPECT_NEAR(grey["density"]["target"].get<double>(), 0.30, 1e-9);  // -log10 0.5
  ExpectFlatHalfSpectrum(grey);

  // CIELAB the file gives, rounded to two decimals; the prefixed values win
  // over unprefixed ones.
  ExpectLab(DocOf(docs, "Rhodamine"), 48.12, 74.02, -3.2);
  ExpectLab(DocOf(docs, "Both"), 31, 3, 4);
  ExpectLab(DocOf(docs, "Plain"), 30, 1, 2);

  // The display colour is the spectrum's.
  for (const TJson& doc : docs) {
    // Worked out again from the stored spectrum, also for colours such as "Both" whose CIELAB
    // comes from the file. The display colour of those need not agree with their CIELAB aim.
    const TRGB rgb = TColors::XYZToRGB(TColors::SpectrumToXYZ(doc["spectrum"]["colorimetric"].get<TRemission>(), "D50",
                                                              "2_Degree"));
    EXPECT_EQ(doc["rgb"], TJson({rgb.R, rgb.G, rgb.B})) << doc["color"];
    EXPECT_EQ(doc["hex"], fmt::format("rgb({},{},{})", rgb.R, rgb.G, rgb.B));
  }
}

// The files differ in start, step and layout, but the stored spectrum must not. Copied unchanged,
// a range of 380..700 nm would have 33 values in 10 nm steps and 65 in 5 nm steps instead of the
// 31 expected.
TEST_F(SpotImportTest, SpectraOfEveryFormatStartAt400nmIn10nmSteps) {
  struct Case {
    const char* file;
    const char* colour;
  } cases[] = {
      // CxF3 in the default namespace, the spectrum from 380 nm.
      {"default-namespace.cxf", "From 380"},
      // CxF version 2 from 380 nm, CIELAB L 0 given.
      {"version2.cxf", "Grey 2"},
      // CxF3 in 5 nm steps from 380 nm.
      {"five-nm.cxf", "Five nm"},
      // The ".ink" text.
      {"colours.ink", "Half"},
      // Spectra wrapped over indented lines, in 10 and in 5 nm steps.
      {"wrapped.cxf", "Wrapped"},
      {"wrapped.cxf", "Wrapped five nm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // The ".ink" text takes its viewing conditions from Instrument. D50 and 2 degrees are also
    // what the CxF files are evaluated under, so one expected L of 76.07 serves every case.
    const TJson doc = DocOf(Docs(Fixture(c.file), {{"Instrument", R"({"illuminant": "D50", "observer": "2_Degree"})"}}),
                            c.colour);
    ASSERT_TRUE(doc.is_object());
    ExpectFlatHalfSpectrum(doc);
    ExpectNeutral(doc, 76.07);
  }
}

TEST_F(SpotImportTest, CxfVersion2ReadsNamedColoursAndTheirCielab) {
  const TJson docs = Docs(Fixture("version2.cxf"));
  EXPECT_EQ(Names(docs), (std::vector<std::string>{"Grey 2", "Given"}));  // the nameless one left out
  // A CIELAB value with L above 0 is taken from the file as it stands, unlike that of "Grey 2",
  // whose L 0 counts as not given.
  ExpectLab(DocOf(docs, "Given"), 62.4, 10, -5);
  EXPECT_EQ(DocOf(docs, "Given")["spectrum"]["colorimetric"][0], 0.5);  // 400 nm
}

TEST_F(SpotImportTest, InkTextTakesCielabFromTheInstrumentsConditions) {
  // The filter and both tolerances differ from the defaults on purpose: if the ".ink" import used
  // them, the checks at the end of this test would fail.
  const TTaskParams params = {{"Instrument", R"({"illuminant": "D65", "observer": "10_Degree"})"},
                              {"DensityFilter", "KCMY filter"},
                              {"Density1", 0.2},
                              {"DeltaE1", 1.0}};
  const TJson docs = Docs(Fixture("colours.ink"), params);
  ASSERT_EQ(Names(docs), (std::vector<std::string>{"Orange 021", "Half"}));
  const TJson orange = docs[0];
  // Every listed value is kept; the aims come from 400..700 nm.
  const TRemission listed = orange["spectrum"]["colorimetric"].get<TRemission>();
  // From 400 nm in 10 nm steps, 36 values reach 750 nm. The first 31 end at 700 nm, and just these
  // go into the expected CIELAB below.
  ASSERT_EQ(listed.size(), 36u);
  const TRemission visible(listed.begin(), listed.begin() + 31);
  const TLAB d65 = TColors::XYZToLAB(TColors::SpectrumToXYZ(visible, "D65", "10_Degree"), -2, "D65", "10_Degree");
  const TLAB d50 = TColors::XYZToLAB(TColors::SpectrumToXYZ(visible, "D50", "2_Degree"), -2, "D50", "2_Degree");
  // Guards the next check: if both conditions gave nearly the same a, an import that ignored
  // Instrument would pass too. The gap of 0.5 is a hundred times what ExpectLab allows.
  ASSERT_GT(std::abs(d65.a - d50.a), 0.5);  // the conditions make a difference here
  ExpectLab(orange, d65.L, d65.a, d65.b);
  // The tolerances and the channel are the CxF files' options only.
  EXPECT_EQ(orange["channel"], "");
  EXPECT_EQ(orange["density"]["tolerance"], TJson({0.05, 0.1}));
  EXPECT_EQ(orange["delta_e"]["tolerance"], TJson({3.0, 5.0, 5.0}));
}

TEST_F(SpotImportTest, CxfToleranceAndChannelOptions) {
  const TJson docs = Docs(Fixture("prefixed.cxf"), {{"DensityFilter", "KCMY filter"},
                                                    {"Density1", 0.07},
                                                    {"Density2", 0.12},
                                                    {"DeltaE1", 2.0},
                                                    {"DeltaE3", 4.0}});
  const TJson rhodamine = DocOf(docs, "Rhodamine");
  EXPECT_EQ(rhodamine["channel"], "M");  // green light is absorbed most
  EXPECT_EQ(rhodamine["density"]["tolerance"], TJson({0.07, 0.12}));
  // DeltaE2 was not passed, so the middle value keeps its default of 5.0 while its neighbours are
  // replaced; each option acts on its own position.
  EXPECT_EQ(rhodamine["delta_e"]["tolerance"], TJson({2.0, 5.0, 4.0}));

  // The same file without DensityFilter: the channel stays empty, so it is the option that turns
  // the assignment on.
  EXPECT_EQ(DocOf(Docs(Fixture("prefixed.cxf")), "Rhodamine")["channel"], "");
}

TEST_F(SpotImportTest, ToneValueAimsOfTheTargetsetsStandard) {
  // A linear curve that writes 0 for its 50 % position.
  TJson curves2013 = CurveDocument("TVI_CURVES_2013.json");
  // The "Linear" case below still expects an aim of 50.0 at this position, so a 0 written here
  // must not come through as the aim.
  curves2013["Linear"]["50"] = 0;
  Put(kCentral, curves2013);

  struct Case {
    const char* standard;
    const char* curve;
    bool justPaper;
    std::size_t aims;
  } cases[] = {
      {"Japan Color 2011", "A", false, 19},
      {"Japan Color 2011", "A", true, 0},
      {"ISO 12647-2 : 2013", "Linear", false, 19},
      {"Japan Color 2011", "Z", false, 0},  // no such curve
      {"Custom", "A", false, 0},            // no tone value standard
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {}", c.standard, c.curve, c.justPaper));
    SetTargetset(c.standard);
    const TJson aims =
        DocOf(Docs(Fixture("prefixed.cxf"), {{"TVICurve", c.curve}, {"JustPaper", c.justPaper}}), "Grey")["dotgain"]["targets"];
    // A full set runs from 5 to 95 % in steps of 5, which makes (95 - 5) / 5 + 1 = 19 aims. Index
    // i holds the point 5 + 5 * i, so index 9 is 50 % and index 18 is 95 %.
    ASSERT_EQ(aims.size(), c.aims);
    // An empty list has no element to index in the checks that follow.
    if (c.aims == 0) continue;
    EXPECT_EQ(aims[0], TJson({{"point", 5}, {"target", std::string(c.curve) == "A" ? 2.47 : 5.0}, {"tolerance", {3.0, 5.0}}}));
    EXPECT_EQ(aims[18]["point"], 95);
    EXPECT_EQ(aims[9]["point"], 50);
    EXPECT_EQ(aims[9]["target"], std::string(c.curve) == "A" ? 14.0 : 50.0);
  }
}

TEST_F(SpotImportTest, ExistingInkTargetsAreKeptUnlessOverwritten) {
  const std::string file = Fixture("prefixed.cxf");
  const TTaskParams first = {{"TargetsetId", kTargetsetId}, {"FileName", file}, {"Overwrite", false}};
  ASSERT_EQ(LastMessage(Import(first))["status"], "done");
  const auto stored = Stored();
  ASSERT_EQ(stored.size(), 5u);
  EXPECT_EQ(stored.at("inktarget_spot-targetset_Brand_Grey")["spectrum"]["colorimetric"][0], 0.5);

  // The same colours again with other spectra, and one colour more.
  std::string text = ReadFile(file);
  // The search resumes at the place just changed; since "0.4" does not match "0.5", the loop moves
  // on and ends.
  for (auto at = text.find("0.5"); at != std::string::npos; at = text.find("0.5", at)) text.replace(at, 3, "0.4");
  // The 12 characters are the length of Name="Plain". The second file thus shares four names with
  // the first and brings one new one, while the stored "Plain" is no longer in it.
  text.replace(text.find("Name=\"Plain\""), 12, "Name=\"Extra\"");
  const std::string second = temp.Write("second.cxf", text);

  const TJson kept = LastMessage(Import({{"TargetsetId", kTargetsetId}, {"FileName", second}, {"Overwrite", false}}));
  EXPECT_EQ(kept["status"], "done") << kept.dump();
  EXPECT_EQ(kept["skipped"], TJson({"White", "Grey", "Rhodamine", "Both"}));
  auto now = Stored();
  EXPECT_EQ(now.size(), 6u);
  // Compares the whole document, _rev included, so a kept ink target must not even be rewritten
  // with the same content.
  EXPECT_EQ(now.at("inktarget_spot-targetset_Brand_Grey"), stored.at("inktarget_spot-targetset_Brand_Grey"));
  EXPECT_EQ(now.at("inktarget_spot-targetset_Brand_Extra")["spectrum"]["colorimetric"][0], 0.4);

  const TJson replaced = LastMessage(Import({{"TargetsetId", kTargetsetId}, {"FileName", second}, {"Overwrite", true}}));
  EXPECT_EQ(replaced["status"], "done") << replaced.dump();
  // When nothing was skipped the field is missing, not an empty list.
  EXPECT_FALSE(replaced.contains("skipped"));
  now = Stored();
  EXPECT_EQ(now.size(), 6u);
  EXPECT_EQ(now.at("inktarget_spot-targetset_Brand_Grey")["spectrum"]["colorimetric"][0], 0.4);
  // A new revision together with an unchanged count of 6 shows that the document was replaced
  // under its id and not added beside the old one.
  EXPECT_NE(now.at("inktarget_spot-targetset_Brand_Grey")["_rev"], stored.at("inktarget_spot-targetset_Brand_Grey")["_rev"]);
}

TEST_F(SpotImportTest, SkipSaveAnswersTheDocumentsAndStoresNothing) {
  // Overwrite is true here, yet SkipSave still prevents any storing. InkId plays no part in the
  // colours and comes back as ink_id in the answer.
  const TJson done = LastMessage(Import({{"TargetsetId", kTargetsetId},
                                         {"FileName", Fixture("version2.cxf")},
                                         {"Overwrite", true},
                                         {"SkipSave", true},
                                         {"InkId", "ink-7"}}));
  EXPECT_EQ(done["status"], "done");
  EXPECT_EQ(done["ink_id"], "ink-7");
  EXPECT_EQ(Names(done["docs"]), (std::vector<std::string>{"Grey 2", "Given"}));
  EXPECT_TRUE(Stored().empty());
}

TEST_F(SpotImportTest, TheLaterOfTwoColoursOfOneNameIsStored) {
  std::string text = ReadFile(Fixture("prefixed.cxf"));
  text.replace(text.find("Name=\"Plain\""), 12, "Name=\"Grey\"");
  const TJson docs = Docs(temp.Write("twice.cxf", text));
  // Five colours in the file give four documents. "Grey" stays at the place of the first colour of
  // that name but carries the values of the later one, the former "Plain" with CIELAB 30, 1, 2.
  EXPECT_EQ(Names(docs), (std::vector<std::string>{"White", "Grey", "Rhodamine", "Both"}));
  ExpectLab(DocOf(docs, "Grey"), 30, 1, 2);
}

TEST_F(SpotImportTest, FailuresEndTheImportWithTheirMessageAndStoreNothing) {
  const std::string prefixed = ReadFile(Fixture("prefixed.cxf"));
  std::string noSpectrum = prefixed;
  const auto grey = noSpectrum.find("Name=\"Grey\"");
  // Searching from the position of "Grey" makes sure that its spectrum is cut out and not that of
  // "White", which comes earlier in the file.
  const auto from = noSpectrum.find("<cc:ReflectanceSpectrum", grey);
  // The 25 is the length of the closing tag, so the element is removed to its end and the rest
  // stays well-formed XML.
  noSpectrum.erase(from, noSpectrum.find("</cc:ReflectanceSpectrum>", from) + 25 - from);
  std::string twentyNm = ReadFile(Fixture("five-nm.cxf"));
  twentyNm.replace(twentyNm.find("Increment=\"5\""), 13, "Increment=\"20\"");
  std::string unknown = prefixed;
  // Renames the declaration but not the prefixes in use, so the text still has matching tags and
  // fails as an unknown format, unlike "<cc:CxF" below, which fails as invalid XML.
  unknown.replace(unknown.find("xmlns:cc"), 8, "xmlns:xx");

  struct Case {
    const char* name;
    TTaskParams params;
    const char* error;  // the start of the message
  } cases[] = {
      {"no target set id", {{"FileName", Fixture("prefixed.cxf")}, {"Overwrite", true}}, "parameters-invalid"},
      {"no file name", {{"TargetsetId", kTargetsetId}, {"Overwrite", true}}, "parameters-invalid"},
      {"no overwrite",
       {{"TargetsetId", kTargetsetId}, {"FileName", Fixture("prefixed.cxf")}},
       "TOmniValue cannot be converted to boolean"},
      {"overwrite not a Boolean",
       {{"TargetsetId", kTargetsetId}, {"FileName", Fixture("prefixed.cxf")}, {"Overwrite", "maybe"}},
       "TOmniValue cannot be converted to boolean"},
      {"unknown namespace",
       {{"TargetsetId", kTargetsetId}, {"FileName", temp.Write("unknown.cxf", unknown)}, {"Overwrite", true}},
       "Unknown colour file format"},
      {"colour without spectrum",
       {{"TargetsetId", kTargetsetId}, {"FileName", temp.Write("nospectrum.cxf", noSpectrum)}, {"Overwrite", true}},
       "Missing remission: colour \"Grey\""},
      {"20 nm steps",
       {{"TargetsetId", kTargetsetId}, {"FileName", temp.Write("twenty.cxf", twentyNm)}, {"Overwrite", true}},
       "The spectrum of colour \"Five nm\" starts at 380 nm in 20 nm steps"},
      {"not XML",
       {{"TargetsetId", kTargetsetId}, {"FileName", temp.Write("broken.cxf", "<cc:CxF")}, {"Overwrite", true}},
       "Invalid XML in "},
      {"no such file",
       {{"TargetsetId", kTargetsetId}, {"FileName", temp / "missing.cxf"}, {"Overwrite", true}},
       "Error reading file "},
      {"no such target set",
       {{"TargetsetId", "spot-targetset_None"}, {"FileName", Fixture("prefixed.cxf")}, {"Overwrite", true}},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The parameters leave out SkipSave, so these runs would really store something if they got
    // that far.
    const std::vector<TJson> messages = Import(c.params);
    ASSERT_EQ(messages.size(), 1u) << LastMessage(messages).dump();  // no "done" after the error
    EXPECT_EQ(messages[0]["error"], true);
    // With position 0, rfind matches at the start of the string only, so a message may go on with
    // a path or further detail.
    EXPECT_EQ(messages[0]["status"].get<std::string>().rfind(c.error, 0), 0u) << messages[0].dump();
    // In the case without a spectrum the valid "White" precedes "Grey" and must still not be
    // stored: one bad colour keeps the whole file out.
    EXPECT_TRUE(Stored().empty());
  }
}

}  // namespace
}  // namespace vel
