// The target-set controller against the development database server: reads
// with their neutral answers, the file detection, the imports and their
// callbacks, the ink-target save, deletion and export.
#include "shell/TargetsetsController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "colour/G7Curve.h"
#include "common/Str.h"
#include "tests/tasks/TargetsetWorld.h"

namespace vel::test {
namespace {

using Cb = TTargetsetCallbackType;

// Answers the dialogs from a script: a path, nothing (cancelled) or, with
// no answer left, a dialog that cannot open. The answer comes at once.
class TScriptedDialogs : public ITargetsetFileDialogs {
 public:
  std::deque<std::optional<std::string>> answers;
  std::vector<std::string> requests;  // "open <mask>" / "save <mask> <ext> <name>"

  // The request is noted before Next can throw, so even a dialog that cannot open leaves its trace
  // in the list.
  void PickOpenFile(const std::string& filterMask, TPickedFile answer) override {
    requests.push_back("open " + filterMask);
    answer(Next());
  }
  void PickSaveFile(const std::string& filterMask, const std::string& defaultExtension, const std::string& fileName,
                    TPickedFile answer) override {
    requests.push_back("save " + filterMask + " " + defaultExtension + " " + fileName);
    answer(Next());
  }

 private:
  // Hands out the answers in order, each once. The copy is needed because pop_front destroys the
  // element. Answers left over at the end of a test are not reported.
  std::optional<std::string> Next() {
    if (answers.empty()) throw EGeneralError("no scripted answer");
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

const char* const kSpots = "velmora-spots";
const char* const kPreinstalled = "velmora-preinstalled-targetsets";

TJson ImportParams(const std::string& name) {
  // The values of tvi_K, tvi_C, tvi_M and tvi_Y are keys of the tvi object, so a curve has to be
  // renamed in both places. The name is passed on unchanged, which lets a test send a blank one.
  return {{"name", name},
          {"cmy1", {10, 6, 6}},
          {"cmy2", {25, 19, 19}},
          {"cmy3", {50, 40, 40}},
          {"cmy4", {75, 64, 64}},
          {"cmy5", {90, 80, 80}},
          {"tvi", TJson::parse(R"({"ISO K": {"40": 16, "80": 13.5}, "ISO CMY": {"40": 13, "80": 10}})")},
          {"tvi_K", "ISO K"},
          {"tvi_C", "ISO CMY"},
          {"tvi_M", "ISO CMY"},
          {"tvi_Y", "ISO CMY"},
          {"default_grays", "ECI-Fogra39"}};
}

// Points into the source tree. Tests only read from there; what they write goes to the temporary
// folder.
std::string Fixture(const std::string& name) {
  return std::string(VEL_SOURCE_DIR) + "/tests/colour/targetsets/" + name;
}

class TargetsetsControllerTest : public TargetsetWorld {
 protected:
  void SetUp() override {
    TargetsetWorld::SetUp();
    // These two databases are emptied before the designs are installed, so the tests that count
    // spot or preinstalled sets start from nothing.
    for (const char* db : {kSpots, kPreinstalled}) client->DeleteDatabase(db);
    InstallObjectDatabaseDesigns(*client);
    dialogs = std::make_shared<TScriptedDialogs>();
    // The callbacks are only recorded, with no owner reacting to them. A test must therefore do
    // the owner's part itself, such as storing the picked file before an import.
    controller = std::make_unique<TTargetsetsController>(
        [this](Cb code, const TJson& payload) { calls.emplace_back(code, payload); }, dialogs,
        std::make_shared<TCouchDBIndy>(TestDbServer::Shared().Url()));
  }

  std::vector<Cb> Codes() const {
    std::vector<Cb> codes;
    for (const auto& [code, payload] : calls) codes.push_back(code);
    return codes;
  }

  // The export's answer: the written path or "".
  std::string Export(const std::string& name) {
    // The optional tells an export that never answered from one that answered with an empty path.
    // The scripted dialog answers at once, so the value is expected as soon as the call returns.
    std::optional<std::string> written;
    controller->ExportTargetset(name, [&](const std::string& path) { written = path; });
    EXPECT_TRUE(written.has_value()) << "the export never ended";
    return written.value_or("<no answer>");
  }

  std::shared_ptr<TScriptedDialogs> dialogs;
  std::unique_ptr<TTargetsetsController> controller;
  std::vector<std::pair<Cb, TJson>> calls;
};

// ---------------------------------------------------------------- detection

TEST_F(TargetsetsControllerTest, DetectsEachImportFormat) {
  // A well-formed CxF file whose FileType tag names a colour library. It shows that the extension
  // and the root element are not enough to be taken for a job template.
  const std::string otherCxf =
      R"(<?xml version="1.0"?><cc:CxF xmlns:cc="http://colorexchangeformat.com/CxF3-core">)"
      R"(<cc:FileInformation><cc:Tag Name="FileType" Value="Color Library"/></cc:FileInformation></cc:CxF>)";
  // In press.txt the quotes around and inside the descriptor are dropped, giving "Coated A". In
  // late.cgats the second descriptor replaces the first and keeps the space before it, giving "
  // Second", while the third comes after the line with CMYK_K and is ignored. Without such a
  // column the file is unknown and even its name is left out.
  const struct {
    const char* file;
    std::string text;  // empty: a fixture file of that name
    TImportFileFormat format;
    std::string name;
  } cases[] = {
      {"press.txt", "CGATS.17\nFILE_DESCRIPTOR\t\"Coated \"\"A\"\"\"\r\nBEGIN_DATA_FORMAT\nSAMPLE_ID\tCMYK_C\tCMYK_K\n",
       TImportFileFormat::Cgats, "Coated A"},
      {"late.cgats", "FILE_DESCRIPTOR\t\"First\"\nFILE_DESCRIPTOR \"Second\"\nX\nY CMYK_K\nFILE_DESCRIPTOR\t\"Third\"\n",
       TImportFileFormat::Cgats, " Second"},
      {"nocolumns.txt", "CGATS.17\nFILE_DESCRIPTOR\t\"Only a name\"\nLAB_L\n", TImportFileFormat::Unknown, ""},
      {"set.json", R"({"_id": "a", "type": "targetset"})", TImportFileFormat::JsonTargetset, ""},
      {"list.json", R"([{"_id": "a"}])", TImportFileFormat::Unknown, ""},
      {"cxf3_plain.cxf", "", TImportFileFormat::CxfJobTemplate, "cxf3_plain"},
      {"library.cxf", otherCxf, TImportFileFormat::Unknown, ""},
      {"notes.txt", "just some words\n", TImportFileFormat::Unknown, ""},
  };
  for (const auto& c : cases) {
    // Rows with text are written to the temporary folder under the given file name, so the
    // extension is part of what is tested.
    const std::string path = c.text.empty() ? Fixture(c.file) : temp.Write(c.file, c.text);
    const TDetectedImportFile detected = DetectImportFileFormat(path);
    EXPECT_EQ(detected.format, c.format) << c.file;
    EXPECT_EQ(detected.name, c.name) << c.file;
  }
}

// ------------------------------------------------------------------ imports

TEST_F(TargetsetsControllerTest, PickedCgatsIsImportedOnceUnderItsName) {
  const std::string path = temp.Write("sample.txt", TStr::ReadUnicodeSafe(Fixture("cgats_full.txt")));
  dialogs->answers = {path};
  controller->PickTargetsetFileForImport();
  // Picking a CGATS file stores nothing yet. It only asks for the parameters, and the size is
  // asserted because the next check reads the first call.
  ASSERT_EQ(Codes(), std::vector<Cb>{Cb::tctCGATSParamsNeeded});
  EXPECT_EQ(calls[0].second,
            TJson({{"format", "cgats"}, {"path", path}, {"name", "Offset coated FOGRA39 sample"}}));
  EXPECT_EQ(dialogs->requests, std::vector<std::string>{"open *.cxf;*.txt;*.cgats;*.json"});

  // The owner stores the file and the page sends the parameters.
  controller->StoreFileForImport(calls[0].second["path"], calls[0].second["format"]);
  TJson params = ImportParams("Press room A");
  // Sent as tvi_version but stored in the document as tvi_curve, which the check on the stored set
  // below pins.
  params["tvi_version"] = "2013";
  controller->ImportCGATS(params);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1], std::make_pair(Cb::tctCGATSDone, TJson({{"name", "Press room A"}})));
  // The name chosen on the page serves as the document id, not the descriptor found in the file.
  const TJson stored = client->GetDocument(kTargetsetsDB, "Press room A");
  EXPECT_EQ(stored["name"], "Press room A");
  EXPECT_EQ(stored["tvi_curve"], "2013");
  EXPECT_TRUE(stored["inks"].contains("cyan"));

