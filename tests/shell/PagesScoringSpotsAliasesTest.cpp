// The scoring-sheet, spot-colour and alias pages of the whole program
// against the development server: what a user makes there reaches the
// database and the next scan.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include "tests/shell/Pages2ProgramFixture.h"
#include "tests/tasks/JobWorld.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Drives the scoring, spot-colour and alias pages by script and checks what ends up in the
// database. Each test works in two phases: the callback given to RunProgram fills in fields,
// clicks and waits until the page shows the result, and once RunProgram returns the test reads the
// stored documents through client. SetUp lays down the documents a scan needs, while auto-match,
// scoring and folder settings are left to the tests. Where a scan matters, ScanBecomesJob puts a
// sample into the watched folder and JobDoc reads what the program made of it. File dialogs are
// answered from a scripted list, so import and export need no user.
std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  // Copies the bytes as they are, white space included. A file that cannot be opened gives an
  // empty string and no exception, so the caller's search for a word in it is what fails.
  text << in.rdbuf();
  return text.str();
}

// Holds the data and helpers the four tests share. Documents that differ between tests, such as
// config-report, are put by a test before it calls RunProgram, so that the program finds them when
// it starts.
class PagesScoringSpotsAliasesTest : public Pages2ProgramFixture {
 protected:
  void SetUp() override {
    Pages2ProgramFixture::SetUp();
    // What a scan needs besides its auto-match setting: a press and a
    // target set with its ink targets.
    Put("velmora-central", {{"_id", "press_4"}, {"type", "press"}, {"name", "XL 4"}, {"number_of_units", 4},
                            {"ink_keys", {{"count", 24}}}});
    // The tests use the id targetset_ISO where a document or an option value refers to this set,
    // but the project alias list shows it by its name, ISO Coated v2.
    Put("velmora-central", {{"_id", "targetset_ISO"}, {"type", "targetset"}, {"name", "ISO Coated v2"},
                            {"delta_e_formula", "CIE L*a*b*"}, {"tvi_formula", "tvi_density"}});
    Put("velmora-central", InkTarget("black", {16, 0, 0}, 1.8));
    Put("velmora-central", InkTarget("cyan", {55, -37, -50}, 1.45));
    Put("velmora-central", InkTarget("magenta", {48, 74, -3}, 1.4));
    Put("velmora-central", InkTarget("yellow", {89, -5, 93}, 1.05));
    Put("velmora-central", InkTarget("paper", {95, 0, -2}, 0.07));
    // The spot template: new spot colours start from it, and reading an SVF
    // scan looks up the spot tolerances there.
    Put("velmora-colors", {{"_id", "spot"}, {"type", "inktarget"}, {"color_type", "Spot"}, {"color_id", "spot"},
                           {"density", {{"target", 1.2}, {"tolerance", {0.05, 0.1}}}},
                           {"delta_e", {{"tolerance", {3, 5, 5}}}}});
    // ScanBecomesJob needs this folder to exist: its rename throws when the target directory is
    // missing.
    fs::create_directories(folder);
  }

  // Watches the source folder from the jobs page and copies the scan there
  // (written a while ago, so that the poll takes it as complete); true once
  // the job is listed.
  bool ScanBecomesJob(const std::string& svf, const std::string& job) {
    Go("#/jobs");
    if (!Until("!!document.getElementById('watch')")) return false;
    // A click flips the box, so it is made only when the box is off; clicking a checked box would
    // stop the watching.
    if (Eval("document.getElementById('watch').checked") != true) Click("#watch");
    if (!Until("document.getElementById('watch').checked", 10s)) return false;
    const std::string temporary = home / "scan.tmp";
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before its time is set below. A stream still open could write later and make the
    // file look new again.
    std::ofstream(temporary, std::ios::binary | std::ios::trunc)
        << Replace(svf, "JobName:\tCatalogue 2024-311", "JobName:\t" + job);
    const auto past = std::chrono::system_clock::now() - 1min;
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(past.time_since_epoch()).count();
    // The first entry is the access time, the second the modification time; both go one minute
    // back, in whole seconds.
    const timespec times[2] = {{s, 0}, {s, 0}};
    // EXPECT and not ASSERT, because ASSERT leaves with a plain return, which a function returning
    // bool does not allow.
    EXPECT_EQ(::utimensat(AT_FDCWD, temporary.c_str(), times, 0), 0);
    // The file is finished and dated outside the watched folder and then moved in by one rename,
    // so the poll cannot meet it half written or with a fresh time. The name is fixed: a second
    // call in one test would replace a first.svf that is still there.
    fs::rename(temporary, folder + "/first.svf");
    // The message alone does not say which job was created, so the row with this job's name must
    // show as well.
    return Until("seen.indexOf('created:job') >= 0 && " + Shows("td.job-name", job), 180s);
  }

