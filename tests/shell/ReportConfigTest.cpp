// Configuration commands against the dev server: the update tasks' answers
// in local mode, the local file and the INI in remote mode, the language,
// the PDF configuration, the company logo and the hot folders' status in
// "current-report".
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "common/Str.h"
#include "shell/service/IniFiles.h"
#include "tests/common/TempFolder.h"
#include "tests/shell/ReportSettingsFixture.h"

namespace vel::test {
namespace {

// Calls the service's host functions by name, as the page does, and compares three views of the
// result: the answer, the document stored in the database and the service's own copy in
// DataStore(). Saves done by tasks reach that copy only when the loop handles their answer, so
// many checks run the loop first. The remote fixture further down repeats this with a remote
// server, where the configuration lives in a local file and the language in an INI file.
class ReportConfigTest : public ReportSettingsFixture {
 protected:
  TempFolder files;
};

TEST_F(ReportConfigTest, SavesReachTheDatabaseAndTheAnswersUpdateTheServiceCopies) {
  Start();
  const auto& store = service->DataStore();

  TJson config = Central("config-report");
  config["company_name"] = "Atlas";
  // The answer is the new revision, and the service's copy already carries it when the call
  // returns; no loop run is needed here, unlike for the saves below.
  const TJson rev = Value("SaveConfigDoc", {WriteJson(config)});
  EXPECT_EQ(rev, Central("config-report")["_rev"]);
  EXPECT_EQ(store.configDoc._rev, rev);
  EXPECT_EQ(store.configDoc.company_name, "Atlas");

  Value("SaveConfigString", {"folder_scan_path", "/scans"});
  // This save is answered by a task. The copy changes when the loop handles that answer, so
  // checking it right after the call would be too early.
  ASSERT_TRUE(RunUntil([&] { return store.configDoc.folder_scan_path == "/scans"; }));
  EXPECT_EQ(Central("config-report")["folder_scan_path"], "/scans");
  // Saving one field must not undo the company name from the whole-document save before it.
  EXPECT_EQ(Central("config-report")["company_name"], "Atlas");
  EXPECT_FALSE(service->IsFolderScanPathEmpty());

  Value("SaveAutoStartWatch", {true});
  ASSERT_TRUE(RunUntil([&] { return store.configDoc.startup_watch; }));
  EXPECT_EQ(Central("config-report")["startup_watch"], true);

  Value("SaveJobListSort", {"customer", 1});
  ASSERT_TRUE(RunUntil([&] { return store.currentDoc.jobs_list_sort_field == "customer"; }));
  EXPECT_EQ(store.currentDoc.jobs_list_sort_direction, 1);
  const TJson current = Central("current-report");
  EXPECT_EQ(current["jobs_list_sort_direction"], 1);
  // The page gets the document as JSON text and needs the current revision in it, because CouchDB
  // refuses a save that carries an old one.
  EXPECT_EQ(TJson::parse(Value("GetCurrentDoc").get<std::string>())["_rev"], current["_rev"]);

  // A field of the server's own is no configuration field.
  EXPECT_EQ(Call("SaveConfigString", {"_id", "other"}), TJson::object());
  // A refused call answers with an empty object that has no result in it; the reason is read
  // through LastError().
  EXPECT_EQ(LastError()["title"], "Error calling host function");
}

// The watch and the language are saved by tasks of their own. A save of the
// page right after a switch (the task has saved, its answer is not handled
// yet) keeps both the page's change and the switch, and the task's older
// answer then does not take the page's change back.
TEST_F(ReportConfigTest, ASaveRightAfterASwitchKeepsThePagesChangeAndTheSwitch) {
  Start();
  const auto& store = service->DataStore();
  const struct {
    const char* native;
    TJson value;
    const char* member;
  } cases[] = {{"SaveAutoStartWatch", true, "startup_watch"}, {"SetLanguage", "de", "language"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.native);
    Value(c.native, TJson::array({c.value}));
    // Polls the database with plain sleeps on purpose. RunUntil would also handle the task's
    // answer, and the state under test, saved but not yet answered, would be gone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Central("config-report")[c.member] != c.value && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop above also ends at its deadline, so this assertion tells success from a timeout.
    ASSERT_EQ(Central("config-report")[c.member], c.value);

    TJson config = TJson::parse(Value("GetConfigDoc").get<std::string>());
    // The function name serves as a company name that differs per case, so the value left by the
    // first case cannot pass for the second.
    config["company_name"] = c.native;
    const TJson rev = Value("SaveConfigDoc", {WriteJson(config)});
    ASSERT_TRUE(rev.is_string()) << service->GetLastError();
    const TJson stored = Central("config-report");
    EXPECT_EQ(rev, stored["_rev"]);
    EXPECT_EQ(stored["company_name"], c.native);
    EXPECT_EQ(stored[c.member], c.value);

    // Only now is the task's answer handled. It is older than the page's save, so the newer
    // revision and the company name have to survive it.
    loop->RunPending();
    EXPECT_EQ(store.configDoc._rev, rev);
    EXPECT_EQ(store.configDoc.company_name, c.native);
    EXPECT_EQ(ToJson(store.configDoc)[c.member], c.value);
  }
}

// A source folder without an auto-match setting could never be read: the
// save is refused with the reason, and the stored configuration stays.
TEST_F(ReportConfigTest, ASourceFolderWithoutAutoMatchIsNotSaved) {
  Start();
  const struct {
    const char* name;
    TJson members;
    const char* refusal;  // empty: saved
  } cases[] = {
      {"a folder without auto-match", {{"folder_source_2", "/scans/press 2"}, {"automatch_source_2", ""}},
       "Source folder 2 (/scans/press 2) has no auto-match setting. Choose the auto-match setting for its scans, or "
       "clear the folder, and save again."},
      {"a folder with its auto-match", {{"folder_source_2", "/scans/press 2"}, {"automatch_source_2", "am1"}}, ""},
      {"its auto-match taken away", {{"automatch_source_2", ""}},
       "Source folder 2 (/scans/press 2) has no auto-match setting. Choose the auto-match setting for its scans, or "
       "clear the folder, and save again."},
      {"the folder cleared", {{"folder_source_2", ""}, {"automatch_source_2", ""}}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TJson before = Central("config-report");
    TJson config = TJson::parse(Value("GetConfigDoc").get<std::string>());
    // Replaces just the members named by the case; the rest, including the revision, stays as the
    // page received it.
    config.update(c.members);
    const std::optional<TJson> answer = Call("SaveConfigDoc", {WriteJson(config)});
    ASSERT_TRUE(answer.has_value());
    if (std::string(c.refusal).empty()) {
      EXPECT_EQ((*answer)["r"], Central("config-report")["_rev"]);
      for (const auto& [key, value] : c.members.items()) EXPECT_EQ(Central("config-report")[key], value) << key;
      continue;
    }
    EXPECT_EQ(*answer, TJson::object());  // undefined: the page keeps its edits
    EXPECT_EQ(LastError()["title"], "Settings not saved");
    EXPECT_EQ(LastError()["content"], c.refusal);
    // Compares the whole document with its revision, so even a write of unchanged content would be
    // noticed.
    EXPECT_EQ(Central("config-report"), before);
    EXPECT_EQ(service->DataStore().configDoc._rev, before["_rev"]);
  }
}

TEST_F(ReportConfigTest, PdfConfigurationAnswersDefaultsUntilSavedAndKeepsItsRevision) {
  Start();
  const TJson empty = TJson::parse(Value("GetPDFConfig").get<std::string>());
  EXPECT_EQ(empty["_id"], "pdf_config");
  EXPECT_TRUE(empty["pdf_printouts"].empty());

  const TJson layout = {{"_id", "pdf_config"}, {"pdf_printouts", {{{"name", "Short"}, {"summary", true}}}}};
  // The layout has no revision of its own, and the same text is saved twice. CouchDB would reject
  // the second save as a conflict if the service did not add the revision it kept.
  Value("SavePDFConfig", {WriteJson(layout)});
  Value("SavePDFConfig", {WriteJson(layout)});  // the kept revision makes the second save an update
  const TJson stored = Central("pdf_config");
  // A CouchDB revision starts with a number that grows with each write, so two saves of a new
  // document give "2-".
  EXPECT_EQ(stored["_rev"].get<std::string>().substr(0, 2), "2-");
  EXPECT_EQ(stored["pdf_printouts"][0]["name"], "Short");
  const TJson read = TJson::parse(Value("GetPDFConfig").get<std::string>());
  EXPECT_EQ(read["_rev"], stored["_rev"]);
  EXPECT_EQ(read["pdf_printouts"][0]["summary"], true);
}

TEST_F(ReportConfigTest, LanguageCodesOnlyWithJpMeaningJapanese) {
  home.Write("Documents/ZQ/lang/ja.json", R"({"Scoring": "Score ja"})");
  // Lies one level above the language folder, just where "../x" would lead: lang/../x.json. If the
  // code were used as a path unchecked, the text "outside" would show up in languageDoc.
  home.Write("Documents/ZQ/x.json", R"({"Scoring": "outside"})");
  Start();
  const auto& store = service->DataStore();

  Value("SetLanguage", {"jp"});
  // The new texts are announced before the call returns, while the saved code follows through a
  // task, hence the wait below. What is stored is "ja", not the "jp" that was passed in.
  EXPECT_EQ(Count("new:language"), 1);
  EXPECT_EQ(store.languageDoc, (TJson{{"Scoring", "Score ja"}}));
  ASSERT_TRUE(RunUntil([&] { return store.configDoc.language == "ja"; }));
  EXPECT_EQ(Central("config-report")["language"], "ja");

  // A code without a language file: the English texts.
  Value("SetLanguage", {"pt-BR"});
  EXPECT_EQ(store.languageDoc, TJson::object());
  ASSERT_TRUE(RunUntil([&] { return store.configDoc.language == "pt-BR"; }));

  // None of these has the form of a language code. The count stays at 2, one for "jp" and one for
  // "pt-BR", and the texts stay as "pt-BR" left them.
  for (const char* notACode : {"../x", "", "english", "de/../../x"}) {
    Value("SetLanguage", {notACode});
    EXPECT_EQ(Count("new:language"), 2) << notACode;
    EXPECT_EQ(store.languageDoc, TJson::object()) << notACode;
  }
  // Handles whatever is still waiting, so that a save started by a refused code would have its
  // effect before the check.
  loop->RunPending();
  EXPECT_EQ(Central("config-report")["language"], "pt-BR");
}

TEST_F(ReportConfigTest, ChosenImageBecomesTheLogoAttachment) {
  Start();
  const std::string png = files.Write("brand.png", "\x89PNG\r\n\x1a\nfirst");
  // The dialog's answer is queued beforehand because the dialog is asked during the call itself.
  dialogs->Push({png});
  EXPECT_EQ(Value("BrowseForImageFile", {files / "old/logo.png"}), png);
  const auto& request = dialogs->Requests().back();
  // The dialog starts in the folder of the path passed in, although nothing here has created that
  // folder.
  EXPECT_EQ(request.options.startFolder, files / "old");
  EXPECT_EQ(request.options.filters.at(0).masks, "*.png;*.jpg;*.jpeg");
  TJson logo = Central("logo");
  ASSERT_TRUE(logo.is_object());
  // The chosen file's own name is dropped and only its extension kept: brand.png becomes logo.png,
  // and brand.jpg below becomes logo.jpg.
  EXPECT_EQ(logo["file_name"], "logo.png");
  // Eight bytes of PNG signature and the five of "first" make 13, so the carriage return, line
  // feed and control bytes arrived unchanged.
  EXPECT_EQ(logo["_attachments"]["logo.png"]["length"], 13);

  // Another image replaces the name; a cancelled dialog answers "".
  dialogs->Push({files.Write("brand.jpg", "jpeg")});
  Value("BrowseForImageFile", {png});
  EXPECT_EQ(Central("logo")["file_name"], "logo.jpg");
  EXPECT_TRUE(Central("logo")["_attachments"].contains("logo.jpg"));
  EXPECT_EQ(Value("BrowseForImageFile", {png}), "");
}

TEST_F(ReportConfigTest, HotFolderStatusReachesCurrentReport) {
  Start();
  // The trailing slash is removed before the folder becomes a key, so both spellings of a folder
  // share one entry. The two scores differ, which would reveal them being swapped.
  service->PersistSourcesStatus("/scans/press 1/", "Brochure", 84, 77, "success", 12);
  // Written off the main loop: the service's copy follows once it is stored.
  ASSERT_TRUE(RunUntil([&] { return service->DataStore().currentDoc.sources_status.contains("/scans/press 1"); }));
  const TJson status = Central("current-report")["sources_status"];
  ASSERT_TRUE(status.contains("/scans/press 1")) << status.dump();
  const TJson& entry = status["/scans/press 1"];
  EXPECT_EQ(entry["job_name"], "Brochure");
  EXPECT_EQ(entry["job_score"], 84);
  EXPECT_EQ(entry["sheet_score"], 77);
  EXPECT_EQ(entry["color"], "success");
  EXPECT_EQ(entry["number"], 12);
}

// Sets up a remote server next to the usual one. The INI file naming its host and port is written
// in SetUp, because StartRemote bootstraps the service afterwards and the address has to be there
// by then.
class ReportConfigRemoteTest : public ReportSettingsFixture {
 protected:
  void SetUp() override {
    ReportSettingsFixture::SetUp();
    UseServer(remote);
    TTaskSettings::SetRemotePort(remote.Port());
    FreshDatabases(remote);
    home.Write("program/QDReport.ini",
               "[Remote]\nHost=" + remote.Host() + "\nPort=" + std::to_string(remote.Port()) + "\n");
  }
  TReportServer& StartRemote() {
    TReportServer& started = MakeService();
    started.SetSettingsDesktop(dialogs, nullptr);
    started.Bootstrap();
    // front() is evaluated only if the check fails, which means there is at least one message to
    // show.
    EXPECT_TRUE(messages.empty()) << messages.front();
    // Drops what the start itself broadcast, so that Count in the tests begins at zero.
    broadcasts.clear();
    return started;
  }
  std::string ConfigFile() const { return AppData() + "config-report.json"; }

  TestDbServer remote;
};

TEST_F(ReportConfigRemoteTest, ConfigurationStaysInThePrivateLocalFileAndTheLanguageInTheIni) {
  // Section and key are in lower case here, while the test reads them as App and Language. A
  // language change has to find this entry regardless of case and leave the comment and the other
  // section as they are.
  home.Write("data/ZQ/VelmoraReport/QDReport.ini", "; chosen at set-up\n[app]\nlanguage=fr\n[Other]\nkey=kept\n");
  home.Write("Documents/ZQ/lang/ja.json", R"({"Scoring": "Score ja"})");
  StartRemote();

  TJson config = ToJson(service->DataStore().configDoc);
  // An id sent by the page must not decide where the file goes: the text is still found under the
  // fixed name, with the id set back to "config-report".
  config["_id"] = "../outside";
  config["smtp_password"] = "s3cret";
  EXPECT_EQ(Value("SaveConfigDoc", {WriteJson(config)}), "");
  TJson saved = TJson::parse(TStr::ReadUnicodeSafe(ConfigFile()));
  // The mail password is never kept in the configuration.
  EXPECT_EQ(saved.value("smtp_password", ""), "");
  EXPECT_EQ(saved["_id"], "config-report");
  struct stat info {};
  ASSERT_EQ(::stat(ConfigFile().c_str(), &info), 0);
  // Reading and writing for the owner, nothing for the group or others. The mask drops the file
  // type bits that st_mode also holds.
  EXPECT_EQ(info.st_mode & 0777, 0600);

  Value("SaveConfigString", {"company_name", "Atlas"});
  Value("SaveAutoStartWatch", {true});
  // Read without running the loop: in remote mode the file has been written by the time the call
  // returns.
  saved = TJson::parse(TStr::ReadUnicodeSafe(ConfigFile()));
  EXPECT_EQ(saved["company_name"], "Atlas");
  EXPECT_EQ(saved["startup_watch"], true);
  EXPECT_EQ(service->DataStore().configDoc.company_name, "Atlas");
  // Gives a save to the remote database the chance to happen, so its absence in the next check
  // means something.
  loop->RunPending();
  EXPECT_TRUE(Stored(remote, TReportServer::kCentralDB, "config-report").is_null());

  Value("SetLanguage", {"jp"});
  EXPECT_EQ(Count("new:language"), 1);
  EXPECT_EQ(service->DataStore().languageDoc["Scoring"], "Score ja");
  const std::string ini = AppData() + "QDReport.ini";
  EXPECT_EQ(TIniFiles::ReadFromConfig(ini, "App", "Language", ""), "ja");
  const std::string text = TStr::ReadUnicodeSafe(ini);
  // find is case-sensitive, so a match would mean a second section had been added beside the
  // existing [app].
  EXPECT_EQ(text.find("[App]"), std::string::npos) << "the section written in its own case: " << text;
  EXPECT_NE(text.find("chosen at set-up"), std::string::npos) << "comments stay: " << text;
  EXPECT_EQ(TIniFiles::ReadFromConfig(ini, "Other", "key", ""), "kept");
  Value("SetLanguage", {"../x"});
  EXPECT_EQ(TIniFiles::ReadFromConfig(ini, "App", "Language", ""), "ja");

  // A file the key-file parser cannot take is never written over.
  const std::string odd = "[App]\nLanguage=ja\na line without a value\n";
  // The last line is neither a section nor a key with a value, so the file cannot be parsed.
  // Writing back only the parts understood would lose that line, so the call fails and the text
  // has to stay identical.
  home.Write("data/ZQ/VelmoraReport/QDReport.ini", odd);
  EXPECT_EQ(Call("SetLanguage", {"de"}), TJson::object());
  EXPECT_EQ(LastError()["title"], "Error calling host function");
  EXPECT_EQ(TStr::ReadUnicodeSafe(ini), odd);
}

// Saved job filters belong to this workstation's configuration: in remote
// mode they go to its local file, and the other workstation's configuration
// record neither takes them nor replaces the one held.
TEST_F(ReportConfigRemoteTest, JobFiltersStayInTheLocalConfiguration) {
  StartRemote();
  Value("SaveConfigString", {"company_name", "Atlas"});
  // A second client plays the other workstation and stores a configuration under the same id in
  // the shared database, the record a mix-up would read or overwrite.
  TCouchDBIndy other(remote.Url());
  TJson othersConfig = {{"_id", "config-report"}, {"company_name", "Other workstation"}};
  other.SaveDocument(TReportServer::kCentralDB, othersConfig);

  // The filter goes in as JSON text and comes back as an object inside the whole configuration.
  // The company name in the answer shows whose configuration was used: "Atlas" is the local one.
  TJson answer = TJson::parse(Value("SaveJobFilter", {"late", R"({"status": "late"})"}).get<std::string>());
  EXPECT_EQ(answer["company_name"], "Atlas");
  EXPECT_EQ(answer["saved_job_filters"]["late"]["status"], "late");
  TJson saved = TJson::parse(TStr::ReadUnicodeSafe(ConfigFile()));
  EXPECT_EQ(saved["saved_job_filters"]["late"]["status"], "late");
  EXPECT_EQ(service->DataStore().configDoc.company_name, "Atlas");

  answer = TJson::parse(Value("DeleteJobFilter", {"late"}).get<std::string>());
  EXPECT_EQ(answer["company_name"], "Atlas");
  EXPECT_FALSE(answer["saved_job_filters"].contains("late"));
  // The file is read again after the deletion, since the answer alone would not show that the
  // removal was stored.
  saved = TJson::parse(TStr::ReadUnicodeSafe(ConfigFile()));
  EXPECT_FALSE(saved["saved_job_filters"].contains("late"));

  // Saving and deleting a filter must both leave the other workstation's record untouched, so it
  // is checked once, after the two calls.
  const TJson others = Stored(remote, TReportServer::kCentralDB, "config-report");
  EXPECT_EQ(others["company_name"], "Other workstation");
  EXPECT_FALSE(others.contains("saved_job_filters"));
}

}  // namespace
}  // namespace vel::test
