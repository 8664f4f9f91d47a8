// Scoring sheet commands against the dev server: new sheets with the
// default scores, clones, the export file and its import under free ids.
#include <gtest/gtest.h>

#include "common/Str.h"
#include "tests/common/TempFolder.h"
#include "tests/couch/CouchFixture.h"
#include "tests/shell/ReportSettingsFixture.h"

namespace vel::test {
namespace {

// Runs the scoring commands by name through the service and checks what they leave behind:
// documents in the central database, an exported file, broadcasts and reported errors. A test
// calls Start first, then mostly SaveNew to have a sheet to work on. File dialogs are answered
// from a queue, so a path is pushed before the command that asks for one, and an empty queue acts
// as a cancelled dialog. Some results arrive later on the main loop and are waited for.
class ReportScoringTest : public ReportSettingsFixture {
 protected:
  // Saves a new sheet and waits for the scoring family's reload.
  TJson SaveNew(const std::string& name) {
    // Counted before the command, so that the wait below is met by this save's reload and not by
    // an earlier one.
    const int reloads = Count("loaded:scoring");
    const TJson answer = Value("SaveScoringDoc", {WriteJson(TJson{{"name", name}}), true});
    EXPECT_TRUE(RunUntilBroadcast("loaded:scoring", reloads + 1));
    // The answer is JSON text inside a JSON string, hence the second parse.
    return answer.is_string() ? TJson::parse(answer.get<std::string>()) : TJson();
  }
  TempFolder files;
};

TEST_F(ReportScoringTest, NewSheetGetsTheDefaultScoresAndASecondSaveUpdatesIt) {
  // (A fresh server gets the sheet "Standard" at start-up.)
  Start();
  const TJson saved = SaveNew("Press room");
  EXPECT_EQ(saved["name"], "Press room");
  TJson stored = Central("scoring_Press room");
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(saved["rev"], stored["_rev"]);
  EXPECT_EQ(stored["type"], "scoring-sheet");
  EXPECT_EQ(stored["color_codes"][0], 68);
  EXPECT_EQ(stored["color_codes"][1], 58);
  EXPECT_EQ(stored["cmyk_deltae"]["enabled"], true);
  EXPECT_EQ(service->DataStore().scoringDocs["Press room"]["_id"], "scoring_Press room");

  // A save with an outdated revision goes over the stored one; the values
  // the page sent stay.
  stored["_rev"] = "1-0000";
  // One score is sent where three are stored: 80 comes back as 80, 0, 0, so the rest is filled
  // with zeros and not with the default 58.
  stored["color_codes"] = {80};
  const TJson again = TJson::parse(Value("SaveScoringDoc", {WriteJson(stored), false}).get<std::string>());
  // The number before the dash counts a document's edits, so 2- means one update of the sheet
  // first stored as 1-.
  EXPECT_EQ(again["rev"].get<std::string>().substr(0, 2), "2-");
  EXPECT_EQ(Central("scoring_Press room")["color_codes"], TJson::array({80, 0, 0}));
}

TEST_F(ReportScoringTest, CloneCopiesUnderTheNewNameAndAMissingSourceIsReported) {
  Start();
  SaveNew("Base");
  Value("CloneScoring", {R"({"source": "Base", "target": "Copy"})"});
  const TJson copy = Central("scoring_Copy");
  ASSERT_TRUE(copy.is_object());
  EXPECT_EQ(copy["name"], "Copy");
  EXPECT_EQ(copy["color_codes"], Central("scoring_Base")["color_codes"]);
  EXPECT_EQ(copy["_rev"].get<std::string>().substr(0, 2), "1-");

  Value("CloneScoring", {R"({"source": "Nothing", "target": "Other"})"});
  EXPECT_EQ(LastError(), (TJson{{"title", "Error cloning scoring"}, {"content", "Nothing not found"}}));
  EXPECT_TRUE(Central("scoring_Other").is_null());
}

TEST_F(ReportScoringTest, ASheetWithABarInItsNameExportsAndImportsEqualUnderFreeIds) {
  Start();
  SaveNew("Press|Day");
  const std::string file = files / "sheet.qdmscoring";
  dialogs->Push({file});
  EXPECT_EQ(Call("ExportScoring", {"Press|Day"}), TJson::object());
  const auto& request = dialogs->Requests().back();
  EXPECT_EQ(request.kind, TFileDialogKind::Save);
  EXPECT_EQ(request.options.fileName, "Press|Day.qdmscoring");
  EXPECT_EQ(request.options.filters.at(0).masks, "*.qdmscoring");
  // The command's answer does not tell that the file is written; the path in revealed does, so the
  // file is read after that.
  ASSERT_TRUE(RunUntil([&] { return !revealed.empty(); }));
  EXPECT_EQ(revealed, std::vector<std::string>{file});
  const TJson exported = TJson::parse(TStr::ReadUnicodeSafe(file));
  // The export is the whole stored document with _id and _rev, which is why both are adjusted
  // before the imports are compared.
  EXPECT_EQ(Unordered(exported), Unordered(Central("scoring_Press|Day")));

  dialogs->Push({file});
  Call("ImportScoring");
  ASSERT_TRUE(RunUntilBroadcast("scoring:importready"));
  EXPECT_EQ(dialogs->Requests().back().kind, TFileDialogKind::Open);
  // The import waits for a confirmed name. Each confirmation stores the sheet once more under the
  // next free number: scoring_Imported0, then scoring_Imported1.
  Value("ConfirmAction", {"scoring", "Imported"});
  Value("ConfirmAction", {"scoring", "Imported"});
  Value("ConfirmAction", {"targetset", "Imported"});  // not a scoring: nothing
  TJson expected = Unordered(exported);
  expected.erase("_rev");
  expected["name"] = "Imported";
  for (const char* id : {"scoring_Imported0", "scoring_Imported1"}) {
    TJson stored = Unordered(Central(id));
    ASSERT_TRUE(stored.is_object()) << id;
    stored.erase("_rev");
    expected["_id"] = id;
    EXPECT_EQ(stored, expected);
  }
  EXPECT_TRUE(Central("scoring_Imported2").is_null());
}

TEST_F(ReportScoringTest, ExportFailuresAreReported) {
  Start();
  const std::string file = files / "none.qdmscoring";
  // The dialog gets a path, so the error can only come from the unknown sheet.
  dialogs->Push({file});
  Call("ExportScoring", {"Unknown"});
  EXPECT_EQ(LastError(), (TJson{{"title", "Error exporting scoring"}, {"content", "Unknown not found"}}));

  // A sheet whose file cannot be written: the folder is missing.
  SaveNew("Kept");
  dialogs->Push({files / "missing/kept.qdmscoring"});
  Call("ExportScoring", {"Kept"});
  // The error of the unknown sheet has the same title and is still the last one; a wait for the
  // title alone would end at once.
  ASSERT_TRUE(RunUntil([&] { return LastError().value("title", "") == "Error exporting scoring" &&
                                    LastError().value("content", "") != "Unknown not found"; }));
  EXPECT_TRUE(revealed.empty());

  // A cancelled dialog does nothing; a file that is no scoring sheet is
  // reported.
  const int errors = Count("error");
  Call("ExportScoring", {"Kept"});
  Call("ImportScoring");
  EXPECT_EQ(Count("error"), errors);
  // This is valid JSON but an array, so it is refused for its shape.
  dialogs->Push({files.Write("bad.qdmscoring", "[1, 2]")});
  Call("ImportScoring");
  EXPECT_EQ(LastError()["title"], "Error on initialization");
  EXPECT_EQ(Count("scoring:importready"), 0);
}

}  // namespace
}  // namespace vel::test
