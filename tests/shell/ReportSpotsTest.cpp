// The command service's spot colour commands against the development
// server: a new spot from the template, spot target sets saved and deleted,
// the CxF import and export through scripted file dialogs, and the
// service's own ink-target save.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "couch/CouchDBIndy.h"
#include "documents/ConfigDesign.h"
#include "shell/FileDialogs.h"
#include "shell/commands/NativeDispatch.h"
#include "shell/commands/NativeTable.h"
#include "tests/shell/ReportServerFixture.h"

namespace vel {
namespace {

using namespace test;

// Holds the spot target sets together with their ink targets. SetUp deletes it before each test,
// so ids such as "targetset_Gold" can be used again from test to test.
constexpr const char* kSpots = "velmora-spots";

// Built from the source directory fixed at compile time, so the tests find their CxF files
// whatever the working directory is.
std::string SpotFile(const std::string& name) { return std::string(VEL_SOURCE_DIR) + "/tests/tasks/spots/" + name; }

// Binary mode keeps the bytes as the export wrote them. A file that can't be opened gives "",
// which then fails the searches for expected colours.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Drives the spot commands both directly on the service and through the native table. File dialogs
// take their answers from a script, and background results arrive only while the test runs the
// loop, so a test pushes the dialog's answer, starts the command and then runs until the callback
// or a broadcast came.
class ReportSpotsTest : public ReportServerFixture {
 protected:
  void SetUp() override {
    ReportServerFixture::SetUp();
    client = std::make_shared<TCouchDBIndy>(TestDbServer::Shared().Url());
    // Leftovers of an earlier test would make a name count as taken or a document count as saved,
    // so all three databases go before the designs are installed again.
    for (const char* db : {kSpots, "velmora-colors", "velmora-targetsets"}) client->DeleteDatabase(db);
    InstallObjectDatabaseDesigns(*client);
    client->CreateDatabase("velmora-colors");
    // The template behind GetFreshSpot. Its channel "K" and density 1.2 are what the tests expect
    // back where the caller gives no value of its own, while the empty dotgain is to be filled
    // from a curve.
    TJson spotTemplate = {{"_id", "spot"},         {"type", "inktarget"},
                          {"color_type", "Spot"},  {"channel", "K"},
                          {"density", {{"target", 1.2}}}, {"dotgain", {{"curve", ""}, {"targets", TJson::array()}}}};
    client->SaveDocument("velmora-colors", spotTemplate);
    MakeService();
    // Replaces the real desktop: dialogs answer from the script, and a file to be shown is only
    // noted in revealed.
    service->SetSpotsDesktop(dialogs, [this](const std::string& path) { revealed.push_back(path); });
  }

  TJson LastError() const { return TJson::parse(service->GetLastError()); }

  // Runs the service's background results until that broadcast came.
  void RunUntilBroadcast(const std::string& id) {
    // Counts from the last clear, so a broadcast of that id still in the list ends the wait at
    // once; tests clear broadcasts before they wait for the same id again. The ASSERT leaves only
    // this helper, not the test that called it.
    ASSERT_TRUE(loop->RunUntil([&] { return Count(id) > 0; }, std::chrono::seconds(60))) << id;
  }

  // Starts the import of a spot target set's colours from the dialog's next
  // answer, and runs until the page's call is answered.
  void Import(const std::string& targetsetId) {
    TReportServer::TSpotImport import;
    import.targetsetId = targetsetId;
    import.overwrite = true;
    bool answered = false;
    // The callback tells that the dialog is done, not that the colours are stored. Callers go on
    // to wait for "spots:imported" or "spin:hide" before they look at the database.
    service->ImportSpots(import, [&] { answered = true; });
    ASSERT_TRUE(loop->RunUntil([&] { return answered; }, std::chrono::seconds(10)));
  }

  // A native call through the program's table; the answer as the bridge
  // sends it ({"r": value}, or {} for undefined), "" while not given.
  std::shared_ptr<std::string> Call(const std::string& name, const TJson& arguments) {
    services.hostServer = service.get();
    services.errors = &service->Errors();
    services.reportServer = service.get();
    // The callback shares ownership of the string, because a dialog command answers only after
    // this method has returned. For the same reason services is a member and not a local.
    auto answer = std::make_shared<std::string>();
    DispatchNative(NativeTable(), name, arguments, services, [answer](const std::string& a) { *answer = a; });
    return answer;
  }

