// The command service's target-set commands through the page's native
// functions, against the development database server: a CGATS import picked
// in a scripted file dialog, listing and deleting sets with the reloads they
// broadcast, the export with its file shown, the file imports waiting for
// confirmation, and the dialogs that cannot open.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "common/Str.h"
#include "documents/ConfigDesign.h"
#include "shell/FileDialogs.h"
#include "shell/commands/NativeDispatch.h"
#include "shell/commands/NativeTable.h"
#include "tests/common/TempFolder.h"
#include "tests/shell/ReportServerFixture.h"

namespace vel::test {
namespace {

using namespace std::chrono_literals;

// Runs a command service against freshly prepared databases and calls its commands through the
// native table or directly. Paths pushed to the scripted dialogs are the picks, and they arrive
// only when the main loop runs, so a test first starts a command and then runs the loop until a
// broadcast or an answer comes. A command's answer can be "{}" on failure as well as on success,
// so refusals are checked in the service's last error, and effects in the databases, the data
// store or the written files.
constexpr const char* kTargetsets = "velmora-targetsets";
constexpr const char* kSpots = "velmora-spots";
constexpr const char* kColors = "velmora-colors";

std::string Fixture(const std::string& name) {
  return std::string(VEL_SOURCE_DIR) + "/tests/colour/targetsets/" + name;
}

// The arguments of ImportCGATS as the page would send them; the tests pass them on as one JSON
// string, not as an object. The set is stored under this name, whatever the picked file is called.
TJson ImportParams(const std::string& name) {
  return {{"name", name},         {"cmy1", {10, 6, 6}},   {"cmy2", {25, 19, 19}},
          {"cmy3", {50, 40, 40}}, {"cmy4", {75, 64, 64}}, {"cmy5", {90, 80, 80}},
          {"default_grays", "ECI-Fogra39"}};
}

class ReportTargetsetsTest : public ReportServerFixture {
 protected:
  void SetUp() override {
    ReportServerFixture::SetUp();
    client = std::make_unique<TCouchDBIndy>(TestDbServer::Shared().Url());
    FreshDatabases(TestDbServer::Shared());
    // Deleting first keeps sets, spots and colours of an earlier test out of this one. The designs
    // are installed afterwards, because deleting a database also removes the design documents in
    // it.
    for (const char* db : {kTargetsets, kSpots, kColors}) client->DeleteDatabase(db);
    InstallObjectDatabaseDesigns(*client);
    MakeService();
    dialogs = std::make_shared<TScriptedFileDialogs>(loop);
    service->SetTargetsetFileDialogs(dialogs);
    // These are raw pointers to the service made above. Once a test resets or remakes the service
    // they are stale, so a native call after that needs them set again.
    services.hostServer = service.get();
    services.errors = &service->Errors();
    services.reportServer = service.get();
    services.revealFile = [this](const std::string& path) { revealed.push_back(path); };
  }

  // Starts a native call through the program's table; its answer as the
  // bridge sends it arrives in the returned value, at once or later.
  std::shared_ptr<std::optional<std::string>> Start(const std::string& name, const TJson& arguments) {
    // Shared between the caller and the callback, so an answer that comes after Start has returned
    // still has a place to go. An empty optional means not answered yet, which differs from an
    // empty answer.
    auto answer = std::make_shared<std::optional<std::string>>();
    DispatchNative(NativeTable(), name, arguments, services, [answer](const std::string& a) { *answer = a; });
    return answer;
  }
  // A call answered at once.
  std::string Call(const std::string& name, const TJson& arguments = TJson::array()) {
    const auto answer = Start(name, arguments);
    // A command that waits for a dialog fails here; such commands go through Start and a run of
    // the loop.
    EXPECT_TRUE(answer->has_value()) << name << " did not answer at once";
    return answer->value_or("");
  }
  // The value of an answer {"r": value}.
  static TJson Value(const std::string& answer) { return TJson::parse(answer).value("r", TJson()); }

  // A broadcast that was already counted ends the wait at once, so clear the broadcasts before
  // waiting for a second one of the same name. A timeout fails the test but lets it run on.
  void WaitFor(const std::string& broadcast) {
    EXPECT_TRUE(loop->RunUntil([&] { return Count(broadcast) > 0; }, 30s)) << broadcast;
  }
  TJson LastError() const { return TJson::parse(service->GetLastError()); }
  void Put(const std::string& db, TJson doc) { client->SaveDocument(db, doc); }

