// The command service in remote mode: the INI files, the configuration file
// of this workstation, the clients on the other workstation's server (a
// second dev server), the recheck of the replicated jobs and the remote
// fetch of a job into this workstation's own server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "couch/UrlEncoding.h"
#include "documents/DesignDoc.h"
#include "documents/DesignInstall.h"
#include "shell/service/IniFiles.h"
#include "tests/shell/ReportServerFixture.h"

namespace vel::test {
namespace {

using namespace std::chrono_literals;

// Tests remote mode from the INI readers up to the copy of a whole job between two servers. The
// service tests write the program INI before they make the service and start it, then check
// broadcasts, messages, local files and the databases on the servers. Background results are
// handled while the manual main loop runs, so RunUntil both waits for them and lets them in; a
// RunUntil that is expected to fail shows that nothing more came. Helpers further down read whole
// databases into JSON, so that two servers, or one server at two moments, can be compared.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(IniFilesTest, SectionsAndKeysMatchIgnoringCase) {
  const TIniFile ini = TIniFile::Parse("\xEF\xBB\xBF; comment\r\n[REMOTE]\r\nhost = 10.0.0.7 \r\n"
                                       "AppType=QDMove\r\nHost=ignored\r\n[App]\nLanguage=de\n# note\n");
  struct Case {
    std::string section, key;
    std::optional<std::string> expected;
  };
  for (const Case& c : std::vector<Case>{{"Remote", "Host", "10.0.0.7"},
                                         {"remote", "APPTYPE", "QDMove"},
                                         {"app", "language", "de"},
                                         {"App", "Host", std::nullopt},
                                         {"Other", "Language", std::nullopt}}) {
    EXPECT_EQ(ini.Read(c.section, c.key), c.expected) << c.section << " " << c.key;
  }
}

TEST(IniFilesTest, RemoteReadersAndTheirFailures) {
  TempFolder folder;
  struct Case {
    std::string content;  // "" : no file
    std::string appType;
  };
  // QDMove gives velmora-jobs; QDReport, a missing key and a missing file all give
  // velmora-jobs-report.
  for (const Case& c : std::vector<Case>{{"[Remote]\nAppType=QDMove\n", "velmora-jobs"},
                                         {"[remote]\napptype=QDMove\n", "velmora-jobs"},
                                         {"[Remote]\nAppType=QDReport\n", "velmora-jobs-report"},
                                         {"[Remote]\nHost=h\n", "velmora-jobs-report"},
                                         {"", "velmora-jobs-report"}}) {
    const std::string path = folder / "QDReport.ini";
    // All cases share one path, so the file of the case before has to go, or the case without a
    // file would read it.
    std::filesystem::remove(path);
    if (!c.content.empty()) folder.Write("QDReport.ini", c.content);
    EXPECT_EQ(TIniFiles::ReadRemoteAppType(path), c.appType) << c.content;
  }

  folder.Write("QDReport.ini", "[Remote]\nAppType=QDMove\n");
  // A missing key gives an empty host, while a missing file raises. The start-up keeps the two
  // apart as well: an empty host closes the window with exit code 1, an unreadable file leaves it
  // open.
  EXPECT_EQ(TIniFiles::ReadHostName(folder / "QDReport.ini"), "") << "no Host key";
  try {
    TIniFiles::ReadHostName(folder / "missing.ini");
    ADD_FAILURE() << "a missing file raises";
  } catch (const std::exception& e) {
    EXPECT_EQ(std::string(e.what()), "Remote host not configured in " + (folder / "missing.ini"));
  }
  EXPECT_EQ(TIniFiles::ReadFromConfig(folder / "missing.ini", "App", "Language", "en"), "en");
  folder.Write("app.ini", "[APP]\nLANGUAGE=fr\n");
  EXPECT_EQ(TIniFiles::ReadFromConfig(folder / "app.ini", "App", "Language", "en"), "fr");
}

TEST(IniFilesTest, RemotePortBesideTheHost) {
  TempFolder folder;
  const std::string path = folder / "QDReport.ini";
  struct Case {
    std::string content;  // "" : no file
    int port;             // 0: refused
  };
  // Without a file, a key or a value the port is 5984, and a Port in another section does not
  // count. A value that is given but unusable raises instead of turning into the default: 65535 is
  // still taken, while 0, 65536 and 59x4 are refused.
  for (const Case& c : std::vector<Case>{{"", 5984},
                                         {"[Remote]\nHost=h\n", 5984},
                                         {"[Remote]\nHost=h\nPort=6001\n", 6001},
                                         {"[remote]\nport = 65535\n", 65535},
                                         {"[Remote]\nPort=\n", 5984},
                                         {"[Remote]\nPort=0\n", 0},
                                         {"[Remote]\nPort=65536\n", 0},
                                         {"[Remote]\nPort=59x4\n", 0},
                                         {"[App]\nPort=6001\n", 5984}}) {
    std::filesystem::remove(path);
    if (!c.content.empty()) folder.Write("QDReport.ini", c.content);
    if (c.port != 0) {
      EXPECT_EQ(TIniFiles::ReadRemotePort(path), c.port) << c.content;
      continue;
    }
    try {
      TIniFiles::ReadRemotePort(path);
      ADD_FAILURE() << "refused: " << c.content;
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find("is not a port number"), std::string::npos) << e.what();
    }
  }
}