  // The file is still stored from the first import, so the same parameters reach the point where
  // the name is found to be taken.
  controller->ImportCGATS(params);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[2], std::make_pair(Cb::tctSaveError, TJson({{"error", "Targetset already exists"}})));

  // A name of blanks only is refused with its own message, before it could become a document id.
  controller->ImportCGATS(ImportParams("  "));
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[3], std::make_pair(Cb::tctSaveError, TJson({{"error", "Targetset name is empty"}})));
}

TEST_F(TargetsetsControllerTest, ImportWithMissingInksReportsTheFieldsAndStoresNothing) {
  // The path and format are set directly, skipping the dialog. This fixture lacks inks the import
  // needs, and the first one reported is magenta.
  controller->StoreFileForImport(Fixture("cgats_spectra.txt"), "cgats");
  controller->ImportCGATS(ImportParams("Spectra"));
  ASSERT_EQ(Codes(), std::vector<Cb>{Cb::tctCGATSError});
  EXPECT_EQ(calls[0].second["error_fields"][0], "magenta");
  // The missing fields must be found before anything is written, so no partial set may remain
  // under the name.
  EXPECT_FALSE(client->IsDocumentAvailable(kTargetsetsDB, "Spectra"));
}

TEST_F(TargetsetsControllerTest, ImportWithoutPickedFileOrWithBrokenFileReportsSaveError) {
  // The first import has no file at all, the second one that cannot be read as CGATS. Both must
  // end in a callback rather than an exception.
  controller->ImportCGATS(ImportParams("Nothing"));
  controller->StoreFileForImport(temp.Write("bad.txt", "BEGIN_DATA\n1\tx\n"), "cgats");
  controller->ImportCGATS(ImportParams("Broken"));
  ASSERT_EQ(Codes(), (std::vector<Cb>{Cb::tctSaveError, Cb::tctSaveError}));
  // Only the presence of a text is required, so the wording of the parser's message can change
  // freely.
  EXPECT_FALSE(calls[1].second["error"].get<std::string>().empty());
}

