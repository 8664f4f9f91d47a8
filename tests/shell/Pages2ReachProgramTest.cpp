// The roads of the whole program that begin on a page: job archives, saved
// job filters, the data upgrade of an earlier version and the target-set
// files of other programs.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/shell/LoopWait.h"
#include "tests/shell/Pages2ProgramFixture.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Adds ready-made jobs and ways to find them in the jobs list. Documents are put in before
// RunProgram, so the page has them when it first loads the list.
class Pages2ReachProgramTest : public Pages2ProgramFixture {
 protected:
  // A job of two sheets and its entry in the jobs index.
  void MakeJob(const std::string& name, const std::string& db, const std::string& press) {
    // Each job has a database of its own, and the index entry points to it through db_name. The
    // entry's id is the job name, so names must differ within a test.
    Put(db, {{"_id", "status"}, {"name", name}, {"customer", "Atlas"}});
    for (int sheet : {1, 2}) Put(db, {{"_id", "measurement_" + std::to_string(sheet)}, {"number", sheet}});
    Put("velmora-jobs-report", {{"_id", name},
                                {"db_name", db},
                                {"press", press},
                                {"timestamp", "2026-12-01T08:00:00"},
                                {"customer", "Atlas"},
                                {"current_scoring", 80}});
  }

  // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string,
  // not an error.
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // Gives a script expression to which more can be appended, such as .querySelector(...). Without
  // a matching row, find gives undefined, the appended call throws and Eval returns null.
  std::string RowOf(const std::string& name) {
    return "Array.from(document.querySelectorAll('tr.job')).find(function (r) {"
           " return r.querySelector('td.job-name').textContent === " +
           json(name).dump() + "; })";
  }
  std::string JobNames() { return Texts("td.job-name").dump(); }
};

// Two jobs written to archives, deleted, and brought back from the archives
// are listed again with their sheets; a new installation is offered no data
// upgrade.
TEST_F(Pages2ReachProgramTest, ArchivedJobsComeBackWithTheirSheets) {
  MakeJob("Alpha", "job_alpha_reach", "Press 1");
  MakeJob("Beta", "job_beta_reach", "Press 2");
  // Shared with the program, so the test can still queue answers and read the requests during the
  // run.
  auto archiveDialogs = std::make_shared<TScriptedFileDialogs>();
  const std::string alpha = home / "Alpha.qdmarchive";
  const std::string beta = home / "Beta.qdmarchive";
  const int rc = RunProgram([&] {
    GlobalReportServer->SetSettingsDesktop(archiveDialogs, [](const std::string&) {});
    Go("#/jobs");
    ASSERT_TRUE(Until("document.querySelectorAll('tr.job').length === 2")) << JobNames() << Errors();
    // No row is picked yet, so there is nothing to export.
    EXPECT_EQ(Eval("document.querySelector('button.export-jobs').disabled"), true);
    for (const char* name : {"Alpha", "Beta"}) Eval(RowOf(name) + ".querySelector('td.pick input').click()");
    // One answer per picked job, queued before the click and in the order the export asks: Alpha,
    // then Beta. The requests checked below confirm that order.
    archiveDialogs->Push({alpha});
    archiveDialogs->Push({beta});
    Click("button.export-jobs");
    // The files themselves are the sign that the export has run; the page is not asked.
    ASSERT_TRUE(RunLoopUntil([&] { return fs::exists(alpha) && fs::exists(beta); }, 60s)) << Errors();
    // Has to be an ASSERT, since the next lines index both requests.
    ASSERT_EQ(archiveDialogs->Requests().size(), 2u);
    EXPECT_EQ(archiveDialogs->Requests()[0].options.fileName, "Alpha.qdmarchive");
    EXPECT_EQ(archiveDialogs->Requests()[1].options.fileName, "Beta.qdmarchive");

    // Deleting relies on the rows still being picked from the export; nothing picks them again.
    Click("button.delete");
    Click("button.confirm-delete");
    // With the list empty, a row seen later can only come from an import.
    ASSERT_TRUE(Until("document.querySelectorAll('tr.job').length === 0")) << JobNames() << Errors();

    // Imports run one at a time: the answer is queued, the button clicked, and the result awaited
    // before the next file.
    for (const auto& [file, name] : {std::pair{alpha, "Alpha"}, std::pair{beta, "Beta"}}) {
      archiveDialogs->Push({file});
      Click("button.import-job");
      // Only the start of the text is compared, for example "Job imported: Alpha", so more may
      // follow it.
      ASSERT_TRUE(Until("document.querySelector('.archive-result').textContent.indexOf(" +
                        json(std::string("Job imported: ") + name).dump() + ") === 0"))
          << Eval("document.querySelector('.archive-result').textContent").dump() << Errors();
      EXPECT_TRUE(Until(Shows("td.job-name", name))) << JobNames();
    }
    EXPECT_EQ(Errors(), "[]");
    // Null means the element was never created, which is stricter than being hidden.
    EXPECT_EQ(Eval("document.getElementById('upgrade-progress')"), json());
    EXPECT_EQ(Eval("seen.filter(function (id) { return id.indexOf('upgrade:') >= 0; })"), json::array());
  });
  EXPECT_EQ(rc, 0);
  // The database name is read from the new index entry instead of reusing the one given to
  // MakeJob, so the check holds whichever database the import chose.
  for (const char* name : {"Alpha", "Beta"}) {
    const std::string db = client->GetDocument("velmora-jobs-report", name).value("db_name", "");
    ASSERT_FALSE(db.empty()) << name;
    for (const char* sheet : {"measurement_1", "measurement_2"})
      EXPECT_TRUE(client->IsDocumentAvailable(db, sheet)) << name << " " << sheet;
  }
}

