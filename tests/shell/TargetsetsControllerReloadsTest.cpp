// The command service's side of the target-set controller: the reaction to
// each callback code, the object reloads (through the controller or the
// object-loading task), and the target-set commands that run as tasks,
// against the development database server and a recording page.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "shell/service/ObjectReloads.h"
#include "tasks/ManualMainLoop.h"
#include "tests/tasks/TargetsetWorld.h"

namespace vel::test {
namespace {

using Cb = TTargetsetCallbackType;
using namespace std::chrono_literals;

// What the page was told, in order: "broadcast <text>" or "error <title>|<content>".
struct TRecordingPage {
  std::vector<std::string> seen;
  // The callbacks hold a pointer to this recorder, so it must outlive the object that receives
  // them. The third one answers a single known text and gives an empty string for the rest; the
  // import test still expects the English title and filter name for those.
  TObjectReloadsPage Page() {
    return {[this](const std::string& message) { seen.push_back("broadcast " + message); },
            [this](const std::string& title, const std::string& content) {
              seen.push_back("error " + title + "|" + content);
            },
            [](const std::string& english) { return english == "QDMove targetsets" ? "Target sets" : ""; }};
  }
};

class TScriptedImportDialog : public ITargetsetImportDialog {
 public:
  std::deque<std::optional<std::vector<std::string>>> answers;
  std::vector<TImportFilesRequest> requests;
  // The request is recorded before the script is consulted, so a dialog that fails to open still
  // counts as asked. The answer is copied before it is popped and is delivered before this method
  // returns. An empty optional stands for a cancelled dialog.
  void PickImportFiles(const TImportFilesRequest& request, TPickedFiles answer) override {
    requests.push_back(request);
    if (answers.empty()) throw EGeneralError("no display");
    auto chosen = answers.front();
    answers.pop_front();
    answer(chosen);
  }
};

class TargetsetsReloadsTest : public TargetsetWorld {
 protected:
  // The spot database is deleted before the designs are installed, so spot sets of an earlier test
  // cannot appear in the lists.
  void SetUp() override {
    TargetsetWorld::SetUp();
    client->DeleteDatabase("velmora-spots");
    InstallObjectDatabaseDesigns(*client);
    loop = std::make_shared<TManualMainLoop>();
    // Every family starts empty, as in the command service.
    for (TJson* family : {&store.targetsetsDocs, &store.spotTargetsetsDocs, &store.pressesDocs, &store.scoringDocs,
                          &store.autoMatchDocs, &store.colorDocs})
      *family = TJson::object();
    dialog = std::make_shared<TScriptedImportDialog>();
    // The controller and the reloads need each other. The callback looks up the reloads only when
    // it runs, so the controller must not call back before they are created below. It gets no
    // dialogs, which the test on missing dialogs relies on.
    controller = std::make_unique<TTargetsetsController>(
        [this](Cb code, const TJson& payload) { reloads->CallbackTargetsets(code, payload); }, nullptr,
        std::make_shared<TCouchDBIndy>(TestDbServer::Shared().Url()));
    const TTaskStarter pool = PoolTaskStarter(loop);
    reloads = std::make_unique<TObjectReloads>(
        store, importedTargetset, *controller, page.Page(),
        [this, pool](std::shared_ptr<TParallelBase> worker, const TTaskStartParams& params,
                     TTaskStatusHandler handler) {
          // Counts the tasks before passing them on to the pool, so a test can tell a reload
          // through a task from one made directly by the controller.
          ++tasksStarted;
          pool(std::move(worker), params, std::move(handler));
        },
        dialog, client);
  }

  // Runs the main loop until the page has been told `count` things.
  void WaitForPage(std::size_t count) {
    // The count is the total since the list was last cleared, not the number of new messages. A
    // timeout marks the test as failed but lets it go on.
    EXPECT_TRUE(loop->RunUntil([&] { return page.seen.size() >= count; }, 30s)) << page.seen.size();
  }