TEST_F(TargetsetsControllerTest, PickedCxfTemplateAsksForParamsAndImports) {
  dialogs->answers = {Fixture("cxf3_plain.cxf")};
  controller->PickTargetsetFileForImport();
  ASSERT_EQ(Codes(), std::vector<Cb>{Cb::tctCGATSParamsNeeded});
  // A template comes through the same callback code as a CGATS file; only the format in the
  // payload tells them apart. ImportCGATS later follows the format that was stored with the path.
  EXPECT_EQ(calls[0].second["format"], "cxf");
  EXPECT_EQ(calls[0].second["name"], "cxf3_plain");
  controller->StoreFileForImport(calls[0].second["path"], "cxf");
  controller->ImportCGATS(ImportParams("From template"));
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].first, Cb::tctCGATSDone) << calls[1].second;
  EXPECT_TRUE(client->IsDocumentAvailable(kTargetsetsDB, "From template"));
}

TEST_F(TargetsetsControllerTest, PickedJsonSetIsStoredOnceAndOtherFilesAreRefused) {
  // Four answers for four picks: a set, the same set again, a file of plain words and a cancelled
  // dialog. The cancelled one adds no callback, so three codes are expected.
  dialogs->answers = {Fixture("json_object.json"), Fixture("json_object.json"), temp.Write("x.txt", "words"),
                      std::nullopt};
  controller->PickTargetsetFileForImport();
  controller->PickTargetsetFileForImport();
  controller->PickTargetsetFileForImport();
  controller->PickTargetsetFileForImport();  // cancelled: nothing
  ASSERT_EQ(Codes(), (std::vector<Cb>{Cb::tctCGATSDone, Cb::tctSaveError, Cb::tctInvalidFile}));
  EXPECT_EQ(calls[0].second, TJson({{"name", "Offset coated F39"}}));
  EXPECT_EQ(calls[1].second, TJson({{"error", "Targetset already exists"}}));
  EXPECT_TRUE(calls[2].second.is_null());
  // A JSON set keeps the id from its file, "offset-coated-f39", although the callback reports its
  // name.
  const TJson stored = client->GetDocument(kTargetsetsDB, "offset-coated-f39");
  // A CouchDB revision begins with a counter of writes. "1-" proves that the second pick did not
  // write the document again.
  EXPECT_EQ(stored["_rev"].get<std::string>().rfind("1-", 0), 0u);
}