  // Works in two steps: the document named after the job in velmora-jobs-report gives the job's
  // own database in db_name, and the wanted document is read from there. Call it only once the job
  // is listed, as after ScanBecomesJob has returned true.
  TJson JobDoc(const std::string& job, const std::string& id) {
    const TJson index = client->GetDocument("velmora-jobs-report", job);
    return client->GetDocument(index.value("db_name", ""), id);
  }

  // The row of a list whose cell (selector) shows the text, clicked on its
  // button.
  void ClickInRow(const std::string& cell, const std::string& text, const std::string& button) {
    // The texts must be equal, so "Strict" does not hit the row "Strict copy". The button is
    // looked up in the cell's parent, which is the row, and dump() quotes the strings for
    // JavaScript. With no matching cell there is nothing to click, so callers wait for the row
    // first.
    Eval("Array.from(document.querySelectorAll(" + json(cell).dump() + ")).find(function (e) { return e.textContent === " +
         json(text).dump() + "; }).parentNode.querySelector(" + json(button).dump() + ").click()");
  }

  // Turns a missing document into a JSON null, so that a test can check a deletion with is_null().
  // Other database errors still come through as exceptions.
  TJson Stored(const std::string& db, const std::string& id) {
    try {
      return client->GetDocument(db, id);
    } catch (const ECouchError_NotFound&) {
      return nullptr;
    }
  }

  // Tests also write this same string to config-report as folder_source_1, so the program watches
  // the very folder the scans are moved into.
  std::string folder = home / "scans/press 1";
};