  std::shared_ptr<TManualMainLoop> loop;
  TReportDataStore store;
  TJson importedTargetset;
  std::shared_ptr<TScriptedImportDialog> dialog;
  TRecordingPage page;
  std::unique_ptr<TTargetsetsController> controller;
  // Declared after the controller, so it is destroyed first, while the controller it was given
  // still exists.
  std::unique_ptr<TObjectReloads> reloads;
  int tasksStarted = 0;
};

// The callbacks are called directly, without a controller action. The two stored sets are there
// for the codes that reload a list, ImportComplete and DeleteDone.
TEST_F(TargetsetsReloadsTest, EachCallbackCodeReachesThePage) {
  Put(kTargetsetsDB, TargetsetFixture("ts1", "Set 1"));
  Put("velmora-spots", {{"_id", "sp1"}, {"type", "spot-targetset"}, {"name", "Spots 1"}});
  const struct {
    Cb code;
    TJson payload;
    const char* seen;
  } cases[] = {
      {Cb::tctInvalidFile, TJson(), "error Invalid file format|"},
      {Cb::tctCGATSError, {{"error_fields", {"cyan", "cmy"}}}, R"(error Error preventing import|Not found: ["cyan","cmy"])"},
      {Cb::tctCGATSDone, {{"name", "A"}}, "broadcast done:cgats:A"},
      {Cb::tctSaveError, {{"error", "Targetset already exists"}}, "error Error saving targetset|Targetset already exists"},
      {Cb::tctAlreadyExists, TJson::object(), "broadcast targetset:exists"},
      {Cb::tctFromMeasurement, {{"name", "M"}}, "broadcast done:measurementtargetset:M"},
      {Cb::tctImportError, {{"error", "refused"}}, "error Error importing targetset|refused"},
      {Cb::tctImportComplete, TJson(), "broadcast loaded:targetsets"},
      {Cb::tctDeleteDone, {{"type", "spot_targetsets"}}, "broadcast loaded:spot_targetsets"},
  };
  // Clearing the list first makes the comparison exact: one code gives one message and nothing
  // else.
  for (const auto& c : cases) {
    page.seen.clear();
    reloads->CallbackTargetsets(c.code, c.payload);
    EXPECT_EQ(page.seen, std::vector<std::string>{c.seen}) << static_cast<int>(c.code);
  }
  // The lists are keyed by the set's name, so document ts1 is found under "Set 1". No task was
  // started, so these reloads went through the controller.
  EXPECT_EQ(reloads->Objects().targetsetsDocs["Set 1"]["_id"], "ts1");
  EXPECT_EQ(reloads->Objects().spotTargetsetsDocs["Spots 1"]["_id"], "sp1");
  EXPECT_EQ(tasksStarted, 0);
}

TEST_F(TargetsetsReloadsTest, ParamsNeededStoresTheFileForTheNextImport) {
  const std::string path = temp.Write("s.txt", TStr::ReadUnicodeSafe(std::string(VEL_SOURCE_DIR) +
                                                                    "/tests/colour/targetsets/cgats_full.txt"));
  // The callback has to do two things: tell the page, and hand the path and format to the
  // controller. The import below works without a call to StoreFileForImport by the test, which
  // proves the second.
  reloads->CallbackTargetsets(Cb::tctCGATSParamsNeeded, {{"format", "cgats"}, {"path", path}, {"name", "N"}});
  EXPECT_EQ(page.seen, std::vector<std::string>{"broadcast import:cgats:N"});
  controller->ImportCGATS({{"name", "Stored"}, {"cmy1", {10, 6, 6}}, {"cmy2", {25, 19, 19}},
                           {"cmy3", {50, 40, 40}}, {"cmy4", {75, 64, 64}}, {"cmy5", {90, 80, 80}},
                           {"default_grays", "ECI-Fogra39"}});
  EXPECT_EQ(page.seen.back(), "broadcast done:cgats:Stored");
}

TEST_F(TargetsetsReloadsTest, ControllerWithoutDialogsRaisesInsteadOfCrashing) {
  bool ended = false;
  // The missing dialogs must show as an exception before the answer callback runs, so "ended"
  // stays false and the page hears nothing.
  EXPECT_THROW(controller->ExportTargetset("Set 1", [&](const std::string&) { ended = true; }), EGeneralError);
  EXPECT_THROW(controller->PickTargetsetFileForImport(), EGeneralError);
  EXPECT_FALSE(ended);
  EXPECT_TRUE(page.seen.empty());
}

TEST_F(TargetsetsReloadsTest, TaskReloadAssignsItsFamilyOrKeepsItOnFailure) {
  Put(kCentral, {{"_id", "press_4"}, {"type", "press"}, {"name", "XL 4"}});
  reloads->ReloadObjects("presses");
  WaitForPage(1);
  EXPECT_EQ(page.seen, std::vector<std::string>{"broadcast loaded:presses"});
  EXPECT_EQ(reloads->Objects().pressesDocs["XL 4"]["_id"], "press_4");

  // No colour document was stored, so the family is assigned an empty object and the page is still
  // told that it was loaded.
  reloads->ReloadObjects("colors");
  WaitForPage(2);
  EXPECT_EQ(page.seen.back(), "broadcast loaded:colors");
  EXPECT_EQ(reloads->Objects().colorDocs, TJson::object());

  // With its database gone, the reload gives two messages, an error and then the usual "loaded",
  // which brings the total from 2 to 4. The presses read earlier stay in the store.
  client->DeleteDatabase(kCentral);
  reloads->ReloadObjects("presses");
  WaitForPage(4);
  EXPECT_EQ(page.seen[2], "error Error loading objects|Error loading presses");
  EXPECT_EQ(page.seen[3], "broadcast loaded:presses");
  EXPECT_EQ(reloads->Objects().pressesDocs["XL 4"]["_id"], "press_4");
}

TEST_F(TargetsetsReloadsTest, CloneReloadsTheTargetsetsOrReportsTheTaskError) {
  Put(kTargetsetsDB, TargetsetFixture("ts1", "Set 1"));
  // The request is JSON text. The copy is stored with its new name as its id, so "Copy" is both
  // key and _id.
  reloads->CloneTargetset(R"({"source": "Set 1", "target": "Copy"})");
  WaitForPage(1);
  EXPECT_EQ(page.seen, std::vector<std::string>{"broadcast loaded:targetsets"});
  EXPECT_EQ(reloads->Objects().targetsetsDocs["Copy"]["_id"], "Copy");

  // A failed clone gives the error alone, so the total rises by one and no reload is announced.
  reloads->CloneTargetset(R"({"source": "Nothing", "target": "Copy 2"})");
  WaitForPage(2);
  EXPECT_EQ(page.seen.back(), "error Error cloning targetset|Targetset not found");
}

TEST_F(TargetsetsReloadsTest, ImportedFilesWaitForConfirmation) {
  const std::string file = temp.Write(
      "sets.JSON", R"([{"_id": "x", "type": "targetset", "name": "Imported", "backing": ""}])");
  // The first answer is a usable file and the second holds no JSON. They are used up in this order
  // by the two imports below.
  dialog->answers = {std::vector<std::string>{file}, std::vector<std::string>{temp.Write("bad.json", "no json")}};
  EXPECT_EQ(reloads->GetPendingImport("targetsets"), "{}");

  reloads->ImportTargetset("");
  WaitForPage(1);
  EXPECT_EQ(page.seen, std::vector<std::string>{"broadcast targetset:importready"});
  // The waiting import is grouped by family and then by name. The id "x" from the file is replaced
  // by one made from type and name, "targetset_Imported".
  const TJson pending = TJson::parse(reloads->GetPendingImport("targetsets"));
  EXPECT_EQ(pending["targetsets"]["Imported"]["_id"], "targetset_Imported");
  EXPECT_EQ(reloads->GetPendingImport("presses"), "{}");

  ASSERT_EQ(dialog->requests.size(), 1u);
  const auto& request = dialog->requests[0];
  EXPECT_EQ(request.title, "Import targetset");
  ASSERT_EQ(request.filters.size(), 3u);
  EXPECT_EQ(request.filters[0].mask, "*.json;*.cxf");
  EXPECT_EQ(request.filters[1].name, "Target sets");
  EXPECT_EQ(request.filters[2].name, "CXF job templates");

  // A failing import keeps the one waiting.
  reloads->ImportTargetset("");
  WaitForPage(2);
  // Only the start of the message is compared; the rest describes the failure and is shown if the
  // check fails.
  EXPECT_EQ(page.seen.back().rfind("error Error importing targetset|", 0), 0u) << page.seen.back();
  EXPECT_EQ(TJson::parse(reloads->GetPendingImport("targetsets")), pending);
}

TEST_F(TargetsetsReloadsTest, CxfTemplateNeedsATargetsetAndDialogFailuresAreShown) {
  const std::string cxf = std::string(VEL_SOURCE_DIR) + "/tests/colour/targetsets/cxf3_plain.cxf";
  // Three answers serve four imports: a template, a cancelled dialog and a template again. The
  // fourth finds the script empty, so the dialog throws.
  dialog->answers = {std::vector<std::string>{cxf}, std::nullopt, std::vector<std::string>{cxf}};
  // Without a chosen set the template is refused before any task starts, so the message is there
  // at once and no waiting is needed.
  reloads->ImportTargetset("");
  EXPECT_EQ(page.seen, std::vector<std::string>{
                           "error Targetset import|CXF job templates are imported over an existing targetset. "
                           "Select a G7 targetset first then retry the import."});
  reloads->ImportTargetset("Set 1");  // cancelled
  EXPECT_EQ(page.seen.size(), 1u);
  EXPECT_EQ(tasksStarted, 0);

  // The name is looked up inside the task, so this error arrives through the main loop and the
  // task counter goes up to 1.
  reloads->ImportTargetset("No such set");
  WaitForPage(2);
  EXPECT_EQ(page.seen.back(), "error Targetset import|Targetset not found");
  EXPECT_EQ(tasksStarted, 1);

  reloads->ImportTargetset("Set 1");  // the dialog cannot open
  EXPECT_EQ(page.seen.back(), "error Error on initialization|Cannot open the file dialog: no display");
}

TEST_F(TargetsetsReloadsTest, DeleteConfigObjectRefusesBlankIdsAndReloads) {
  Put(kCentral, {{"_id", "press_4"}, {"type", "press"}, {"name", "XL 4"}});
  // In CouchDB a document address with an empty id is the address of the database itself, so
  // deleting there would remove the database. Blank ids must be refused before a request is sent.
  for (const char* id : {"", "  "}) EXPECT_THROW(reloads->DeleteConfigObject(id, "", "presses"), EGeneralError);
  EXPECT_TRUE(client->IsDocumentAvailable(kCentral, "press_4"));
  EXPECT_TRUE(page.seen.empty());

  // The current revision is passed along, as CouchDB refuses to delete a document without it. It
  // was the only press, so the reloaded family is empty.
  reloads->DeleteConfigObject("press_4", client->GetDocumentRevision(kCentral, "press_4"), "presses");
  WaitForPage(1);
  EXPECT_EQ(page.seen, std::vector<std::string>{"broadcast loaded:presses"});
  EXPECT_FALSE(client->IsDocumentAvailable(kCentral, "press_4"));
  EXPECT_EQ(reloads->Objects().pressesDocs, TJson::object());
}

TEST_F(TargetsetsReloadsTest, ColourDocumentsAreKeyedById) {
  Put(kColors, {{"_id", "cyan"}, {"type", "color"}, {"lab", {55, -37, -50}}});
  Put(kColors, {{"_id", "black"}, {"type", "color"}});
  // Loads directly, without a task, so the result can be read at once. Neither document has a
  // name, so the id has to be the key.
  reloads->LoadColorDocs();
  EXPECT_EQ(reloads->Objects().colorDocs["cyan"]["lab"][0], 55);
  EXPECT_EQ(reloads->Objects().colorDocs["black"]["_id"], "black");
}

}  // namespace
}  // namespace vel::test