TEST_F(TargetsetsControllerTest, ImportFromMeasurementBuildsTheSetUnlessTheNameIsTaken) {
  EnsureDatabase("velmora-job-42");
  TJson measurement = TJson::parse(TStr::ReadUnicodeSafe(Fixture("measurement_sheet3.json")));
  // The import is called with "3" and has to find "measurement_3". The old revision is removed
  // because CouchDB refuses a new document that carries one.
  measurement["_id"] = "measurement_3";
  measurement.erase("_rev");
  Put("velmora-job-42", measurement);

  controller->ImportFromMeasurement("velmora-job-42", "3", ImportParams("Sheet 3"));
  ASSERT_EQ(Codes(), std::vector<Cb>{Cb::tctCGATSDone});
  EXPECT_EQ(calls[0].second, TJson({{"name", "Sheet 3"}}));
  EXPECT_EQ(client->GetDocument(kTargetsetsDB, "Sheet 3")["name"], "Sheet 3");

  // Two different failures: the name is taken, which has its own code and an empty payload, and
  // measurement 99 does not exist, which is reported as a save error.
  controller->ImportFromMeasurement("velmora-job-42", "3", ImportParams("Sheet 3"));
  controller->ImportFromMeasurement("velmora-job-42", "99", ImportParams("Sheet 99"));
  ASSERT_EQ(Codes(), (std::vector<Cb>{Cb::tctCGATSDone, Cb::tctAlreadyExists, Cb::tctSaveError}));
  EXPECT_EQ(calls[1].second, TJson::object());
  // The job database belongs to this test alone, so the test removes it.
  client->DeleteDatabase("velmora-job-42");
}

TEST_F(TargetsetsControllerTest, PreinstalledCopiesTheSelectionWithTheScoringSheet) {
  Put(kPreinstalled, TargetsetFixture("pre_a", "Preinstalled A"));
  Put(kPreinstalled, TargetsetFixture("pre_b", "Preinstalled B"));
  // Has the same id as a preinstalled set but another name, so a copy of pre_b would collide with
  // it.
  Put(kTargetsetsDB, TargetsetFixture("pre_b", "Already here"));

  // An empty selection copies nothing but still ends with the completion code, on which the owner
  // reloads the list.
  controller->ImportFromPreinstalled({{"selected", TJson::array()}, {"scoring", "s1"}});
  EXPECT_EQ(Codes(), std::vector<Cb>{Cb::tctImportComplete});
  calls.clear();

  // The unknown id is skipped without an error, and the copy receives the chosen scoring sheet.
  controller->ImportFromPreinstalled({{"selected", {"pre_a", "missing"}}, {"scoring", "scoring_std"}});
  EXPECT_EQ(Codes(), std::vector<Cb>{Cb::tctImportComplete});
  EXPECT_EQ(client->GetDocument(kTargetsetsDB, "pre_a")["scoring_sheet"], "scoring_std");
  EXPECT_FALSE(client->IsDocumentAvailable(kTargetsetsDB, "missing"));
  calls.clear();

  // One refused document: the error is heard, the others are stored and the
  // list is still reloaded.
  client->DeleteDocument(kTargetsetsDB, "pre_a", "");
  // The refused set comes first on purpose: pre_a is stored only if the loop goes on after the
  // error. The completion code must follow the error.
  controller->ImportFromPreinstalled({{"selected", {"pre_b", "pre_a"}}, {"scoring", "x"}});
  EXPECT_EQ(Codes(), (std::vector<Cb>{Cb::tctImportError, Cb::tctImportComplete}));
  // The set already in place must stay as it was, neither overwritten nor renamed by the refused
  // copy.
  EXPECT_EQ(client->GetDocument(kTargetsetsDB, "pre_b")["name"], "Already here");
  EXPECT_EQ(client->GetDocument(kTargetsetsDB, "pre_a")["scoring_sheet"], "x");
}