// A sheet made, edited, copied, exported, imported under a new name and
// deleted on the page.
TEST_F(PagesScoringSpotsAliasesTest, ScoringSheetsAreMadeCopiedExportedImportedAndDeleted) {
  auto dialogs = std::make_shared<TScriptedFileDialogs>();
  std::vector<std::string> revealed;
  const std::string exported = home / "files/Strict.qdmscoring";
  fs::create_directories(home / "files");
  // One answer for the export dialog and one for the import dialog. Both are the same path, so the
  // import reads back the file the export has just written.
  dialogs->Push({exported});
  dialogs->Push({exported});
  // The callback can capture locals by reference because RunProgram returns only after the program
  // has ended. A failed ASSERT inside leaves just the callback; the checks after RunProgram still
  // run.
  const int rc = RunProgram([&] {
    // Set inside the callback, when the program is up. The second argument stands in for showing a
    // file on the desktop and merely records the path.
    GlobalReportServer->SetSettingsDesktop(dialogs, [&](const std::string& path) { revealed.push_back(path); });
    Go("#/scoring");
    // A fresh database gets the default sheet "Standard" at start-up, so the
    // list starts with it rather than empty.
    EXPECT_TRUE(Until(Shows("td.scoring-name", "Standard") + " && document.querySelector('p.scoring-empty').hidden"))
        << "the default sheet is listed";
    Type("input.new-scoring-name", "Strict");
    Click("button.new-scoring");
    // The new sheet opens with the default scores.
    ASSERT_TRUE(Until("!document.querySelector('.scoring-editor').hidden")) << Errors();
    EXPECT_EQ(Eval("document.querySelector('.scoring-editor h3').textContent"), "Strict");
    // points-0 is the first of the category's three values. Typing 8 over the default 5 below must
    // turn the stored list into 8, 3, 0, with the other two left as they were.
    EXPECT_EQ(Eval("document.querySelector('tr.category-cmyk_deltae input.points-0').value"), "5");
    EXPECT_EQ(Eval("document.querySelector('input.threshold-good').value"), "68");
    Type("input.threshold-good", "90");
    Type("input.threshold-acceptable", "75");
    Type("tr.category-cmyk_deltae input.points-0", "8");
    // The click flips the box, and the stored sheet is expected to have enabled true, so this
    // category starts switched off. The trailing 0 gives Eval a plain value to return.
    Eval("(document.querySelector('tr.category-sheet_consistency input.category-enabled').click(), 0)");
    Click("button.save-scoring");
    // Two signs together show the save went through: the editor has closed and the list carries
    // the new threshold.
    ASSERT_TRUE(Until("document.querySelector('.scoring-editor').hidden && " + Shows("td.scoring-good", "90")))
        << Errors();

    ClickInRow("td.scoring-name", "Strict", "button.clone");
    Type("input.clone-name", "Strict copy");
    Click("button.confirm-clone");
    ASSERT_TRUE(Until(Shows("td.scoring-name", "Strict copy"))) << Errors();

    ClickInRow("td.scoring-name", "Strict", "button.export");
    // The recorded path tells that the export is done; the import that follows needs the file to
    // be there.
    ASSERT_TRUE(RunLoopUntil([&] { return !revealed.empty(); }, 60s)) << Errors();

    // The file read and shown first; stored only once confirmed, under the
    // name the user gives.
    Click("button.import-scoring");
    ASSERT_TRUE(Until("!document.querySelector('.pending-part').hidden")) << Eval("seen").dump() << Errors();
    EXPECT_EQ(Eval("document.querySelector('input.pending-scoring-name').value"), "Strict");
    // These numbers come from the file: 90 and 75 are the thresholds typed in the editor before
    // the export, not the defaults.
    EXPECT_EQ(Eval("document.querySelector('.pending-thresholds').textContent"),
              "Good from (%) 90, Acceptable from (%) 75");
    Type("input.pending-scoring-name", "From file");
    Click("button.confirm-scoring-import");
    ASSERT_TRUE(Until(Shows("td.scoring-name", "From file"))) << Errors();

    ClickInRow("td.scoring-name", "Strict copy", "button.delete");
    Click(".confirm .confirm-yes");
    ASSERT_TRUE(Until("!(" + Shows("td.scoring-name", "Strict copy") + ")")) << Errors();
    // Errors() gives the page's messages as JSON text, so "[]" means that none is showing at the
    // end of the walk.
    EXPECT_EQ(Errors(), "[]");
  });
  ASSERT_EQ(rc, 0);
  const TJson strict = client->GetDocument("velmora-central", "scoring_Strict");
  // The first two entries are the typed thresholds, good and acceptable; the third is 0 and has no
  // field filled in by this test.
  EXPECT_EQ(strict["color_codes"], TJson::array({90, 75, 0}));
  EXPECT_EQ(strict["cmyk_deltae"]["values"], TJson::array({8, 3, 0}));
  EXPECT_EQ(strict["sheet_consistency"]["enabled"], true);
  EXPECT_EQ(strict["half_dotgain"]["values"], TJson::array({3, 1, 0})) << "the defaults the page did not touch";
  EXPECT_EQ(revealed, std::vector<std::string>{exported});
  EXPECT_NE(ReadWhole(exported).find("Strict"), std::string::npos);
  // The imported sheet's id ends in 0 after the name, unlike scoring_Strict, which was made on the
  // page. Its name field has no such ending.
  const TJson imported = client->GetDocument("velmora-central", "scoring_From file0");
  EXPECT_EQ(imported["name"], "From file");
  EXPECT_EQ(imported["color_codes"], strict["color_codes"]);
  EXPECT_TRUE(Stored("velmora-central", "scoring_Strict copy").is_null());
  EXPECT_TRUE(Stored("velmora-central", "scoring_Standard").is_object()) << "the default sheet left alone";
}

// A sheet made on the page and picked in an auto-match setting scores the
// next scan of that folder.
TEST_F(PagesScoringSpotsAliasesTest, TheSheetPickedInTheAutoMatchScoresTheNextScan) {
  // The folder is set without an auto-match; the test picks that on the settings page, which is
  // the path it wants to prove.
  Put("velmora-central", {{"_id", "config-report"}, {"folder_source_1", folder}});
  const int rc = RunProgram([&] {
    Go("#/scoring");
    Type("input.new-scoring-name", "Tight");
    Click("button.new-scoring");
    ASSERT_TRUE(Until("!document.querySelector('.scoring-editor').hidden")) << Errors();
    Type("input.threshold-good", "95");
    Click("button.save-scoring");
    ASSERT_TRUE(Until(Shows("td.scoring-good", "95"))) << Errors();

    Go("#/automatch");
    Click("button.new-automatch");
    // The options are filled in after the page opens, and a select cannot take a value it has no
    // option for, so the new sheet has to be offered before it is picked.
    ASSERT_TRUE(Until("Array.from(document.querySelectorAll('select.automatch-scoring-field option'))"
                      ".some(function (o) { return o.value === 'scoring_Tight'; })"))
        << Errors();
    Type("input.automatch-name-field", "Press 1");
    Type("select.automatch-press-field", "press_4");
    Type("select.automatch-targetset-field", "targetset_ISO");
    Type("select.automatch-scoring-field", "scoring_Tight");
    Click("button.save-automatch");
    ASSERT_TRUE(Until(Shows("td.automatch-scoring", "Tight"))) << Errors();

    Go("#/settings");
    ASSERT_TRUE(Until("Array.from(document.querySelectorAll('select.automatch-source-1 option'))"
                      ".some(function (o) { return o.value === 'automatch_Press 1'; })"))
        << Errors();
    // The option's value is the setting's id, automatch_ followed by the name typed above, "Press
    // 1".
    Type("select.automatch-source-1", "automatch_Press 1");
    Click("button.save-settings");
    // The choice must be saved before the scan arrives, or the scan would be handled without this
    // auto-match.
    ASSERT_TRUE(Until("!document.querySelector('.saved').hidden")) << Errors();

    ASSERT_TRUE(ScanBecomesJob(ReadSample("sheet_600.svf"), "Scored job")) << Eval("seen").dump() << Errors();
  });
  ASSERT_EQ(rc, 0);
  // The 7 is the sheet number in sheet_600.svf; ScanBecomesJob changes the job name only.
  const TJson sheet = JobDoc("Scored job", "scoring_7");
  ASSERT_TRUE(sheet.is_object());
  EXPECT_EQ(sheet["scoring"].value("name", ""), "Tight");
  // 95 is the good threshold typed on the scoring page, so the job was scored with the edited
  // sheet and not with its default of 68.
  EXPECT_EQ(sheet["scoring"]["color_codes"][0], 95);
}