// A filter saved under a name is kept in the configuration, chosen again
// after a restart, and deleted.
TEST_F(Pages2ReachProgramTest, SavedJobFiltersAreKeptChosenAndDeleted) {
  // Neither condition is enough alone: "alpha" fits Alpha one and Alpha two, Press 1 fits Alpha
  // one and Beta. Only both together leave one row.
  MakeJob("Alpha one", "job_alpha_filter", "Press 1");
  MakeJob("Alpha two", "job_alpha2_filter", "Press 2");
  MakeJob("Beta", "job_beta_filter", "Press 1");
  // Type would send change, while this text field is driven by an input event. The lower-case text
  // also shows that case does not matter.
  const std::string typeText =
      "(function (f) { f.value = 'alpha'; f.dispatchEvent(new Event('input')); return 0; })"
      "(document.querySelector('input.job-filter-text'))";
  int rc = RunProgram([&] {
    Go("#/jobs");
    ASSERT_TRUE(Until("document.querySelectorAll('tr.job').length === 3")) << JobNames() << Errors();
    Eval(typeText);
    Type("select.job-filter-press", "Press 1");
    EXPECT_TRUE(Until("document.querySelectorAll('tr.job').length === 1")) << JobNames();
    EXPECT_EQ(Texts("td.job-name"), json::array({"Alpha one"}));
    Type("input.filter-name", "Alpha on press 1");
    Click("button.save-filter");
    // Waiting for the list to select the new name keeps the program from being ended before the
    // filter is saved.
    EXPECT_TRUE(Until("document.querySelector('select.saved-filters').value === 'Alpha on press 1'")) << Errors();
  });
  ASSERT_EQ(rc, 0);
  // The whole object is compared, so an extra filter or an extra member would fail too.
  EXPECT_EQ(json::parse(client->GetDocument("velmora-central", "config-report")["saved_job_filters"].dump()),
            json({{"Alpha on press 1", {{"text", "alpha"}, {"press", "Press 1"}}}}));

  // All three jobs are listed at first: a saved filter takes effect only when it is chosen.
  // Choosing it must also fill in the press field.
  rc = RunProgram([&] {
    Go("#/jobs");
    ASSERT_TRUE(Until("document.querySelectorAll('tr.job').length === 3")) << JobNames() << Errors();
    Type("select.saved-filters", "Alpha on press 1");
    EXPECT_TRUE(Until("document.querySelectorAll('tr.job').length === 1")) << JobNames();
    EXPECT_EQ(Eval("document.querySelector('select.job-filter-press').value"), "Press 1");
    Click("button.delete-filter");
    // One option stays when no filter is saved, so a count of 1 means that the filter is gone.
    EXPECT_TRUE(Until("document.querySelectorAll('select.saved-filters option').length === 1")) << Errors();
  });
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(client->GetDocument("velmora-central", "config-report")["saved_job_filters"], json::object());
}

// An installation of an earlier version: the page shows the upgrade's
// steps and its end, and the target sets are moved.
TEST_F(Pages2ReachProgramTest, TheDataUpgradeOfAnEarlierVersionRunsWithProgress) {
  // Of the three flags one is already true, which leaves two steps to run; the progress bar's
  // maximum of 2 below depends on this.
  Put("velmora-central", {{"_id", "config-report"},
                          {"upgraded_rgb_codes", false},
                          {"upgraded_scoring_ids", true},
                          {"upgraded_targetsets_moved", false}});
  Put("velmora-central", {{"_id", "targetset_Old press"}, {"type", "targetset"}, {"name", "Old press"}});
  const int rc = RunProgram([&] {
    // The upgrade may be finished before the body starts, so the test waits for the final state
    // and not for a message. The element may also not exist yet, hence the check for null. The
    // limit is twice the usual one.
    ASSERT_TRUE(Until("(function (e) { return !!e && !e.hidden && "
                      "e.querySelector('.upgrade-step').textContent === 'The data is up to date.'; })"
                      "(document.getElementById('upgrade-progress'))",
                      120s))
        << Eval("seen").dump() << Errors();
    // Two steps announced, both finished.
    EXPECT_EQ(Eval("document.querySelector('#upgrade-progress progress').max"), 2);
    EXPECT_EQ(Eval("document.querySelector('#upgrade-progress progress').value"), 2);
    Click("#upgrade-progress button.upgrade-close");
    EXPECT_EQ(Eval("document.getElementById('upgrade-progress').hidden"), true);
    EXPECT_EQ(Errors(), "[]");
  });
  EXPECT_EQ(rc, 0);
  // The target set keeps its id and is now found in the other database.
  EXPECT_TRUE(client->IsDocumentAvailable("velmora-targetsets", "targetset_Old press"));
  EXPECT_EQ(client->GetDocument("velmora-central", "config-report")["upgraded_targetsets_moved"], true);
}