// ---------------------------------------------------------------- ink saves

TEST_F(TargetsetsControllerTest, SaveInktargetLimitsDensityAndPicksTextColour) {
  Put(kTargetsetsDB, TargetsetFixture("ts1", "Set 1"));
  // Densities above 3.5 are stored as 3.5, so 4.2 becomes 3.5 while 1.4 and 3.5 stay. The text
  // colour turns at a lightness of 80: exactly 80 still gives white, 80.5 gives black.
  const struct {
    double density, lightness;
    double storedDensity;
    const char* hexText;
  } cases[] = {{4.2, 85, 3.5, "#000000"}, {1.4, 80, 1.4, "#FFFFFF"}, {3.5, 80.5, 3.5, "#000000"}};
  for (const auto& c : cases) {
    // The set ts1 has no separate document for this ink, so the ink is saved inside the set, under
    // its color_id. Each round replaces the ink of the round before.
    const TJson ink = {{"_id", "ts1_cyan"},
                       {"type", "inktarget"},
                       {"targetset_id", "ts1"},
                       {"color_id", "cyan"},
                       {"color_type", "Process"},
                       {"density", {{"target", c.density}, {"target_back", c.density}}},
                       {"lab", {{"target", {c.lightness, -37, -50}}}}};
    calls.clear();
    controller->SaveInktarget(ink.dump());
    EXPECT_EQ(Codes(), std::vector<Cb>{Cb::tctImportComplete});
    const TJson stored = client->GetDocument(kTargetsetsDB, "ts1")["inks"]["cyan"];
    EXPECT_EQ(stored["density"]["target"], c.storedDensity) << c.density;
    EXPECT_EQ(stored["density"]["target_back"], c.storedDensity) << c.density;
    EXPECT_EQ(stored["hex_text"], c.hexText) << c.lightness;
    // Only the form of the colour is checked, since the exact numbers depend on the conversion
    // from Lab.
    EXPECT_EQ(stored["hex"].get<std::string>().rfind("rgb(", 0), 0u);
    EXPECT_EQ(stored["rgb"].size(), 3u);
  }
  // The ink's own id must not turn into a document, or the same ink would exist twice.
  EXPECT_FALSE(client->IsDocumentAvailable(kTargetsetsDB, "ts1_cyan"));
}

TEST_F(TargetsetsControllerTest, SpotInktargetsAreOwnDocumentsAndVarnishSetsMarkThem) {
  Put(kSpots, {{"_id", "spots1"}, {"type", "spot-targetset"}, {"name", "Spots"}});
  Put(kSpots, {{"_id", "varnish1"}, {"type", "spot-targetset"}, {"name", "Varnish"}, {"varnish_targetset", true}});
  for (const char* set : {"spots1", "varnish1"}) {
    // Both inks are sent as "Spot". Only the flag on the set they belong to decides that the
    // second is stored as "Varnish".
    const TJson ink = {{"_id", std::string(set) + "_hks"},  {"type", "inktarget"},
                       {"targetset_id", set},               {"color_id", "HKS 43"},
                       {"color_type", "Spot"},              {"lab", {{"target", {30, 10, -50}}}}};
    controller->SaveInktarget(ink.dump());
  }
  EXPECT_EQ(client->GetDocument(kSpots, "spots1_hks")["color_type"], "Spot");
  EXPECT_EQ(client->GetDocument(kSpots, "varnish1_hks")["color_type"], "Varnish");
  // Spot inks stay out of the set's document, unlike the process inks saved in the test above.
  EXPECT_FALSE(client->GetDocument(kSpots, "spots1").contains("inks"));
  // With a colour given, the answer is a single document, or an empty object when there is none.
  EXPECT_EQ(controller->GetSpotInktargets("spots1", "HKS 43")["_id"], "spots1_hks");
  EXPECT_EQ(controller->GetSpotInktargets("spots1", "HKS 7"), TJson::object());
  // An empty colour asks for the inks of the whole set and gives an array. Its entries must be the
  // documents themselves, not the rows of a database view that hold them under "doc".
  const TJson range = controller->GetSpotInktargets("spots1", "");
  ASSERT_TRUE(range.is_array());
  ASSERT_EQ(range.size(), 1u);
  EXPECT_FALSE(range[0].contains("doc"));
}