  std::unique_ptr<TCouchDBIndy> client;
  std::shared_ptr<TScriptedFileDialogs> dialogs;
  TNativeServices services;
  std::vector<std::string> revealed;
  TempFolder files;
};

TEST_F(ReportTargetsetsTest, PickedCgatsIsImportedListedAndDeleted) {
  const std::string path = files.Write("press run.txt", TStr::ReadUnicodeSafe(Fixture("cgats_full.txt")));
  dialogs->Push({path});
  service->PickTargetsetFileForImport();
  // The text after "import:cgats:" is neither the picked file's name nor the name the set is
  // stored under, "Press run".
  WaitFor("import:cgats:Offset coated FOGRA39 sample");
  ASSERT_EQ(dialogs->Requests().size(), 1u);
  EXPECT_EQ(dialogs->Requests()[0].options.filters[0].masks, "*.cxf;*.txt;*.cgats;*.json");

  // The page answers with its parameters; the stored file is imported.
  EXPECT_EQ(Call("ImportCGATS", {WriteJson(ImportParams("Press run"))}), "{}");
  EXPECT_EQ(Count("done:cgats:Press run"), 1);
  // The second import under the same name also answers "{}"; the refusal shows only in the last
  // error.
  EXPECT_EQ(Call("ImportCGATS", {WriteJson(ImportParams("Press run"))}), "{}");
  EXPECT_EQ(LastError().dump(), TJson({{"title", "Error saving targetset"}, {"content", "Targetset already exists"}}).dump());

  const TJson listed = TJson::parse(Value(Call("GetTargetsets")).get<std::string>());
  ASSERT_TRUE(listed.contains("Press run")) << listed.dump();
  const TJson set = listed["Press run"];
  // The name serves as the document id, so a second set of the same name would collide with the
  // first.
  EXPECT_EQ(set.value("_id", ""), "Press run");

  // Deleting reloads the data store's family and tells the page.
  service->ReloadObjects("targetsets");
  // Shows that the set was in the data store, so that its absence further down is the work of the
  // delete.
  EXPECT_TRUE(service->DataStore().targetsetsDocs.contains("Press run"));
  // Leaves only what the delete broadcasts, so the comparison below also proves that it reloads
  // one family, once.
  broadcasts.clear();
  EXPECT_EQ(Call("DeleteTargetset", {"Press run", set["_id"], set["_rev"], false}), "{}");
  EXPECT_EQ(broadcasts, std::vector<std::string>{"loaded:targetsets"});
  EXPECT_FALSE(service->DataStore().targetsetsDocs.contains("Press run"));
  EXPECT_EQ(Stored(TestDbServer::Shared(), kTargetsets, "Press run"), nullptr);
}

TEST_F(ReportTargetsetsTest, ReadsAnswerThroughTheTableByKind) {
  TJson set = {{"_id", "ts1"}, {"type", "targetset"}, {"name", "Set 1"}};
  // The ink is stored without a targetset_id; GetInktarget below has to supply "ts1" from the set
  // that holds it.
  set["inks"]["paper"] = {{"color_id", "paper"}, {"lab", {{"target", {95.0, 0.0, -2.0}}}}};
  Put(kTargetsets, set);
  Put(kSpots, {{"_id", "sp1"},
               {"type", "inktarget"},
               {"targetset_id", "spots"},
               {"color_id", "Orange"},
               {"color_type", "Spot"}});

  const TJson paperTarget = TJson::parse(Value(Call("GetInktarget", {"ts1", "paper"})).get<std::string>());
  EXPECT_EQ(paperTarget.value("targetset_id", ""), "ts1") << paperTarget.dump();
  const double paper = Value(Call("GetPaperNDPC", {"ts1"})).get<double>();
  EXPECT_GT(paper, 0.0);
  // The paper's target is 95, 0, -2, yet the value equals the one calculated from 95 alone: only
  // the first component counts.
  EXPECT_DOUBLE_EQ(Value(Call("CalculateVisualDNDPC", {95.0})).get<double>(), paper);
  // An unknown set gives a number and no error. Comparing the dump tells 0.0 from an integer 0 and
  // from null.
  EXPECT_EQ(Value(Call("GetPaperNDPC", {"no such set"})).dump(), "0.0");
  EXPECT_EQ(TJson::parse(Value(Call("GetInktargets", {"ts1"})).get<std::string>()).size(), 1u);
  const TJson spots = TJson::parse(Value(Call("GetSpotInktargets", {"spots", ""})).get<std::string>());
  ASSERT_TRUE(spots.is_array());
  EXPECT_EQ(spots.size(), 1u);
  // The value is itself a string holding JSON, hence the quotes around the brackets; the other
  // list reads are parsed a second time for the same reason.
  EXPECT_EQ(Value(Call("GetPreinstalledTargetsets")).dump(), R"("[]")");
}

TEST_F(ReportTargetsetsTest, ExportWaitsForTheDialogAndShowsTheWrittenFile) {
  Put(kTargetsets, TJson{{"_id", "ts1"}, {"type", "targetset"}, {"name", "Set 1"}});
  const std::string target = files / "chosen";
  dialogs->Push({target});
  auto answer = Start("ExportTargetset", {"Set 1"});
  EXPECT_FALSE(answer->has_value());  // the dialog is still open
  ASSERT_TRUE(loop->RunUntil([&] { return answer->has_value(); }, 10s));
  EXPECT_EQ(**answer, "{}");
  // The picked path had no extension, so "chosen" is written and shown as "chosen.json".
  EXPECT_EQ(revealed, std::vector<std::string>{target + ".json"});
  EXPECT_EQ(TJson::parse(TStr::ReadUnicodeSafe(target + ".json")).value("_id", ""), "ts1");
  EXPECT_EQ(dialogs->Requests().back().options.fileName, "Set 1.json");

  // No second path was pushed, which the scripted dialog treats as a cancel. The call must still
  // end, and the count of shown files stays at one.
  answer = Start("ExportTargetset", {"Set 1"});  // cancelled
  ASSERT_TRUE(loop->RunUntil([&] { return answer->has_value(); }, 10s));
  EXPECT_EQ(revealed.size(), 1u);
}

TEST_F(ReportTargetsetsTest, DialogAnswersAfterTheServiceEndedAreDropped) {
  Put(kTargetsets, TJson{{"_id", "ts1"}, {"type", "targetset"}, {"name", "Set 1"}});
  const std::string late = files / "late.json";
  // The three paths are pushed in the order in which the commands below open their dialogs:
  // export, target set import, CGATS pick.
  dialogs->Push({late});
  dialogs->Push({files.Write("sets.json", R"([{"_id": "x", "type": "targetset", "name": "Late"}])")});
  dialogs->Push({files.Write("run.txt", TStr::ReadUnicodeSafe(Fixture("cgats_full.txt")))});
  const auto answer = Start("ExportTargetset", {"Set 1"});
  service->ImportTargetset("");
  service->PickTargetsetFileForImport();
  // The service goes before the loop has run, so all three dialog answers are still pending; the 3
  // from RunPending proves that they were delivered and not just lost.
  service.reset();
  EXPECT_EQ(loop->RunPending(), 3);
  // The page's call still ends, undefined; nothing was written or started.
  EXPECT_EQ(answer->value_or("no answer"), "{}");
  EXPECT_FALSE(std::filesystem::exists(late));
  EXPECT_TRUE(revealed.empty());
  EXPECT_TRUE(broadcasts.empty());
}

TEST_F(ReportTargetsetsTest, DialogsThatCannotOpenBecomePageErrors) {
  service->SetTargetsetFileDialogs(nullptr);
  const TJson cannotOpen = {{"title", "Error on initialization"},
                            {"content", "Cannot open the file dialog: no file dialogs in this run"}};

  service->PickTargetsetFileForImport();
  EXPECT_EQ(LastError().dump(), cannotOpen.dump());
  // Overwrites the last error. All three commands report the same text, so without this a later
  // check could pass on the message of an earlier command.
  service->RaiseError("", "");
  service->ImportTargetset("Set 1");
  EXPECT_EQ(LastError().dump(), cannotOpen.dump());
  service->RaiseError("", "");
  EXPECT_EQ(Call("ExportTargetset", {"Set 1"}), "{}");
  EXPECT_EQ(LastError().dump(), cannotOpen.dump());
  EXPECT_TRUE(revealed.empty());
}

TEST_F(ReportTargetsetsTest, ImportedFilesWaitForTheConfirmationOfThePage) {
  const std::string file =
      files.Write("sets.json", R"([{"_id": "x", "type": "targetset", "name": "Imported", "backing": ""}])");
  dialogs->Push({file});
  // Before any import the pending object is empty, not null, so the page can parse the answer in
  // either case.
  EXPECT_EQ(Value(Call("GetPendingImport", {"targetsets"})).dump(), R"("{}")");
  service->ImportTargetset("");
  WaitFor("targetset:importready");
  // Pending objects are grouped by kind and then by name, and asking for another kind, as with
  // "presses" below, does not return them.
  const TJson pending = TJson::parse(Value(Call("GetPendingImport", {"targetsets"})).get<std::string>());
  EXPECT_EQ(pending["targetsets"]["Imported"].value("name", ""), "Imported") << pending.dump();
  EXPECT_EQ(Value(Call("GetPendingImport", {"presses"})).dump(), R"("{}")");

  // A CxF job template needs a selected target set: nothing starts.
  dialogs->Push({Fixture("cxf3_plain.cxf")});
  service->ImportTargetset("");
  // Waits for the error broadcast, since the file is looked at only after the dialog's answer has
  // come through the loop.
  ASSERT_TRUE(loop->RunUntil([&] { return Count("error") > 0; }, 10s));
  EXPECT_EQ(LastError().value("title", ""), "Targetset import");
}

TEST_F(ReportTargetsetsTest, ConfigObjectsAreDeletedByIdOnlyAndReloaded) {
  Put(TReportServer::kCentralDB, TJson{{"_id", "press_4"}, {"type", "press"}, {"name", "XL 4"}});
  // An empty and a blank id must both be refused: in CouchDB a DELETE on a path without a document
  // id addresses the whole database. The check after the loop shows that the press is still there.
  for (const char* id : {"", " "}) {
    EXPECT_EQ(Call("DeleteConfigObject", {id, "", "presses"}), "{}");
    EXPECT_EQ(LastError().dump(), TJson({{"title", "Error calling host function"},
                                         {"content", "DeleteConfigObject"},
                                         {"reason", "No document id given"}})
                                      .dump());
  }
  EXPECT_TRUE(client->IsDocumentAvailable(TReportServer::kCentralDB, "press_4"));

  EXPECT_EQ(Call("DeleteConfigObject",
                 {"press_4", client->GetDocumentRevision(TReportServer::kCentralDB, "press_4"), "presses"}),
            "{}");
  // The reload may be announced after the call has answered, so it is waited for and not compared
  // at once.
  WaitFor("loaded:presses");
  EXPECT_FALSE(client->IsDocumentAvailable(TReportServer::kCentralDB, "press_4"));
}

TEST_F(ReportTargetsetsTest, StartUpLoadsTheColoursAndKeepsTheUsersOwn) {
  // A fresh server gets the standard colours at the first start.
  service->Bootstrap();
  EXPECT_EQ(service->DataStore().colorDocs["cyan"]["lab"]["target"].dump(), "[55,-37,-50]");
  // The streamed message is evaluated only when the check fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(messages.empty()) << messages.front();

  // A colour the user changed is loaded as it is, never replaced.
  Put(kColors, TJson{{"_id", "cyan"},
                     {"_rev", client->GetDocumentRevision(kColors, "cyan")},
                     {"type", "color"},
                     {"lab", {56, -37, -50}}});
  // A new service stands for the next program start, with the databases kept. The changed colour
  // holds a plain array where the standard one has "target", so a replacement or a merge would
  // show.
  MakeService();
  service->Bootstrap();
  EXPECT_EQ(service->DataStore().colorDocs["cyan"]["lab"].dump(), "[56,-37,-50]");
  EXPECT_TRUE(messages.empty()) << messages.front();
}

}  // namespace
}  // namespace vel::test