// A spot target set made on the page, its colours imported from a CxF file
// and shown, one colour's tolerances edited, one added and deleted, the set
// exported and deleted.
TEST_F(PagesScoringSpotsAliasesTest, SpotColoursImportedFromACxfFileAreShownAndEdited) {
  auto dialogs = std::make_shared<TScriptedFileDialogs>();
  std::vector<std::string> revealed;
  const std::string exported = home / "Brand.cxf";
  // The order of the answers matters here: the import dialog opens first and gets the sample CxF
  // file, the export dialog comes second and gets the path in home.
  dialogs->Push({std::string(VEL_SOURCE_DIR) + "/tests/tasks/spots/prefixed.cxf"});
  dialogs->Push({exported});
  const int rc = RunProgram([&] {
    GlobalReportServer->SetSpotsDesktop(dialogs, [&](const std::string& path) { revealed.push_back(path); });
    Go("#/spots");
    EXPECT_TRUE(Until("!document.querySelector('p.spots-empty').hidden")) << "no spot target sets yet";
    Type("input.new-spot-set-name", "Brand");
    Type("select.new-spot-set-standard", "ISO 12647-2 : 2013");
    Click("button.new-spot-set");
    ASSERT_TRUE(Until(Shows("td.spot-set-name", "Brand") + " && !document.querySelector('.spot-colours').hidden"))
        << Errors();

    // Typed before the import starts, since the imported colours take it over: White's editor
    // shows 2 further down, is changed to 1.5, and 1.5 is what the database must hold.
    Type("input.import-deltae-1", "2");
    Click("button.import-spots");
    ASSERT_TRUE(Until("seen.indexOf('spots:imported') >= 0 && " + Shows("td.spot-name", "Rhodamine"), 60s))
        << Eval("seen").dump() << Errors();
    EXPECT_TRUE(Until(Shows("td.spot-name", "White") + " && !!document.querySelector('.imported-note')"));
    EXPECT_NE(Eval("document.querySelector('tr.spot .swatch').style.backgroundColor"), "");

    ClickInRow("td.spot-name", "White", "button.edit-spot");
    ASSERT_TRUE(Until("!document.querySelector('.spot-editor').hidden"));
    EXPECT_EQ(Eval("document.querySelector('input.spot-deltae-1').value"), "2");
    Type("input.spot-deltae-1", "1.5");
    Click("button.save-spot");
    ASSERT_TRUE(Until("document.querySelector('.spot-editor').hidden")) << Errors();

    Type("input.new-spot-name", "Gold");
    Click("button.add-spot");
    ASSERT_TRUE(Until(Shows("td.spot-name", "Gold"))) << Errors();
    ClickInRow("td.spot-name", "Gold", "button.delete-spot");
    Click(".confirm .confirm-yes");
    ASSERT_TRUE(Until("!(" + Shows("td.spot-name", "Gold") + ")")) << Errors();

    ClickInRow("td.spot-set-name", "Brand", "button.export-spots");
    ASSERT_TRUE(RunLoopUntil([&] { return !revealed.empty(); }, 60s)) << Errors();
    EXPECT_EQ(Errors(), "[]");
  });
  ASSERT_EQ(rc, 0);
  // The id is built from inktarget_, the set's id targetset_Brand and the colour's name.
  const TJson white = client->GetDocument("velmora-spots", "inktarget_targetset_Brand_White");
  EXPECT_EQ(white["delta_e"]["tolerance"][0], 1.5);
  EXPECT_EQ(white["color_type"], "Spot");
  EXPECT_TRUE(Stored("velmora-spots", "inktarget_targetset_Brand_Gold").is_null());
  // The standard picked when the set was made is stored as its tvi_curve.
  EXPECT_EQ(client->GetDocument("velmora-spots", "targetset_Brand")["tvi_curve"], "ISO 12647-2 : 2013");
  EXPECT_NE(ReadWhole(exported).find("Rhodamine"), std::string::npos);
}