TEST_F(TargetsetsControllerTest, SavedStandAloneInktargetIsReplaced) {
  Put(kTargetsetsDB, TargetsetFixture("ts2", "Set 2"));
  Put(kTargetsetsDB, InktargetFixture("ts2_black", "ts2", "black", {16, 0, 0}));
  // Starting from the stored document keeps its revision, which CouchDB needs to accept a
  // replacement.
  TJson ink = client->GetDocument(kTargetsetsDB, "ts2_black");
  ink["density"]["target"] = 1.9;
  controller->SaveInktarget(ink.dump());
  // An ink that already has its own document is updated there. Moving it into the set would leave
  // two versions, so the set must not gain an "inks" field.
  EXPECT_EQ(client->GetDocument(kTargetsetsDB, "ts2_black")["density"]["target"], 1.9);
  EXPECT_FALSE(client->GetDocument(kTargetsetsDB, "ts2").contains("inks"));
}

// -------------------------------------------------------------------- reads

TEST_F(TargetsetsControllerTest, InktargetReadsEmbeddedAndStandAlone) {
  TJson embedded = TargetsetFixture("ts_e", "Embedded");
  // The same colour is stored in two ways, inside its set with lightness 55 and as a separate
  // document with 56, so the value shows which one was read.
  embedded["inks"] = {{"cyan", InktargetFixture("ts_e_cyan", "ts_e", "cyan", {55, -37, -50})}};
  Put(kTargetsetsDB, embedded);
  Put(kTargetsetsDB, TargetsetFixture("ts_s", "Separate"));
  Put(kTargetsetsDB, InktargetFixture("ts_s_cyan", "ts_s", "cyan", {56, -37, -50}));
  Put(kTargetsetsDB, InktargetFixture("ts_s_black", "ts_s", "black", {16, 0, 0}));

  const TJson fromSet = controller->GetInktarget("ts_e", "cyan");
  EXPECT_EQ(fromSet["lab"]["target"][0], 55);
  EXPECT_EQ(fromSet["targetset_id"], "ts_e");
  const TJson standAlone = controller->GetInktarget("ts_s", "cyan");
  EXPECT_EQ(standAlone["_id"], "ts_s_cyan");
  EXPECT_EQ(standAlone["lab"]["target"][0], 56);
  // A missing ink raises here, whereas GetSpotInktargets answers with an empty object. Callers
  // have to be ready for the exception.
  EXPECT_THROW(controller->GetInktarget("ts_s", "yellow"), std::exception);
  EXPECT_EQ(controller->GetInktargets("ts_s").size(), 2u);
  // The ids "ts_s_cyan" and "ts_s_black" also begin with "ts_", so a search by id prefix alone
  // would wrongly return both for the set "ts".
  EXPECT_EQ(controller->GetInktargets("ts").size(), 0u);
}