// A CGATS file becomes a target set under the name the page asks for; a
// CxF job template is merged into the target set chosen on the page.
TEST_F(Pages2ReachProgramTest, TargetSetFilesOfOtherProgramsAreImported) {
  // The samples are copied into the test's home, and the program is given the copies, so the
  // source tree stays untouched.
  const std::string source = std::string(VEL_SOURCE_DIR) + "/tests/";
  const std::string cgats = home.Write("files/press.txt", Read(source + "colour/targetsets/cgats_full.txt"));
  const std::string cxf = home.Write("files/template.cxf", Read(source + "tasks/templates/job-template.cxf"));
  Put("velmora-targetsets", {{"_id", "targetset_Press A"}, {"type", "targetset"}, {"name", "Press A"}});
  // The ink's id is built from the target set's id and the colour. Its Lab values differ from the
  // template's in all three numbers, so a merge that changes nothing would be noticed.
  Put("velmora-targetsets", {{"_id", "inktarget_targetset_Press A_cyan"},
                             {"type", "inktarget"},
                             {"targetset_id", "targetset_Press A"},
                             {"color", "cyan"},
                             {"color_id", "cyan"},
                             {"lab", {{"target", {56, -36, -51}}}},
                             {"density", {{"target", 1.2}}}});
  auto targetsetDialogs = std::make_shared<TScriptedFileDialogs>();
  const int rc = RunProgram([&] {
    GlobalReportServer->SetTargetsetFileDialogs(targetsetDialogs);
    Go("#/targetsets");
    ASSERT_TRUE(Until(Shows("td.targetset-name", "Press A"))) << Errors();

    targetsetDialogs->Push({cgats});
    Click("button.import-cgats-file");
    ASSERT_TRUE(Until("!document.querySelector('.cgats-part').hidden")) << Eval("seen").dump() << Errors();
    // The page proposes this name; replacing it shows that the typed name is the one used.
    EXPECT_EQ(Eval("document.querySelector('input.cgats-name').value"), "Offset coated FOGRA39 sample");
    Type("input.cgats-name", "From CGATS");
    Click("button.cgats-import");
    ASSERT_TRUE(Until(Shows("td.targetset-name", "From CGATS"))) << Eval("seen").dump() << Errors();

    // The merge goes into the chosen target set, so Press A is selected again after the CGATS
    // import.
    Eval("Array.from(document.querySelectorAll('td.targetset-name')).find(function (e) {"
         " return e.textContent === 'Press A'; }).click()");
    targetsetDialogs->Push({cxf});
    Click("button.import-file");
    // The page reports success in the same place as errors, so an entry here is expected and its
    // text decides.
    ASSERT_TRUE(Until("document.querySelectorAll('#errors div').length > 0")) << Eval("seen").dump();
    EXPECT_EQ(Texts("#errors div"),
              json::array({"Import complete: G7 parameters have been merged into the current targetset"}));
  });
  EXPECT_EQ(rc, 0);
  // The id is the plain name, without the "targetset_" prefix that Press A has.
  EXPECT_TRUE(client->IsDocumentAvailable("velmora-targetsets", "From CGATS"));
  const TJson cyan = client->GetDocument("velmora-targetsets", "inktarget_targetset_Press A_cyan");
  // The stored cyan was 56, -36, -51 before the merge.
  EXPECT_EQ(cyan["lab"]["target"], json({55.12, -37.0, -50.0}));
}

// The keyboard program of the settings that cannot be started is named
// with the reason.
TEST_F(Pages2ReachProgramTest, AKeyboardThatCannotStartIsNamed) {
  // Changes a copy of the current settings, so everything SetUp prepared is kept. The path lies in
  // the test's home, where nothing creates such a file.
  SystemSettings settings = *TSettings::Get();
  const std::string keyboard = home / "no-such-keyboard";
  settings.onScreenKeyboard = keyboard;
  TSettings::Set(settings);
  const int rc = RunProgram([&] {
    // Needs no Go first, as the keyboard button is already there on the start page.
    Click("#keyboard");
    ASSERT_TRUE(Until("document.querySelectorAll('#errors div').length > 0"));
    // rfind with position 0 tests for a prefix. The reason after the last colon must follow, but
    // its wording is left open.
    EXPECT_EQ(Texts("#errors div")[0].get<std::string>().rfind(
                  "The on-screen keyboard cannot be started: Cannot start " + keyboard + ": ", 0),
              0u)
        << Errors();
  });
  EXPECT_EQ(rc, 0);
}

}  // namespace
}  // namespace vel::test