// An ink alias added on the page maps the ink name of the next scan.
TEST_F(PagesScoringSpotsAliasesTest, AnInkAliasAddedOnThePageMapsTheScansInkName) {
  Put("velmora-central", {{"_id", "scoring_std"}, {"type", "scoring-sheet"}, {"name", "Standard"}});
  Put("velmora-central", {{"_id", "automatch_Press 1"}, {"type", "automatch"}, {"name", "Press 1"},
                          {"press", "press_4"}, {"targetset", "targetset_ISO"}, {"scoring", "scoring_std"},
                          {"tvi_curve", "C"}});
  Put("velmora-central", {{"_id", "config-report"}, {"folder_source_1", folder},
                          {"automatch_source_1", "automatch_Press 1"}});
  // The space in front and the bracketed 1.2 behind limit the replacement to that spelling of the
  // ink entry. The scan then names an ink that has no target, and only the alias leads it to cyan.
  const std::string scan = Replace(ReadSample("sheet_600.svf"), " cyan(1.2)", " Process Blue(1.2)");
  const int rc = RunProgram([&] {
    Go("#/aliases");
    ASSERT_TRUE(Until("!!document.querySelector('.aliases-ink input.alias-from-field')"));
    Type(".aliases-ink input.alias-from-field", "Process Blue");
    Type(".aliases-ink input.alias-to-field", "cyan");
    Click(".aliases-ink button.add-alias");
    ASSERT_TRUE(Until(Shows(".aliases-ink td.alias-from", "Process Blue"))) << Errors();
    // The other two lists: a target set by one of them, saved and deleted.
    Type(".aliases-project input.alias-from-field", "Brochures");
    ASSERT_TRUE(Until("Array.from(document.querySelectorAll('.aliases-project select option'))"
                      ".some(function (o) { return o.value === 'targetset_ISO'; })"));
    // The value is the target set's id, while the row that appears shows its name. The list for
    // .aliases-ext below differs: its option value is the name itself.
    Type(".aliases-project select.alias-to-field", "targetset_ISO");
    Click(".aliases-project button.add-alias");
    ASSERT_TRUE(Until(Shows(".aliases-project td.alias-to", "ISO Coated v2"))) << Errors();
    Type(".aliases-ext input.alias-from-field", "Varnish");
    Type(".aliases-ext select.alias-to-field", "ISO Coated v2");
    Click(".aliases-ext button.add-alias");
    ASSERT_TRUE(Until(Shows(".aliases-ext td.alias-from", "Varnish"))) << Errors();
    // Takes the first delete button of this list, which is Varnish because the list holds no other
    // alias; the next wait expects no rows at all.
    Eval("(document.querySelector('.aliases-ext button.delete-alias').click(), 0)");
    ASSERT_TRUE(Until("document.querySelectorAll('.aliases-ext tr.alias').length === 0")) << Errors();

    // The scan comes last, when the ink alias is already stored, because the name is mapped while
    // the scan is read in.
    ASSERT_TRUE(ScanBecomesJob(scan, "Aliased job")) << Eval("seen").dump() << Errors();
  });
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(client->GetDocument("velmora-central", "aliases")["Process Blue"], "cyan");
  EXPECT_EQ(client->GetDocument("velmora-central", "targetset_aliases")["Brochures"], "targetset_ISO");
  EXPECT_FALSE(client->GetDocument("velmora-central", "aliases_ext").contains("Varnish"));
  const TJson press = JobDoc("Aliased job", "press");
  ASSERT_TRUE(press.is_object());
  // Index 1 is the second unit, the one whose ink the scan calls Process Blue; the job must hold
  // the mapped name.
  EXPECT_EQ(press["unit_nonperfecting"][1]["color_name"], "cyan") << press.dump();
}

}  // namespace
}  // namespace vel::test