TEST_F(TargetsetsControllerTest, TargetsetListsAreKeyedByNameAndNeutralOnFailure) {
  Put(kTargetsetsDB, TargetsetFixture("ts1", "Set 1"));
  Put(kSpots, {{"_id", "sp1"}, {"type", "spot-targetset"}, {"name", "Spots 1"}});
  Put(kPreinstalled, TargetsetFixture("pre1", "Pre 1"));
  EXPECT_EQ(controller->GetTargetsets()["Set 1"]["_id"], "ts1");
  EXPECT_EQ(controller->GetTargetsets().size(), 1u);
  EXPECT_EQ(controller->GetSpotTargetsets()["Spots 1"]["_id"], "sp1");
  const TJson preinstalled = controller->GetPreinstalledTargetsets();
  ASSERT_EQ(preinstalled.size(), 1u);  // the design document is left out
  EXPECT_EQ(preinstalled[0]["_id"], "pre1");

  // An older installation kept its target sets in the central database.
  client->DeleteDatabase(kTargetsetsDB);
  Put(kCentral, TargetsetFixture("old", "Old set"));
  InstallObjectDatabaseDesigns(*client);
  // Deleted a second time because the designs were installed in between. The target-set database
  // has to be absent at the moment of the read for the central one to be used.
  client->DeleteDatabase(kTargetsetsDB);
  EXPECT_EQ(controller->GetTargetsets()["Old set"]["_id"], "old");

  // With the databases gone the reads must not raise. The neutral answer keeps the usual type: an
  // object for lists keyed by name, an array for the preinstalled sets.
  for (const char* db : {kCentral, kSpots, kPreinstalled}) client->DeleteDatabase(db);
  EXPECT_EQ(controller->GetTargetsets(), TJson::object());
  EXPECT_EQ(controller->GetSpotTargetsets(), TJson::object());
  EXPECT_EQ(controller->GetPreinstalledTargetsets(), TJson::array());
}

TEST_F(TargetsetsControllerTest, PaperNeutralDensityFromStoredValueOrLightness) {
  TJson embedded = TargetsetFixture("ts_e", "Embedded");
  TJson embeddedPaper = InktargetFixture("ts_e_paper", "ts_e", "paper", {95, 0, -2});
  // The stored value 0.07 differs from what lightness 95 is expected to give, so the check shows
  // that a stored value wins over the calculation.
  embeddedPaper["ndpc_100"] = 0.07;
  embedded["inks"] = {{"paper", embeddedPaper}};
  Put(kTargetsetsDB, embedded);
  Put(kTargetsetsDB, InktargetFixture("ts_s_paper", "ts_s", "paper", {93, 0, -2}));
  TJson withValue = InktargetFixture("ts_v_paper", "ts_v", "paper", {93, 0, -2});
  withValue["ndpc_100"] = 0.11;
  Put(kTargetsetsDB, withValue);

  EXPECT_DOUBLE_EQ(controller->GetPaperNDPC("ts_e"), 0.07);
  EXPECT_DOUBLE_EQ(controller->GetPaperNDPC("ts_v"), 0.11);
  // This paper has no stored value, so the density is calculated from its lightness of 93. The
  // comparison uses the same function as the controller should, hence the extra check that the
  // result is above 0, the answer for a missing paper.
  EXPECT_DOUBLE_EQ(controller->GetPaperNDPC("ts_s"), LStarToVisualDensity(93));
  EXPECT_GT(controller->GetPaperNDPC("ts_s"), 0);
  EXPECT_EQ(controller->GetPaperNDPC("no_such_set"), 0);
  EXPECT_DOUBLE_EQ(controller->CalculateVisualDNDPC(50), LStarToVisualDensity(50));
}

// ----------------------------------------------------------- delete, export

TEST_F(TargetsetsControllerTest, DeleteRemovesSetWithItsSeparateInktargets) {
  Put(kTargetsetsDB, TargetsetFixture("ts1", "Set 1"));
  Put(kTargetsetsDB, InktargetFixture("ts1_cyan", "ts1", "cyan", {55, -37, -50}));
  Put(kTargetsetsDB, InktargetFixture("ts1_black", "ts1", "black", {16, 0, 0}));
  // The id starts with "ts1" but belongs to the set ts10. It guards against deleting by a prefix
  // without the separator.
  Put(kTargetsetsDB, InktargetFixture("ts10_black", "ts10", "black", {16, 0, 0}));
  // The last argument chooses between ordinary and spot sets. With false the inks ts1_cyan and
  // ts1_black go along with the set, and one callback covers them all.
  controller->DeleteTargetset("Set 1", "ts1", client->GetDocumentRevision(kTargetsetsDB, "ts1"), false);
  EXPECT_EQ(calls, (std::vector<std::pair<Cb, TJson>>{{Cb::tctDeleteDone, {{"type", "targetsets"}}}}));
  for (const char* id : {"ts1", "ts1_cyan", "ts1_black"}) EXPECT_FALSE(client->IsDocumentAvailable(kTargetsetsDB, id));
  EXPECT_TRUE(client->IsDocumentAvailable(kTargetsetsDB, "ts10_black"));

  TJson spotSet = {{"_id", "sp1"}, {"type", "spot-targetset"}, {"name", "S"}};
  // The ink is embedded, so it disappears with the set's document and no separate ones have to be
  // found.
  spotSet["inks"] = {{"HKS 1", {{"color_id", "HKS 1"}}}};
  Put(kSpots, spotSet);
  calls.clear();
  // With true the deletion works on the spot database, and the payload names the other list for
  // the owner to reload.
  controller->DeleteTargetset("S", "sp1", client->GetDocumentRevision(kSpots, "sp1"), true);
  EXPECT_EQ(calls, (std::vector<std::pair<Cb, TJson>>{{Cb::tctDeleteDone, {{"type", "spot_targetsets"}}}}));
  EXPECT_FALSE(client->IsDocumentAvailable(kSpots, "sp1"));
}