// Adds a server that plays the other workstation. It is a member and so new for each test, which
// may stop and restart it without touching the shared server.
class ReportServerRemoteTest : public ReportServerFixture {
 protected:
  void SetUp() override {
    // The base set-up points the settings at the shared server, so it has to run first; afterwards
    // it would overwrite the choice of remote.
    ReportServerFixture::SetUp();
    // The other workstation's server knows the configured account.
    UseServer(remote);
    FreshDatabases(remote);
  }
  // The program INI naming that server as the other workstation: its host
  // and its port (which is not the default 5984).
  static std::string RemoteIni(const TestDbServer& server) {
    return "[Remote]\nHost=" + server.Host() + "\nPort=" + std::to_string(server.Port()) + "\n";
  }
  void WriteProgramIni(const std::string& text) { home.Write("program/QDReport.ini", text); }
  std::string ConfigFile() const { return AppData() + "config-report.json"; }

  TestDbServer remote;
};

TEST_F(ReportServerRemoteTest, ConfigurationFromTheFileLanguageFromTheIniClientsOnTheRemoteServer) {
  WriteProgramIni(RemoteIni(remote));
  // This is a second INI file, in the user's data folder: it gives the language, while the one
  // beside the program names the other workstation.
  home.Write("data/ZQ/VelmoraReport/QDReport.ini", "[app]\nlanguage=fr\n");
  home.Write("data/ZQ/VelmoraReport/config-report.json",
             R"({"_id": "config-report", "folder_scan_path": "/remote/scans", "company_name": "Atlas",
                 "setup_targetsets": ["FOGRA39"], "smtp_password": "s3cret"})");
  // The local server is another one, which the service must not use.
  TestDbServer::Shared();

  auto& service = MakeService();
  EXPECT_TRUE(service.RemoteMode());
  EXPECT_EQ(service.RemoteJobsStore(), "velmora-jobs-report");
  service.Bootstrap();
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(service.IsRunningRemote(), remote.Host());
  EXPECT_EQ(TTaskSettings::RemoteHost(), remote.Host());
  EXPECT_EQ(service.CouchPort(), remote.Port());

  const auto& store = service.DataStore();
  EXPECT_EQ(store.configDoc.company_name, "Atlas");
  EXPECT_EQ(store.configDoc.language, "fr");
  // The file has no smtp_port, so 587 shows that missing fields get their defaults.
  EXPECT_EQ(store.configDoc.smtp_port, 587);
  EXPECT_EQ(store.setupTargetsets, TJson::array({"FOGRA39"}));

  // The start documents are on the other workstation's server; the
  // configuration stays in the local file, saved without the codes and
  // readable by the user only.
  EXPECT_TRUE(Stored(remote, TReportServer::kCentralDB, "current-report").is_object());
  EXPECT_TRUE(Stored(remote, TReportServer::kCentralDB, "aliases").is_object());
  EXPECT_TRUE(Stored(remote, TReportServer::kCentralDB, "config-report").is_null());
  const TJson saved = TJson::parse(ReadFile(ConfigFile()));
  EXPECT_EQ(saved["company_name"], "Atlas");
  // The mail password moved to the settings file, with the database's.
  EXPECT_EQ(saved.value("smtp_password", ""), "") << saved.dump();
  EXPECT_EQ(TSettings::Get()->mailPassword, "s3cret");
  EXPECT_TRUE(!saved.contains("setup_targetsets") || saved["setup_targetsets"].empty()) << saved.dump();
  struct stat info {};
  ASSERT_EQ(::stat(ConfigFile().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
}

TEST_F(ReportServerRemoteTest, FirstRemoteStartWritesTheDefaultConfigurationFile) {
  WriteProgramIni(RemoteIni(remote));
  MakeService().Bootstrap();
  EXPECT_TRUE(messages.empty()) << messages.front();
  const TJson saved = TJson::parse(ReadFile(ConfigFile()));
  EXPECT_EQ(saved["_id"], "config-report");
  EXPECT_EQ(saved["language"], "en");
  EXPECT_EQ(saved["after_pdf"], "explore");
}

TEST_F(ReportServerRemoteTest, CorruptConfigurationFileIsKeptAsideAndReported) {
  WriteProgramIni(RemoteIni(remote));
  // The text breaks off after a key and cannot be parsed. It has to survive unchanged in the .bad
  // file, while the service starts with an empty company name.
  const std::string corrupt = R"({"_id": "config-report", "company_name": )";
  home.Write("data/ZQ/VelmoraReport/config-report.json", corrupt);

  MakeService().Bootstrap();
  EXPECT_TRUE(messages.empty()) << messages.front();
  EXPECT_EQ(ReadFile(ConfigFile() + ".bad"), corrupt);
  EXPECT_EQ(service->DataStore().configDoc.company_name, "");

  // The start-up shows no message for this problem, so the test asks for the start-up errors
  // before it reads the last error.
  service->GetInitErrors();
  const TJson error = TJson::parse(service->GetLastError());
  EXPECT_EQ(error["title"], "Error on initialization");
  EXPECT_NE(error["content"].get<std::string>().find(ConfigFile() + ".bad"), std::string::npos) << error.dump();
}

TEST_F(ReportServerRemoteTest, IniWithoutHostClosesTheWindowWithExitCodeOne) {
  WriteProgramIni("[Remote]\nAppType=QDMove\n");
  auto& service = MakeService();
  EXPECT_EQ(service.RemoteJobsStore(), "velmora-jobs");
  service.Bootstrap();
  EXPECT_EQ(messages, std::vector<std::string>{"Remote host address is not available: "});
  EXPECT_EQ(window.closed, 1);
  EXPECT_EQ(service.ExitCode(), 1);
  EXPECT_TRUE(Stored(remote, TReportServer::kCentralDB, "current-report").is_null()) << "nothing more is done";
}

TEST_F(ReportServerRemoteTest, UnreadableIniEndsTheStartUpButKeepsTheWindow) {
  std::filesystem::create_directories(ProgramIni());  // exists, but cannot be read as a file
  MakeService().Bootstrap();
  EXPECT_EQ(messages, std::vector<std::string>{"Remote host not configured in " + ProgramIni()});
  EXPECT_EQ(window.closed, 0);
  EXPECT_EQ(service->ExitCode(), 0);
}

TEST_F(ReportServerRemoteTest, RecheckReloadsTheStatisticsOncePerChangeOfTheWatchedDatabase) {
  // Each value watches a database of its own: velmora-jobs-report for QDReport, velmora-jobs for
  // QDMove. The job is saved to the one that RemoteJobsStore names, so the second pass shows that
  // the recheck follows the setting.
  for (const std::string appType : {"QDReport", "QDMove"}) {
    SCOPED_TRACE(appType);
    // The recorder belongs to the fixture and still holds the first pass's broadcasts, which would
    // spoil the exact counts below.
    broadcasts.clear();
    WriteProgramIni(RemoteIni(remote) + "AppType=" + appType + "\n");
    auto& service = MakeService();
    service.Bootstrap();
    ASSERT_TRUE(messages.empty()) << messages.front();
    ASSERT_TRUE(loop->RunUntil([&] { return Count("refresh:jobsstats") == 1; }, 30s)) << "the first statistics";
    EXPECT_TRUE(TJson::parse(service.GetJobsStats()).is_object());

    service.RecheckReplicatedJobs();
    // A wait for something that must not come runs its full time, so it gets 500 ms, against 30 s
    // for what must come.
    EXPECT_FALSE(loop->RunUntil([&] { return Count("refresh:jobsstats") > 1; }, 500ms)) << "no change, no reload";

    TCouchDBIndy client(remote.Url());
    TJson job = {{"_id", "Brochure " + appType}};
    client.SaveDocument(service.RemoteJobsStore(), job);
    service.RecheckReplicatedJobs();
    ASSERT_TRUE(loop->RunUntil([&] { return Count("refresh:jobsstats") == 2; }, 30s));
    // The recheck before this one must have remembered the change as seen, so the count stays at
    // 2.
    service.RecheckReplicatedJobs();
    EXPECT_FALSE(loop->RunUntil([&] { return Count("refresh:jobsstats") > 2; }, 500ms)) << "one reload per change";
  }
}

TEST_F(ReportServerRemoteTest, AnOutageIsReportedOnceAndTheJobsComeBackWhenTheWorkstationAnswersAgain) {
  WriteProgramIni(RemoteIni(remote));
  auto& service = MakeService();
  service.Bootstrap();
  ASSERT_TRUE(messages.empty()) << messages.front();
  ASSERT_TRUE(loop->RunUntil([&] { return Count("refresh:jobsstats") == 1; }, 30s));
  // Taken before the outage, so that the wait further down asks for a new load of the jobs and is
  // not met by an old one.
  const int loadedJobs = Count("loaded:jobs");

  remote.Stop();
  for (int i = 0; i < 3; ++i) {
    service.RecheckReplicatedJobs();
    // The error has to arrive in the first round. In the later ones it is already counted and this
    // wait ends at once, so the 300 ms below give a repeated report the time to show up.
    ASSERT_TRUE(loop->RunUntil([&] { return Count("error") >= 1; }, 30s) || i > 0);
    loop->RunUntil([] { return false; }, 300ms);
  }
  EXPECT_EQ(Count("error"), 1) << "reported once, not at every check";
  const TJson error = TJson::parse(service.GetLastError());
  EXPECT_EQ(error["title"], "Remote workstation");
  EXPECT_NE(error["content"].get<std::string>().find(remote.Host()), std::string::npos) << error.dump();
  EXPECT_EQ(Count("database:available"), 0);

  remote.Start();
  FreshDatabases(remote);
  service.RecheckReplicatedJobs();
  ASSERT_TRUE(loop->RunUntil([&] { return Count("database:available") == 1; }, 30s));
  EXPECT_TRUE(loop->RunUntil([&] { return Count("loaded:jobs") > loadedJobs; }, 30s)) << "the jobs list again";
  EXPECT_TRUE(loop->RunUntil([&] { return Count("refresh:jobsstats") == 2; }, 30s)) << "the statistics again";
  EXPECT_EQ(Count("error"), 1);
}

TEST_F(ReportServerRemoteTest, AWorkstationDownAtStartIsWaitedForAndTheStartGoesOnOnceItAnswers) {
  WriteProgramIni(RemoteIni(remote));
  remote.Stop();
  auto& service = MakeService();
  // Unlike a plain Bootstrap, this call copes with a server that is down: it reports the error and
  // goes on by itself later. The test calls nothing more on the service to resume the start.
  service.BootstrapWhenReachable();
  ASSERT_TRUE(loop->RunUntil([&] { return Count("error") >= 1; }, 30s));
  const TJson error = TJson::parse(service.GetLastError());
  EXPECT_EQ(error["title"], "Error on initialization");
  EXPECT_NE(error["content"].get<std::string>().find("The remote workstation cannot be reached at " + remote.Url()),
            std::string::npos)
      << error.dump();
  EXPECT_EQ(window.closed, 0) << "the window stays";
  EXPECT_EQ(service.ExitCode(), 0);

  remote.Start();
  FreshDatabases(remote);
  ASSERT_TRUE(loop->RunUntil([&] { return Count("database:available") == 1; }, 30s)) << "the banner clears";
  EXPECT_TRUE(loop->RunUntil([&] { return Count("loaded:jobs") >= 1; }, 30s)) << "the start-up went on";
  EXPECT_EQ(service.IsRunningRemote(), remote.Host());
}

// The documents of one database as {id: doc}; null when it does not exist.
TJson DatabaseContents(const TestDbServer& server, const std::string& db) {
  TCouchDBIndy client(server.Url());
  // A missing database gives null and an empty one {}, so a comparison tells them apart.
  if (!client.IsDatabaseAvailable(db)) return nullptr;
  // Without include_docs the rows would carry ids and revisions but no documents.
  client.AddQueryParam("include_docs", "true");
  TJson docs = TJson::object();
  for (const TJson& row : client.GetAllDocs(db)) docs[row["id"].get<std::string>()] = row["doc"];
  return docs;
}

// Every database of a server with its documents (revisions included), as
// {db: {id: doc}}.
TJson ServerContents(const TestDbServer& server) {
  TCouchDBIndy client(server.Url());
  TJson contents = TJson::object();
  for (const TJson& db : client.GetAllDBs()) contents[db.get<std::string>()] = DatabaseContents(server, db);
  return contents;
}

// Anything but an object, such as the null of a missing database, gives an empty list, so a
// comparison of names fails readably instead of throwing.
std::vector<std::string> Keys(const TJson& object) {
  std::vector<std::string> keys;
  if (object.is_object())
    for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

// Documents as {id: doc} alike, told by id (whole documents are too long to
// read in a failure).
void ExpectSameDocuments(const TJson& actual, const TJson& expected, const std::string& what) {
  SCOPED_TRACE(what);
  // The ids have to agree before the loop, because actual is const and may not be asked for a key
  // it lacks. ASSERT ends this helper at a difference, but not the test that called it.
  ASSERT_EQ(Keys(actual), Keys(expected));
  for (const auto& [id, doc] : expected.items()) EXPECT_TRUE(actual[id] == doc) << id;
}

// The lines the program logs while the object lives, beside the usual
// output. It is made before the service and ends after it.
class LogCapture {
 public:
  LogCapture() : FEarlier(spdlog::default_logger()) {
    // This is a copy of the list, so the earlier logger does not gain the sink that writes into
    // FLines, which ends with this object.
    auto sinks = FEarlier->sinks();
    sinks.push_back(std::make_shared<spdlog::sinks::ostream_sink_mt>(FLines));
    auto logger = std::make_shared<spdlog::logger>("capture", sinks.begin(), sinks.end());
    // The finest level is let through too, since a secret in a trace line counts as well.
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
  }
  // The earlier logger returns before the members are destroyed, so later lines of the default
  // logger do not go to FLines.
  ~LogCapture() { spdlog::set_default_logger(FEarlier); }
  std::string Text() {
    spdlog::default_logger()->flush();
    return FLines.str();
  }

 private:
  std::shared_ptr<spdlog::logger> FEarlier;
  std::ostringstream FLines;
};

TEST_F(ReportServerRemoteTest, RemoteFetchCopiesTheJobIntoThisWorkstationsServerAndLeavesTheOtherAsItWas) {
  // Two workstations with the account they share, whose password has
  // characters that must be percent-encoded in a URL (the fixture's server
  // has a plain one): the other workstation's server and this one's own.
  const std::string password = "p@ss:w/rd%1 " + remote.Password();
  remote.Stop();
  TestDbServer other({}, password);
  TestDbServer local({}, password);
  // The settings name the local server, while the INI and the configuration file below name the
  // other one; that tells the two ends of the copy apart.
  UseDatabase(local.Url(), password);
  FreshDatabases(other);
  LogCapture log;

  // A job on the other workstation: its index entry and its database with
  // the report design and a few documents.
  const std::string db = "job_2026-11-03-14-07-32-511";
  {
    TCouchDBIndy client(other.Url());
    client.CreateDatabase(db);
    InstallDesignDocument(client, db, TDesignDoc::CreateReportDesign());
    for (TJson doc : {TJson{{"_id", "press"}, {"name", "Speedmaster 4"}, {"units", 4}},
                      TJson{{"_id", "targetset"}, {"name", "ISO coated"}, {"scoring_sheet", "scoring_std"}},
                      TJson{{"_id", "measurement 12"}, {"number", 12}, {"lab", {{"C", {55.1, -37.2, -50.4}}}}}})
      client.SaveDocument(db, doc);
    TJson index{{"_id", "Brochure"}, {"db_name", db}};
    client.SaveDocument(TReportServer::kJobsReportDB, index);
  }
  const TJson job = DatabaseContents(other, db);
  // Three documents and the design document make four, the number the fetch has to expect below.
  ASSERT_EQ(job.size(), 4u) << job.dump().substr(0, 300);

  WriteProgramIni(RemoteIni(other));
  home.Write("data/ZQ/VelmoraReport/config-report.json",
             R"({"_id": "config-report", "remote_source_1": ")" + other.Host() +
                 R"(", "remote_source_enabled_1": true})");
  auto& service = MakeService();
  service.Bootstrap();
  ASSERT_TRUE(messages.empty()) << messages.front();
  ASSERT_TRUE(loop->RunUntil([&] { return Count("refresh:jobsstats") == 1; }, 30s));
  // Taken after the start-up, which writes start documents to the other server itself; an earlier
  // picture would make those look like changes by the fetch.
  const TJson before = ServerContents(other);

  service.TriggerRemoteJobFetch("Brochure");
  EXPECT_EQ(Count("error"), 0) << service.GetLastError();
  EXPECT_EQ(service.GetRemoteNumberOfDocsExpected(), 4);

  // The same documents, revisions included, arrive on this workstation's
  // server.
  TJson copied;
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The whole content is compared, since the database can exist before all its documents are
  // there. Running out of the 30 s is no failure here: the comparison after the loop then names
  // the documents that differ.
  while ((copied = DatabaseContents(local, db)) != job && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(100ms);
  ExpectSameDocuments(copied, job, "copy");
  // The other workstation is as it was.
  const TJson after = ServerContents(other);
  EXPECT_EQ(Keys(after), Keys(before));
  // A database that has gone is compared as null, so the loop still reports it and goes on to the
  // others.
  for (const auto& [name, docs] : before.items()) ExpectSameDocuments(after.value(name, TJson()), docs, name);

  // Neither the account nor its encoded form reached the log, up to the
  // service's end (before the log goes back to its usual place).
  this->service.reset();
  const std::string text = log.Text();
  // With nothing captured the searches below would find no secret and prove nothing.
  EXPECT_FALSE(text.empty()) << "the log is captured";
  // The short p@ss is looked for as well, because a line that broke the password off at its colon
  // or slash would hold neither full form.
  for (const std::string& secret : {password, EncodeUrlComponent(password, false), std::string("p@ss")})
    EXPECT_EQ(text.find(secret), std::string::npos) << secret;
}

}  // namespace
}  // namespace vel::test