  TNativeServices services;
  std::shared_ptr<ICouchDB> client;
  // Initialized from loop while the fixture is constructed, so the base class must create the loop
  // in its constructor; its SetUp would be too late.
  std::shared_ptr<TScriptedFileDialogs> dialogs = std::make_shared<TScriptedFileDialogs>(loop);
  std::vector<std::string> revealed;
};

TEST_F(ReportSpotsTest, SavedSpotTargetSetsGetAnIdFromTheirNameAndNamesStayUnique) {
  // The name is returned, while the document's id becomes "targetset_" plus the name, here
  // "targetset_Gold".
  EXPECT_EQ(service->SaveSpotTargetset(R"({"name": "Gold", "tvi_curve": "ISO 2013"})"), "Gold");
  TJson stored = Stored(TestDbServer::Shared(), kSpots, "targetset_Gold");
  ASSERT_TRUE(stored.is_object());
  EXPECT_EQ(stored["name"], "Gold");
  EXPECT_EQ(stored["type"], "spot-targetset");
  EXPECT_EQ(stored["tvi_curve"], "ISO 2013");
  EXPECT_EQ(Count("loaded:spot_targetsets"), 1);
  EXPECT_TRUE(service->DataStore().spotTargetsetsDocs.contains("Gold"));

  // The same name again: refused, with the page error.
  EXPECT_EQ(service->SaveSpotTargetset(R"({"name": "Gold"})"), "");
  EXPECT_EQ(LastError()["title"], "Name already exists in the database");
  // Still 1: a refused save neither reloads the sets nor tells the page that they changed.
  EXPECT_EQ(Count("loaded:spot_targetsets"), 1);

  // An id of its own is kept.
  EXPECT_EQ(service->SaveSpotTargetset(R"({"_id": "spot-targetset_Silver", "name": "Silver"})"), "Silver");
  EXPECT_TRUE(Stored(TestDbServer::Shared(), kSpots, "spot-targetset_Silver").is_object());

  // Deleting reads the revision itself and reloads the sets.
  service->DeleteSpot("targetset_Gold");
  EXPECT_TRUE(Stored(TestDbServer::Shared(), kSpots, "targetset_Gold").is_null());
  EXPECT_FALSE(service->DataStore().spotTargetsetsDocs.contains("Gold"));
  // Three reloads in all: saving Gold, saving Silver and deleting Gold. The refused second Gold
  // isn't among them.
  EXPECT_EQ(Count("loaded:spot_targetsets"), 3);

  // An empty id would name the database itself.
  EXPECT_THROW(service->DeleteSpot(""), EGeneralError);
  // In CouchDB a DELETE on a path without a document id drops the whole database, so the empty id
  // must be stopped before any request is sent.
  EXPECT_TRUE(client->IsDatabaseAvailable(kSpots));
}

TEST_F(ReportSpotsTest, FreshSpotIsTheTemplateForTheSetWithTheCurvesTonePoints) {
  // GetFreshSpot looks the set up by name in the data store, so the set has to be saved through
  // the service first.
  ASSERT_EQ(service->SaveSpotTargetset(R"({"name": "Gold"})"), "Gold");
  // The second curve has a tone point of its own, 40, which would show up in the targets if the
  // curves were mixed.
  const std::string curves = R"({"ISO 2013": {"25": 11.5, "50": 16, "75": 12.25}, "Other": {"40": 1}})";

  struct Case {
    const char* channel;
    const char* expectedChannel;
  };
  // "MAX" names no channel to take over, so the template's "K" stays; a real channel such as "C"
  // replaces it.
  for (const Case& c : {Case{"MAX", "K"}, Case{"C", "C"}}) {
    SCOPED_TRACE(c.channel);
    TJson doc = TJson::parse(service->GetFreshSpot("Rot 1", c.channel, "ISO 2013", curves, "Gold"));
    // Put together from "inktarget_", the set's id "targetset_Gold", "_" and the colour name.
    EXPECT_EQ(doc["_id"], "inktarget_targetset_Gold_Rot 1");
    EXPECT_EQ(doc["_rev"], "");
    EXPECT_EQ(doc["targetset_id"], "targetset_Gold");
    EXPECT_EQ(doc["color"], "Rot 1");
    EXPECT_EQ(doc["color_id"], "Rot 1");
    EXPECT_EQ(doc["channel"], c.expectedChannel);
    EXPECT_EQ(doc["density"]["target"], 1.2);
    // The curve's keys are strings, but the points must come out as numbers: "25": 11.5 becomes
    // point 25 with target 11.5. Every point gets the same tolerance pair, 3 and 5.
    EXPECT_EQ(doc["dotgain"], TJson::parse(R"({"curve": "ISO 2013", "targets": [
        {"point": 25, "target": 11.5, "tolerance": [3, 5]},
        {"point": 50, "target": 16, "tolerance": [3, 5]},
        {"point": 75, "target": 12.25, "tolerance": [3, 5]}]})"));
  }
  // Nothing is saved.
  EXPECT_TRUE(Stored(TestDbServer::Shared(), kSpots, "inktarget_targetset_Gold_Rot 1").is_null());
  // A set the data store does not know.
  EXPECT_THROW(service->GetFreshSpot("Rot 1", "MAX", "ISO 2013", curves, "Unknown"), EGeneralError);
}

TEST_F(ReportSpotsTest, ImportedCxfColoursBecomeInkTargetsOfTheSet) {
  // Stored by the client, past the service, so the import has to work from the set's id alone.
  TJson set = {{"_id", "spot-targetset_Brand"}, {"type", "spot-targetset"}, {"name", "Brand"}};
  client->SaveDocument(kSpots, set);

  // A cancelled dialog hides the page's spinner and imports nothing.
  dialogs->Push({});
  Import("spot-targetset_Brand");
  EXPECT_EQ(broadcasts, std::vector<std::string>{"spin:hide"});
  ASSERT_EQ(dialogs->Requests().size(), 1u);
  const TFileDialogOptions& options = dialogs->Requests()[0].options;
  EXPECT_EQ(dialogs->Requests()[0].kind, TFileDialogKind::Open);
  EXPECT_EQ(options.title, "Import spots");
  ASSERT_EQ(options.filters.size(), 1u);
  EXPECT_EQ(options.filters[0].caption, "CXF files");
  EXPECT_EQ(options.filters[0].masks, "*.cxf");
  EXPECT_FALSE(options.allowMultiple);

  broadcasts.clear();
  dialogs->Push({SpotFile("prefixed.cxf")});
  Import("spot-targetset_Brand");
  RunUntilBroadcast("spots:imported");
  // The whole list is compared, so an error or an early "spin:hide" on the way to success would
  // fail here too.
  EXPECT_EQ(broadcasts, std::vector<std::string>{"spots:imported"});
  // The id joins the set's id and the colour's name from the file, in the same pattern as for a
  // fresh spot.
  TJson white = Stored(TestDbServer::Shared(), kSpots, "inktarget_spot-targetset_Brand_White");
  ASSERT_TRUE(white.is_object());
  EXPECT_EQ(white["targetset_id"], "spot-targetset_Brand");
  EXPECT_EQ(white["color_type"], "Spot");

  // A file that is no colour file: the page error and the spinner hidden,
  // never "spots:imported".
  broadcasts.clear();
  const std::string broken = home / "broken.cxf";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the import reads it.
  std::ofstream(broken) << "<CxF><not closed";
  dialogs->Push({broken});
  Import("spot-targetset_Brand");
  // "spin:hide" comes after "error", so waiting for the later one makes sure that both are in the
  // list.
  RunUntilBroadcast("spin:hide");
  EXPECT_EQ(broadcasts, (std::vector<std::string>{"error", "spin:hide"}));
  EXPECT_EQ(LastError()["title"], "Error importing spots");
}

TEST_F(ReportSpotsTest, ExportWritesTheSetsColoursAsCxf3AndShowsTheFile) {
  // A name with a quote and "&": the list's keys must keep it whole.
  const std::string name = R"(A "B" & C)";
  // The third ink belongs to the set "A ", which is the name cut off at its first quote. If the
  // quote ended the key early, "Elsewhere" would land in the export.
  std::vector<TJson> docs = {
      {{"_id", "inktarget_1"}, {"type", "inktarget"}, {"targetset_id", name}, {"color_id", "Gold 1"},
       {"color", "Gold 1"}, {"color_type", "Spot"}, {"lab", {{"target", {60.5, 5, 30}}}}},
      {{"_id", "inktarget_2"}, {"type", "inktarget"}, {"targetset_id", name}, {"color_id", "Rot & <Gelb>"},
       {"color", "Rot & <Gelb>"}, {"color_type", "Spot"}, {"lab", {{"target", {50, 60, 40}}}}},
      {{"_id", "inktarget_3"}, {"type", "inktarget"}, {"targetset_id", "A "}, {"color_id", "Elsewhere"},
       {"color", "Elsewhere"}, {"color_type", "Spot"}, {"lab", {{"target", {50, 0, 0}}}}}};
  for (TJson& doc : docs) client->SaveDocument(kSpots, doc);

  const std::string file = home / "spots.cxf";
  dialogs->Push({file});
  bool answered = false;
  service->ExportSpotsCXF(name, [&] { answered = true; });
  RunUntilBroadcast("spin:hide");
  EXPECT_TRUE(answered);
  EXPECT_EQ(broadcasts, (std::vector<std::string>{"spin:show", "spin:hide"}));
  const std::string xml = ReadFile(file);
  EXPECT_NE(xml.find("Gold 1"), std::string::npos) << xml;
  // The colour's name must be escaped in the XML: "&" and the angle brackets appear as entities,
  // or the file would not be well formed.
  EXPECT_NE(xml.find("Rot &amp; &lt;Gelb&gt;"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("Elsewhere"), std::string::npos) << xml;
  EXPECT_EQ(revealed, std::vector<std::string>{file});

  ASSERT_EQ(dialogs->Requests().size(), 1u);
  const TFileDialogOptions& options = dialogs->Requests()[0].options;
  EXPECT_EQ(dialogs->Requests()[0].kind, TFileDialogKind::Save);
  // The suggested name keeps the quotes and "&" of the set's name unchanged.
  EXPECT_EQ(options.fileName, name + ".cxf");
  EXPECT_EQ(options.defaultExtension, ".cxf");
  ASSERT_EQ(options.filters.size(), 1u);
  EXPECT_EQ(options.filters[0].masks, "*.cxf");

  // A file that cannot be written: the page error, the spinner hidden, no
  // file shown.
  broadcasts.clear();
  // The parent folder doesn't exist, so opening the file for writing fails after the dialog has
  // already been answered.
  dialogs->Push({home / "no such folder/spots.cxf"});
  // The callback is optional: passing nullptr must not break the export.
  service->ExportSpotsCXF(name, nullptr);
  RunUntilBroadcast("spin:hide");
  EXPECT_EQ(broadcasts, (std::vector<std::string>{"spin:show", "error", "spin:hide"}));
  EXPECT_EQ(LastError()["title"], "Error exporting spots library");
  // Still the one file of the successful export above; revealed is never cleared in this test.
  EXPECT_EQ(revealed.size(), 1u);

  // A cancelled dialog does nothing.
  broadcasts.clear();
  // Still true from the first export, so it must be reset or the wait below would end at once. No
  // answer is pushed this time, which the scripted dialogs treat as cancelled.
  answered = false;
  service->ExportSpotsCXF(name, [&] { answered = true; });
  ASSERT_TRUE(loop->RunUntil([&] { return answered; }, std::chrono::seconds(10)));
  EXPECT_TRUE(broadcasts.empty());
}

// The page's natives reach the commands with their arguments in order.
TEST_F(ReportSpotsTest, NativesPassThePagesArguments) {
  TJson set = {{"_id", "spot-targetset_Brand"}, {"type", "spot-targetset"}, {"name", "Brand"}};
  client->SaveDocument(kSpots, set);

  // The import's call is answered once the dialog was; its tolerances are
  // the page's.
  dialogs->Push({SpotFile("prefixed.cxf")});
  // Distinct numbers show a swapped argument: 0.07 and 0.12 must arrive as the density tolerance,
  // 2.5 and 4.5 as the first two delta E tolerances.
  const auto imported =
      Call("ImportSpots", {"spot-targetset_Brand", 0.07, 0.12, 2.5, 4.5, "", true, ""});
  // Nothing has run the loop yet, so the dialog is still unanswered and the string is as Call
  // created it.
  EXPECT_EQ(*imported, "");
  RunUntilBroadcast("spots:imported");
  EXPECT_EQ(*imported, "{}");
  TJson white = Stored(TestDbServer::Shared(), kSpots, "inktarget_spot-targetset_Brand_White");
  EXPECT_EQ(white["density"]["tolerance"], TJson({0.07, 0.12}));
  // The page passes only two values; the third, 5.0, is added on the service's side.
  EXPECT_EQ(white["delta_e"]["tolerance"], TJson({2.5, 4.5, 5.0}));

  EXPECT_EQ(*Call("SaveSpotTargetset", {R"({"name": "Gold"})"}), R"({"r":"Gold"})");
  // Parsed twice: first the bridge's {"r": ...}, then the document inside it, which GetFreshSpot
  // returns as text.
  TJson fresh = TJson::parse(
      TJson::parse(*Call("GetFreshSpot", {"Rot", "C", "A", R"({"A": {"50": 14}})", "Gold"}))["r"].get<std::string>());
  EXPECT_EQ(fresh["_id"], "inktarget_targetset_Gold_Rot");
  EXPECT_EQ(fresh["channel"], "C");
  EXPECT_EQ(fresh["dotgain"]["curve"], "A");

  // Without any results the natives answer with the text of an empty object, not with undefined,
  // so the page can parse it.
  EXPECT_EQ(*Call("GetCTPSaveStats", TJson::array()), R"({"r":"{}"})");
  EXPECT_EQ(*Call("GetCTPResults", TJson::array()), R"({"r":"{}"})");

  // A refused deletion reaches the page as the bridge's error.
  EXPECT_EQ(*Call("DeleteSpot", {""}), "{}");
  // The exception thrown by DeleteSpot ends up in "reason", while "content" names the native that
  // failed.
  EXPECT_EQ(LastError(), TJson({{"title", "Error calling host function"},
                                {"content", "DeleteSpot"},
                                {"reason", "No spot document to delete"}}));
}

TEST_F(ReportSpotsTest, DialogCommandsWithoutDialogsRaiseTheirPageErrors) {
  // Takes away the dialogs that SetUp installed.
  service->SetSpotsDesktop(nullptr, nullptr);
  struct Case {
    const char* name;
    std::function<void(std::function<void()>)> command;
    const char* title;
  };
  const Case cases[] = {
      {"import", [this](auto answered) { service->ImportSpots({}, answered); }, "Error on initialization"},
      {"export", [this](auto answered) { service->ExportSpotsCXF("Gold", answered); }, "Error exporting spots library"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bool answered = false;
    c.command([&] { answered = true; });
    // The loop is not run in between, so the callback must come before the command returns;
    // otherwise the page would wait for an answer that no dialog will give.
    EXPECT_TRUE(answered);
    EXPECT_EQ(LastError()["title"], c.title);
  }
}

TEST_F(ReportSpotsTest, SavedInkTargetGetsItsDisplayColourInTheDatabaseOfItsKind) {
  struct Case {
    const char* colorType;
    const char* database;
  };
  // The colour type picks the database: "Spot" goes to the spots, "Process" to the ordinary target
  // sets.
  for (const Case& c : {Case{"Spot", kSpots}, Case{"Process", "velmora-targetsets"}}) {
    SCOPED_TRACE(c.colorType);
    const std::string id = std::string("inktarget_") + c.colorType;
    service->SaveInktarget(TJson({{"_id", id},
                                  {"type", "inktarget"},
                                  {"color_type", c.colorType},
                                  {"lab", {{"target", {95, 0, 0}}}},
                                  {"extra", "kept"}})
                               .dump());
    TJson stored = Stored(TestDbServer::Shared(), c.database, id);
    ASSERT_TRUE(stored.is_object());
    EXPECT_EQ(stored["hex_text"], "#000000");  // light colour: black text
    // Derived from the Lab target on saving; the document passed in has neither rgb nor hex_text.
    EXPECT_EQ(stored["rgb"].size(), 3u);
    // A key the command doesn't compute itself must survive the save.
    EXPECT_EQ(stored["extra"], "kept");
  }
}

}  // namespace
}  // namespace vel