TEST_F(TargetsetsControllerTest, DeleteWithoutIdLeavesTheDatabase) {
  Put(kTargetsetsDB, TargetsetFixture("ts1", "Set 1"));
  // In CouchDB an empty id addresses the database itself, so a deletion with a blank id could take
  // all sets with it. Both kinds of set are tried, and the databases must still be there
  // afterwards.
  for (const char* id : {"", " ", "\t"}) {
    EXPECT_THROW(controller->DeleteTargetset("Set 1", id, "", false), EGeneralError) << "[" << id << "]";
    EXPECT_THROW(controller->DeleteTargetset("Set 1", id, "", true), EGeneralError) << "[" << id << "]";
  }
  EXPECT_TRUE(client->IsDocumentAvailable(kTargetsetsDB, "ts1"));
  EXPECT_TRUE(client->IsDatabaseAvailable(kSpots));
  EXPECT_TRUE(calls.empty());
}

TEST_F(TargetsetsControllerTest, ExportWritesTheIndentedDocumentToTheChosenFile) {
  // The name holds a letter outside ASCII, which has to survive both in the suggested file name
  // and in the written text.
  TJson set = TargetsetFixture("ts1", "Set ü");
  Put(kTargetsetsDB, set);
  const std::string target = temp / "out.json";
  // The answers stand for a chosen file, a cancelled dialog and a file that must never appear,
  // because the last export asks for a set that does not exist.
  dialogs->answers = {target, std::nullopt, temp / "none.json"};

  EXPECT_EQ(Export("Set ü"), target);
  EXPECT_EQ(dialogs->requests[0], "save *.json .json Set ü.json");
  const std::string text = TStr::ReadUnicodeSafe(target);
  const TJson written = TJson::parse(text);
  EXPECT_EQ(written["_id"], "ts1");
  EXPECT_EQ(written["name"], "Set ü");
  // A line break and two spaces before "_id" prove that the file is indented and not written on
  // one line.
  EXPECT_NE(text.find("\n  \"_id\""), std::string::npos);

  EXPECT_EQ(Export("Set ü"), "");        // cancelled
  EXPECT_EQ(Export("No such set"), "");  // nothing found
  EXPECT_FALSE(std::filesystem::exists(temp / "none.json"));
  // Neither a cancelled export nor one for an unknown set is reported as an error; the empty path
  // is the whole answer.
  EXPECT_TRUE(calls.empty());
}

TEST_F(TargetsetsControllerTest, ExportFailureIsReportedThroughTheCallback) {
  Put(kTargetsetsDB, TargetsetFixture("ts1", "Set 1"));
  // The folder does not exist, so writing fails after the dialog was answered.
  dialogs->answers = {temp / "missing-folder/out.json"};
  // The export must still give its answer, the empty path, so a caller waiting for it is not left
  // hanging. The reason comes separately as a save error.
  EXPECT_EQ(Export("Set 1"), "");
  ASSERT_EQ(Codes(), std::vector<Cb>{Cb::tctSaveError});
  EXPECT_FALSE(calls[0].second["error"].get<std::string>().empty());
}

}  // namespace
}  // namespace vel::test
