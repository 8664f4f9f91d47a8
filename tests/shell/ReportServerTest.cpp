// The command service in local mode: the documents of the first and later
// starts, the page's error channel and its natives, and a database server
// that is down at start-up.
#include <gtest/gtest.h>

#include "shell/commands/NativeDispatch.h"
#include "shell/commands/NativeTable.h"
#include "shell/service/ReportResources.h"
#include "tests/shell/ReportServerFixture.h"

namespace vel::test {
namespace {

using namespace std::chrono_literals;

// Each test shapes the databases and files first and then calls MakeService, which the base
// fixture provides. Results are read from three places: the stored documents, the service's
// DataStore, and the messages and broadcasts the fixture records.
class ReportServerTest : public ReportServerFixture {
 protected:
  // A native call through the program's table; its answer as the bridge
  // sends it: {"r": value}, or {} for undefined.
  std::string Call(const std::string& name, const TJson& arguments = TJson::array()) {
    // The pointers come from service at the moment of the call, so MakeService must have run
    // before any Call.
    TNativeServices services;
    services.hostServer = service.get();
    services.errors = &service->Errors();
    services.reportServer = service.get();
    std::string answer;
    // The callback writes to a local string by reference, so this helper suits only natives that
    // answer before DispatchNative returns. A native that waits for a dialog needs storage that
    // outlives the call.
    DispatchNative(NativeTable(), name, arguments, services, [&](const std::string& a) { answer = a; });
    return answer;
  }
  // Gives "" for a document that isn't there, so two missing documents compare equal. Tests
  // therefore check that a document exists before they compare its revisions.
  std::string Rev(const std::string& id) {
    const TJson doc = Stored(TestDbServer::Shared(), TReportServer::kCentralDB, id);
    return doc.is_object() ? doc.value("_rev", "") : "";
  }
};

TEST_F(ReportServerTest, FirstStartCreatesTheStartDocumentsAndALaterStartOnlySavesTheConfiguration) {
  auto& db = TestDbServer::Shared();
  // Starts from a server without the shared databases, so the checks below can only pass if
  // Bootstrap creates them.
  EmptyServer(db);
  MakeService().Bootstrap();
  EXPECT_TRUE(messages.empty()) << messages.front();
  // The shared databases and their views come with the first start.
  for (const char* database : {TReportServer::kCentralDB, "velmora-targetsets", "velmora-spots"})
    EXPECT_TRUE(Stored(db, database, "_design/config").is_object()) << database;

  const TJson current = Stored(db, TReportServer::kCentralDB, "current-report");
  ASSERT_TRUE(current.is_object());
  EXPECT_EQ(current["sources_status"], TJson::object());
  EXPECT_EQ(current["jobs_list_sort_field"], "_id");
  // CouchDB refuses a save that carries an outdated _rev, so the copy in memory must take over the
  // revision of the document just created.
  EXPECT_EQ(service->DataStore().currentDoc._rev, current["_rev"]);
  for (const char* id : {"aliases", "aliases_ext"}) {
    const TJson alias = Stored(db, TReportServer::kCentralDB, id);
    ASSERT_TRUE(alias.is_object()) << id;
    // Two members are just _id and _rev, which every stored CouchDB document has; the alias
    // documents start with no content of their own.
    EXPECT_EQ(alias.size(), 2u) << alias.dump();
  }
  const TJson config = Stored(db, TReportServer::kCentralDB, "config-report");
  ASSERT_TRUE(config.is_object());
  EXPECT_EQ(config["smtp_port"], 587);
  EXPECT_EQ(config["after_pdf"], "explore");
  EXPECT_EQ(service->DataStore().configDoc._rev, config["_rev"]);

  // The second start: only the configuration, still without a scan folder,
  // is saved again.
  const std::string currentRev = Rev("current-report"), aliasesRev = Rev("aliases"),
                    aliasesExtRev = Rev("aliases_ext"), configRev = Rev("config-report");
  // CouchDB gives a document a new _rev with every save, so an equal revision proves that nothing
  // was written and a different one proves a save.
  MakeService().Bootstrap();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Rev("current-report"), currentRev);
  EXPECT_EQ(Rev("aliases"), aliasesRev);
  EXPECT_EQ(Rev("aliases_ext"), aliasesExtRev);
  EXPECT_NE(Rev("config-report"), configRev);
  // The second save must also reach the copy in memory, or the next save from there would be a
  // conflict.
  EXPECT_EQ(service->DataStore().configDoc._rev, Rev("config-report"));
}

// The stored documents are deliberately incomplete: smtp_port is 0 and the current report lacks
// sources_status. The start has to fill both in memory, as 587 and an empty object, without losing
// what was stored.
TEST_F(ReportServerTest, StoredConfigurationIsReadAndSetupCodesAreSavedBackEmptyButKeptInMemory) {
  auto& db = TestDbServer::Shared();
  FreshDatabases(db);
  TCouchDBIndy client(db.Url());
  TJson config = {{"_id", "config-report"},   {"folder_scan_path", "/scans"}, {"language", "de"},
                  {"setup_targetsets", {"FOGRA39", "GRACoL"}}, {"smtp_port", 0}, {"kept", "by the service"}};
  client.SaveDocument(TReportServer::kCentralDB, config);
  TJson current = {{"_id", "current-report"}, {"currentjob_name", "Brochure"}};
  client.SaveDocument(TReportServer::kCentralDB, current);
  TJson language = {{"Save", "Speichern"}};
  // The file name follows the configuration's language: "de" makes the service read de.json. Both
  // files must be in place before Bootstrap, which loads them.
  home.Write("Documents/ZQ/lang/de.json", language.dump());
  home.Write("Documents/ZQ/lang/help_move.json", R"({"home": "home.html"})");

  MakeService().Bootstrap();
  EXPECT_TRUE(messages.empty()) << messages.front();
  const auto& store = service->DataStore();
  // The codes move from configDoc to setupTargetsets before the save, so clearing them in the
  // document doesn't lose them for the running service.
  EXPECT_EQ(store.setupTargetsets, TJson::array({"FOGRA39", "GRACoL"}));
  EXPECT_TRUE(store.configDoc.setup_targetsets.empty());
  EXPECT_EQ(store.configDoc.smtp_port, 587);
  EXPECT_EQ(store.languageDoc, language);
  EXPECT_EQ(store.helpDocs, TJson({{"home", "home.html"}}));
  EXPECT_EQ(store.currentDoc.currentjob_name, "Brochure");
  EXPECT_EQ(store.currentDoc.sources_status, TJson::object());

  const TJson saved = Stored(db, TReportServer::kCentralDB, "config-report");
  // A missing key and an empty list both count as cleared. The contains test must come first,
  // because saved is const and its operator[] must not be used with a key that is absent.
  EXPECT_TRUE(!saved.contains("setup_targetsets") || saved["setup_targetsets"].empty()) << saved.dump();
  EXPECT_EQ(saved["folder_scan_path"], "/scans");
  // No field of the service is checked for this key; it shows that saving back keeps what else the
  // document held.
  EXPECT_EQ(saved["kept"], "by the service");
  EXPECT_EQ(saved["_rev"], store.configDoc._rev);
  // A CouchDB revision begins with a generation number. The client's save above made "1-",
  // clearing the codes makes "2-", and one more save during the start would show as "3-".
  EXPECT_EQ(saved["_rev"].get<std::string>().substr(0, 2), "2-") << "saved once, for the codes";
}

TEST_F(ReportServerTest, MissingLanguageAndHelpFilesAreEmptyObjects) {
  FreshDatabases(TestDbServer::Shared());
  MakeService().Bootstrap();
  EXPECT_TRUE(messages.empty()) << messages.front();
  // Empty objects rather than null, so a lookup with a default still works when no file was found.
  EXPECT_EQ(service->DataStore().languageDoc, TJson::object());
  EXPECT_EQ(service->DataStore().helpDocs, TJson::object());
}

TEST_F(ReportServerTest, ShippedLanguageFileAndHelpIndexAreInstalledOnlyWhenMissing) {
  FreshDatabases(TestDbServer::Shared());
  TCouchDBIndy client(TestDbServer::Shared().Url());
  TJson config = {{"_id", "config-report"}, {"language", "en"}, {"folder_scan_path", "/scans"}};
  client.SaveDocument(TReportServer::kCentralDB, config);
  home.Write("Documents/ZQ/lang/help_move.json", R"({"home": "mine.html"})");
  // The help index already exists, so the first call installs only the language file and returns
  // 1. The second finds both in place and returns 0.
  EXPECT_EQ(TReportResources::Install(DocumentsZQ()), 1);
  EXPECT_EQ(TReportResources::Install(DocumentsZQ()), 0);

  MakeService().Bootstrap();
  EXPECT_TRUE(messages.empty()) << messages.front();
  // The default "" turns a missing translation into a failed comparison instead of an exception.
  EXPECT_EQ(service->DataStore().languageDoc.value("Print production report", ""), "Production report");
  EXPECT_EQ(service->DataStore().helpDocs, TJson({{"home", "mine.html"}})) << "the user's file stays";
}

TEST_F(ReportServerTest, LastErrorKeepsTheNewestAndStartUpErrorsAreRaisedOnce) {
  MakeService();
  EXPECT_EQ(Call("GetLastError"), R"({"r":"{}"})");

  Call("RaiseError", {"First", "one"});
  service->RaiseError("Second", "two");
  EXPECT_EQ(Count("error"), 2);
  // Two layers of JSON: the bridge's {"r": ...} holds a string, and that string is itself the
  // error as JSON text. "First" is gone, since only the newest error is kept.
  EXPECT_EQ(TJson::parse(TJson::parse(Call("GetLastError"))["r"].get<std::string>()),
            TJson({{"title", "Second"}, {"content", "two"}}));

  broadcasts.clear();
  Call("GetInitErrors");
  EXPECT_TRUE(broadcasts.empty()) << "nothing collected, nothing raised";

  service->AddInitializationError("Targetsets not loaded");
  service->AddInitializationError("Job Brochure not loaded");
  Call("GetInitErrors");
  // Two collected errors give a single broadcast; their texts are joined into one content, each
  // ended by a line break.
  EXPECT_EQ(broadcasts, std::vector<std::string>{"error"});
  EXPECT_EQ(TJson::parse(service->GetLastError()),
            TJson({{"title", "Error on initialization"},
                   {"content", "Targetsets not loaded\nJob Brochure not loaded\n"}}));
  Call("GetInitErrors");
  // The list was not cleared since the first raise, so a size of 1 means the second GetInitErrors
  // added nothing.
  EXPECT_EQ(broadcasts.size(), 1u) << "raised once";
}

TEST_F(ReportServerTest, DatabaseDownAtStartEndsTheStartUpAndLaterNativesRaiseThePageError) {
  // The address must be set before MakeService. No database server answers on this port, so the
  // first access during Bootstrap fails.
  UseDatabase("http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/", "secret");
  MakeService().Bootstrap();
  ASSERT_EQ(messages.size(), 1u);
  // rfind with position 0 can match only at the very beginning, which makes this a test for the
  // prefix; the rest of the message is left open.
  EXPECT_EQ(messages[0].rfind("Exception on initialization: ", 0), 0u) << messages[0];
  EXPECT_EQ(window.closed, 0) << "the window stays open";
  EXPECT_EQ(service->ExitCode(), 0);

  broadcasts.clear();
  // The dispatcher catches the failure, raises the page error and still answers, so the page's
  // call doesn't hang.
  EXPECT_EQ(Call("GetJobsStats"), "{}") << "undefined";
  EXPECT_EQ(Count("error"), 1);
  EXPECT_EQ(TJson::parse(service->GetLastError())["title"], "Error calling host function");
  // This call and the next have no expectation of their own: they must simply not throw while the
  // database is down.
  service->RecheckReplicatedJobs();
  Call("GetInitErrors");
  EXPECT_EQ(service->GetDocsCount(TReportServer::kJobsReportDB), std::nullopt) << "a failed read is no count";
}

TEST_F(ReportServerTest, PagesAreTheUiFoldersIndexAtTheirRoutes) {
  MakeService();
  // The path is appended without a separator, so AppData() has to end with one. The routes follow
  // "#", so both addresses load the same index file.
  const std::string page = "file://" + AppData() + "ui/index.html";
  EXPECT_EQ(service->RootURL(), page + "#/report/home");
  EXPECT_EQ(service->PrintURL(), page + "#/report/printable/");
  EXPECT_FALSE(service->RemoteMode());
  EXPECT_EQ(service->RemoteJobsStore(), TReportServer::kJobsReportDB);
}

}  // namespace
}  // namespace vel::test
