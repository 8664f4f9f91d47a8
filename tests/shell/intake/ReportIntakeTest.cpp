// The hot-folder intake of the command service against the development
// server: sample scans in temporary source folders, polls run by hand with
// the clock fixed, task results handled on the manual main loop.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "common/App.h"
#include "common/DateTime.h"
#include "documents/ConfigDesign.h"
#include "documents/DesignDoc.h"
#include "documents/DesignInstall.h"
#include "shell/commands/NativeDispatch.h"
#include "shell/commands/NativeTable.h"
#include "shell/service/ScoringController.h"
#include "tests/shell/ReportServerFixture.h"
#include "tests/tasks/JobWorld.h"

namespace vel::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the intake asks of the scoring controller.
struct RecordingScoring : IScoringController {
  void InitializeJob(const std::string& jobDB) override { calls.push_back("InitializeJob " + jobDB); }
  // The getters answer with empty arrays and nothing is computed here. No score comes back by
  // itself: the tests hand scores to the service through CallbackCDMScoring.
  TJson GetMeasurementsData() const override { return TJson::array(); }
  TJson GetColorimetricData() const override { return TJson::array(); }
  TJson GetCurrentScoringDocs() const override { return TJson::array(); }
  void RecalculateMeasurements(const TJson&, const TJson&, const TJson&, const TJson&, bool) override {}
  void RegenerateProduction(const TJson& scoring) override {
    // A scoring document without an _id is recorded as "?", so a wrong document shows up in the
    // comparison instead of throwing.
    calls.push_back("RegenerateProduction " + scoring.value("_id", std::string("?")));
  }
  void InitializeForReports(const std::string& dbName, const std::string& folder) override {
    calls.push_back("InitializeForReports " + dbName + " " + folder);
  }
  std::vector<std::string> calls;
};

// The error code form does not throw, so a folder that does not exist gives an empty list. Tests
// use that for an incoming or problems folder that was never made. The names are sorted because a
// directory has no fixed order.
std::vector<std::string> Files(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    names.push_back(it->path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A file that cannot be opened reads as an empty text. The binary mode keeps line ends as they
// are, so a scan can be compared byte for byte.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The program's log lines, kept for the tests to read.
class LogLines : public spdlog::sinks::base_sink<std::mutex> {
 public:
  // The one instance, added to the default logger before any task logs.
  static LogLines& Installed() {
    // The static is initialized once, so the sink is added a single time however many tests ask
    // for it. The logger's list of sinks has no lock of its own, so it must not change while
    // another thread logs.
    static const std::shared_ptr<LogLines> lines = [] {
      auto sink = std::make_shared<LogLines>();
      spdlog::default_logger()->sinks().push_back(sink);
      return sink;
    }();
    return *lines;
  }
  // Lines containing all of the parts.
  int Count(const std::vector<std::string>& parts) {
    // mutex_ belongs to base_sink, which holds it while a line is written. Tasks may log from
    // other threads, so reading FLines needs the same lock.
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::count_if(FLines.begin(), FLines.end(), [&](const std::string& line) {
      // Each part is looked for as plain text anywhere in the line, in no particular order. The
      // count is of lines, not of hits within a line.
      return std::all_of(parts.begin(), parts.end(), [&](const std::string& p) { return line.find(p) != std::string::npos; });
    }));
  }
  void Clear() {
    std::lock_guard lock(mutex_);
    FLines.clear();
  }

 protected:
  // Runs with mutex_ already held by base_sink, so locking it here again would deadlock. The
  // payload is a view that ends with the call and is therefore copied. It is the bare message,
  // without time or level.
  void sink_it_(const spdlog::details::log_msg& msg) override { FLines.emplace_back(msg.payload.data(), msg.payload.size()); }
  void flush_() override {}

 private:
  std::vector<std::string> FLines;
};

// Nothing runs by itself here: WriteScan places a file with a chosen age, Poll moves the clock and
// lets the service look once, and RunUntil runs the loop so that task answers are handled. A file
// normally needs two polls, one to be seen and one to be taken when it has not changed.
class ReportIntakeTest : public ReportServerFixture {
 protected:
  void SetUp() override {
    ReportServerFixture::SetUp();
    // The sink outlives the single test, so lines of earlier tests would otherwise be counted by
    // Logged.
    LogLines::Installed().Clear();
    Seed();
  }

  // The documents the intake's tasks read, on a fresh set of databases of
  // the server in use.
  void Seed() {
    // Works on whichever server Db() names, so the outage test can call it again after switching
    // to a server of its own.
    TestDbServer& server = Db();
    EmptyServer(server);
    FreshDatabases(server);
    TCouchDBIndy client(server.Url());
    // The jobs index's views, which the jobs list installs in the program.
    InstallDesignDocument(client, TReportServer::kJobsReportDB, TDesignDoc::CreateJobsIndexDesign());
    const auto put = [&](TJson doc) { client.SaveDocument(TReportServer::kCentralDB, doc); };
    put({{"_id", "am1"}, {"type", "automatch"}, {"name", "Sheetfed"}, {"press", "press_4"},
         {"targetset", "targetset_ISO"}, {"scoring", "scoring_std"}});
    // Spot inks need a target in a spot set that does not exist.
    put({{"_id", "am_spot"}, {"type", "automatch"}, {"name", "Spots"}, {"press", "press_4"},
         {"targetset", "targetset_ISO"}, {"spot_targetset", "no such set"}});
    put({{"_id", "press_4"}, {"type", "press"}, {"name", "XL 4"}, {"number_of_units", 4},
         {"ink_keys", {{"count", 24}}}});
    put({{"_id", "targetset_ISO"}, {"type", "targetset"}, {"name", "ISO Coated v2"},
         {"delta_e_formula", "CIE L*a*b*"}, {"tvi_formula", "tvi_density"}});
    put(InkTarget("black", {16, 0, 0}, 1.8));
    put(InkTarget("cyan", {55, -37, -50}, 1.45));
    put(InkTarget("magenta", {48, 74, -3}, 1.4));
    put(InkTarget("yellow", {89, -5, 93}, 1.05));
    put(InkTarget("paper", {95, 0, -2}, 0.07));
    put({{"_id", "scoring_std"}, {"type", "scoring"}, {"name", "Standard"}});
    // This database may still be there after the reset above, so it is created, and its document
    // saved, just where missing. Saving "spot" a second time without its revision would be a
    // conflict.
    if (!client.IsDatabaseAvailable("velmora-colors")) client.CreateDatabase("velmora-colors");
    TJson spot = {{"_id", "spot"}, {"type", "inktarget"}, {"color_id", "spot"}};
    if (!Stored(server, "velmora-colors", "spot").is_object()) client.SaveDocument("velmora-colors", spot);
  }

  // The service started with source folders 1 and 2 (auto-match settings
  // automatch1 and automatch2), the watch on.
  void Start(const std::string& automatch1 = "am1", const std::string& automatch2 = "am1") {
    Configure(automatch1, automatch2, false);
    Restart();
  }
  void Configure(const std::string& automatch1, const std::string& automatch2, bool startupWatch) {
    TCouchDBIndy client(Db().Url());
    // Source 1 is configured with a slash at the end and source 2 without one. The tests look up
    // both by the path without the slash, so the service has to treat the two spellings as the
    // same folder.
    TJson config = {{"_id", "config-report"},          {"folder_scan_path", "/scans"},
                    {"folder_source_1", source1 + "/"}, {"automatch_source_1", automatch1},
                    {"folder_source_2", source2},       {"automatch_source_2", automatch2},
                    {"startup_watch", startupWatch}};
    const TJson stored = Stored(Db(), TReportServer::kCentralDB, "config-report");
    // Replacing a stored CouchDB document needs its current revision, and Configure may run
    // several times within one test.
    if (stored.is_object()) config["_rev"] = stored["_rev"];
    client.SaveDocument(TReportServer::kCentralDB, config);
  }
  void Restart(bool watch = true) {
    MakeService().Bootstrap();
    ASSERT_TRUE(messages.empty()) << messages.front();
    // Set before the watch is switched on, so the first import already reports to the recorder.
    service->SetIntakeScoringController(&scoring);
    // With watch false the service keeps the state it took from startup_watch, which is what the
    // start-up test looks at.
    if (watch) service->StartWatch(true);
  }

  // A scan file last written `age` before the test's clock.
  std::string WriteScan(const std::string& folder, const std::string& name, const std::string& text,
                        std::chrono::seconds age = 10s) {
    const std::string path = folder + "/" + name;
    fs::create_directories(folder);
    // The temporary stream is closed at the end of this statement. The time has to be set after
    // that, because a later write would replace it with the real clock's time.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    SetWritten(path, clock.Now() - age);
    return path;
  }
  static void SetWritten(const std::string& path, std::chrono::system_clock::time_point at) {
    // Splits the time into whole seconds and the remaining nanoseconds: 1,500,000,000 ns gives 1 s
    // and 500,000,000 ns. The first entry is the access time and the second the time of the last
    // write.
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(at.time_since_epoch()).count();
    const timespec times[2] = {{ns / 1000000000, ns % 1000000000}, {ns / 1000000000, ns % 1000000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }

  void Poll(std::chrono::seconds later = 5s) {
    // The clock moves before the service looks, so each poll sees files 5 s older by default
    // without any real waiting. Answers of tasks started by the poll are handled later, when the
    // loop runs.
    clock.guard.Advance(later);
    service->CheckForFiles();
  }
  // Runs the tasks' answers until done holds.
  void RunUntil(const std::function<bool()>& done) { ASSERT_TRUE(loop->RunUntil(done, 60s)); }
  void RunUntilGone(const std::string& path) {
    // The file leaves its folder both when it is filed in incoming and when it goes to problems,
    // so tests that expect success check the error count as well.
    RunUntil([&] { return !fs::exists(path); });
  }

  TJson LastError() const { return TJson::parse(service->GetLastError()); }
  std::string Incoming() const { return AppData() + "incoming"; }
  std::string Problems() const { return AppData() + "problems"; }

  TJson JobDoc(const std::string& jobId, const std::string& docId) const {
    auto& server = Db();
    // The lookup has two steps: the jobs index document with the job's id names the database, and
    // the document is read from there. A job without an index entry gives null, so is_object() is
    // false for an unknown job as well as for a missing document.
    const TJson index = Stored(server, TReportServer::kJobsReportDB, jobId);
    if (!index.is_object()) return nullptr;
    return Stored(server, index["db_name"], docId);
  }

  // The database server the service and its tasks use.
  TestDbServer& Db() const { return *db; }
  void UseDb(TestDbServer& server) {
    // Both have to change together: db is what the fixture reads from, and UseServer directs the
    // service and its tasks.
    db = &server;
    UseServer(server);
  }
  // Log lines holding all the parts.
  static int Logged(const std::vector<std::string>& parts) { return LogLines::Installed().Count(parts); }

  // The job databases on the server.
  std::vector<std::string> JobDatabases() const {
    TCouchDBIndy client(Db().Url());
    std::vector<std::string> jobs;
    for (const TJson& name : client.GetAllDBs())
      if (name.get<std::string>().rfind("job_", 0) == 0) jobs.push_back(name);
    return jobs;
  }

  TestDbServer* db = &TestDbServer::Shared();
  struct Clock {
    // Declared before the guard because members are initialized in this order and the guard is
    // built from this value. Now() then reads the program's clock, which follows guard.Advance.
    std::chrono::system_clock::time_point start = std::chrono::system_clock::now();
    TFixedClockGuard guard{start};
    std::chrono::system_clock::time_point Now() const { return TClock::Current(); }
  } clock;
  std::string source1 = home / "scans/press 1";
  std::string source2 = home / "scans/press 2";
  RecordingScoring scoring;
};

std::string Svf(const std::string& jobName, const std::string& from = "", const std::string& to = "") {
  std::string text = Replace(ReadSample("sheet_600.svf"), "JobName:\tCatalogue 2024-311", "JobName:\t" + jobName);
  // An empty from means that just the job name is replaced. With " yellow(1.4)" and "
  // orange(1.4)", for example, one ink of the sample is renamed as well.
  return from.empty() ? text : Replace(text, from, to);
}

std::string Jmf(const std::string& jobId) {
  return Replace(ReadSample("sheet_600.jmf.xml"), "JobID=\"Catalogue 2024-311\"", "JobID=\"" + jobId + "\"");
}

TEST_F(ReportIntakeTest, OneFileAtATimeFirstFolderFirstMovedToIncomingAsXml) {
  Start();
  const std::string svf = Svf("Job One");
  // The upper-case extension must be recognized like ".svf". The text file below must never show
  // up in the queue.
  const std::string first = WriteScan(source1, "SCAN.SVF", svf);
  const std::string second = WriteScan(source2, "sheet.xml", Jmf("Job Two"));
  WriteScan(source1, "notes.txt", "not a scan");

  // The page turns the watch on through its native.
  TNativeServices services;
  services.hostServer = service.get();
  services.errors = &service->Errors();
  services.reportServer = service.get();
  std::string answer;
  DispatchNative(NativeTable(), "StartWatch", TJson::array({true}), services, [&](const std::string& a) { answer = a; });
  EXPECT_EQ(answer, R"({"r":true})");

  // First sighting: listed, not yet taken.
  Poll();
  EXPECT_EQ(Count("reports:queue"), 1);
  DispatchNative(NativeTable(), "GetReportsQueue", TJson::array(), services, [&](const std::string& a) { answer = a; });
  // The native's answer wraps its result in "r", and for this native the result is itself a JSON
  // text, so it is parsed twice.
  const TJson queue = TJson::parse(TJson::parse(answer)["r"].get<std::string>());
  EXPECT_EQ(queue[source1]["queue"], TJson::array({first}));
  EXPECT_EQ(queue[source2]["queue"], TJson::array({second}));
  EXPECT_TRUE(fs::exists(first));

  // Both files are unchanged since the first poll and could be taken, but the file of the first
  // source folder goes first and the other one waits.
  Poll();
  RunUntilGone(first);
  EXPECT_TRUE(fs::exists(second)) << "one file at a time";
  EXPECT_EQ(Count("error"), 0) << service->GetLastError();
  const auto incoming = Files(Incoming());
  ASSERT_EQ(incoming.size(), 1u);
  // The file gets a prefix and the extension .xml, although it holds SVF text. The next check
  // shows that the content itself is not converted.
  EXPECT_TRUE(incoming[0].ends_with("_SCAN.xml")) << incoming[0];
  EXPECT_EQ(ReadAll(Incoming() + "/" + incoming[0]), svf);
  // Sent as a sheet text: its sheet 7 is stored in the job's database.
  EXPECT_TRUE(JobDoc("Job One", "measurement_7").is_object());
  EXPECT_TRUE(JobDoc("Job One", "scoring_7").is_object());
  const std::string db1 = Stored(Db(), TReportServer::kJobsReportDB, "Job One")["db_name"];
  // The order matters here: the controller is set to the job's database and folder before it is
  // asked to rebuild that job's production.
  EXPECT_EQ(scoring.calls, (std::vector<std::string>{"InitializeForReports " + db1 + " " + source1,
                                                      "RegenerateProduction scoring"}));

  Poll();
  RunUntilGone(second);
  EXPECT_EQ(Count("error"), 0) << service->GetLastError();
  EXPECT_EQ(Files(Incoming()).size(), 2u);
  EXPECT_TRUE(JobDoc("Job Two", "measurement_7").is_object());
  EXPECT_EQ(Count("reports:queue"), 3);
  // The queue text also keeps the last imported job and sheet number for each folder, after the
  // files themselves are gone.
  const TJson recent = TJson::parse(service->GetReportsQueue());
  EXPECT_EQ(recent[source1]["job"], "Job One");
  EXPECT_EQ(recent[source1]["number"], 7);
  EXPECT_EQ(recent[source2]["job"], "Job Two");
  // The sheet's score is recorded for its folder (off the main loop).
  TJson current;
  // This document is written by a task of its own, so it may arrive after the file is gone.
  // Waiting for the entry of the second folder means that the first folder's entry can be checked
  // too.
  RunUntil([&] {
    current = Stored(Db(), TReportServer::kCentralDB, "current-report");
    return current.is_object() && current.contains("sources_status") && current["sources_status"].contains(source2);
  });
  EXPECT_EQ(current["sources_status"][source1]["number"], 7);
  EXPECT_EQ(current["sources_status"][source1]["job_name"], "Job One");

  // Watch off: files stay and nothing is broadcast.
  service->StartWatch(false);
  const std::string later = WriteScan(source1, "later.svf", Svf("Job One"));
  // Compared as a whole number of broadcasts, so with the watch off a message of any kind would
  // fail the test, not just a queue update.
  const auto before = broadcasts.size();
  Poll();
  Poll();
  loop->RunPending();
  EXPECT_TRUE(fs::exists(later));
  EXPECT_EQ(broadcasts.size(), before);
}

TEST_F(ReportIntakeTest, TheConfigurationStartsTheWatchAtStartUp) {
  const std::string path = WriteScan(source1, "a.svf", Svf("Not started"));
  Configure("am1", "am1", false);
  Restart(/*watch=*/false);
  EXPECT_FALSE(service->IsWatching());
  Poll();
  Poll();
  loop->RunPending();
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(Count("reports:queue"), 0);

  // The changed setting is tested through a new service, and StartWatch is not called, so the
  // watch can be on here just because of the configuration.
  Configure("am1", "am1", true);
  Restart(/*watch=*/false);
  EXPECT_TRUE(service->IsWatching());
  Poll();
  EXPECT_EQ(Count("reports:queue"), 1);
}

TEST_F(ReportIntakeTest, ShutDownLetsTheImportInFlightEndAndTheFileIsImportedAfterTheRestart) {
  Start();
  const std::string path = WriteScan(source1, "late.svf", Svf("Shut down"));
  Poll();
  Poll();  // the job creation task runs
  service.reset();
  const TJson index = Stored(Db(), TReportServer::kJobsReportDB, "Shut down");
  // The index entry exists although the loop never ran after the second poll, so destroying the
  // service waited for the task. The scan stays in its folder because its sheet was not stored
  // yet.
  ASSERT_TRUE(index.is_object()) << "the task was waited for";
  EXPECT_TRUE(fs::exists(path));

  Restart();
  Poll();
  Poll();
  RunUntilGone(path);
  EXPECT_EQ(Count("error"), 0) << service->GetLastError();
  // The restart must go on with the job created before the shutdown. A different database name
  // would mean that the job had been created a second time.
  EXPECT_EQ(Stored(Db(), TReportServer::kJobsReportDB, "Shut down")["db_name"], index["db_name"]);
  // A CouchDB revision begins with the number of writes to the document, so "1-" means that the
  // measurement was stored exactly once.
  EXPECT_EQ(JobDoc("Shut down", "measurement_7").value("_rev", "").substr(0, 2), "1-");
}

TEST_F(ReportIntakeTest, ScansThatCannotBeFiledGoToProblemsWithTheirError) {
  // These settings name a spot target set that does not exist, so the renamed ink "orange" has no
  // target. The second case fails earlier, because its file holds no job id.
  Start("am_spot");
  struct Case {
    const char* name;
    std::string file;
    std::string text;
    std::string title;
    std::string contentPart;
    std::string problemSuffix;
  };
  const Case cases[] = {
      {"unknown spot", "spot.svf", Svf("Spot job", " yellow(1.4)", " orange(1.4)"), "Unknown spot names",
       "\"orange\"", "_spot.svf"},
      {"no job id", "broken.XML", "<JMF><Command/></JMF>", "Error creating job", "Invalid measurement xml format",
       "_broken.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteScan(source1, c.file, c.text);
    Poll();
    Poll();
    RunUntilGone(path);
    const TJson error = LastError();
    EXPECT_EQ(error["title"], c.title);
    EXPECT_NE(error["content"].get<std::string>().find(c.contentPart), std::string::npos) << error.dump();
    const auto problems = Files(Problems());
    ASSERT_FALSE(problems.empty());
    // The problems folder fills up over the cases, so the check counts the names with this case's
    // ending. The extension is written in lower case, as "broken.XML" becomes "_broken.xml", but
    // unlike in incoming ".svf" is kept.
    EXPECT_EQ(std::count_if(problems.begin(), problems.end(), [&](const auto& n) { return n.ends_with(c.problemSuffix); }),
              1);
  }
  EXPECT_TRUE(Files(Incoming()).empty());
  // Neither case got as far as storing a sheet, so the scoring controller must not have been asked
  // for anything.
  EXPECT_TRUE(scoring.calls.empty());
}

TEST_F(ReportIntakeTest, AFileStillBeingWrittenIsImportedOnceWhole) {
  Start();
  const std::string whole = Svf("Two parts");
  const std::size_t half = whole.size() / 2;
  // An age of 0 s dates the first half at the present moment of the test's clock, as if it had
  // just been written.
  const std::string path = WriteScan(source1, "parts.svf", whole.substr(0, half), 0s);
  Poll(1s);
  // The second part, 3 s after the first.
  clock.guard.Advance(2s);
  {
    std::ofstream(path, std::ios::binary | std::ios::app) << whole.substr(half);
    SetWritten(path, clock.Now());
  }
  // Counted from the first write, the file was seen with half its text at 1 s and grew at 3 s.
  // This poll at 4 s finds it changed and just notes its new state. The next one at 5 s finds it
  // the same as at 4 s and takes it.
  Poll(1s);
  loop->RunPending();
  EXPECT_TRUE(fs::exists(path)) << "changed since the last poll";
  Poll(1s);
  RunUntilGone(path);
  EXPECT_EQ(Count("error"), 0) << service->GetLastError();
  const auto incoming = Files(Incoming());
  ASSERT_EQ(incoming.size(), 1u);
  EXPECT_EQ(ReadAll(Incoming() + "/" + incoming[0]), whole);
  EXPECT_EQ(JobDoc("Two parts", "measurement_7").value("_rev", "").substr(0, 2), "1-");
}

TEST_F(ReportIntakeTest, AScanWrittenAgainUnderTheSameNameDuringTheImportIsImportedNext) {
  Start();
  const std::string sheet7 = Svf("Rewritten");
  const std::string sheet8 = Replace(sheet7, "SheetNumber:\t7", "SheetNumber:\t8");
  const std::string path = WriteScan(source1, "scan.svf", sheet7);
  Poll();
  Poll();  // sheet 7 is being imported
  // Removing the file first makes the next one a new file under the old name, not a change to the
  // file being imported.
  fs::remove(path);
  WriteScan(source1, "scan.svf", sheet8, 0s);
  // Waits for the filed copy and not for the path to go, because the path already holds the new
  // scan and must remain.
  RunUntil([&] { return Files(Incoming()).size() == 1; });
  // What is filed must be the text that was imported. Moving whatever lies at the path by now
  // would file sheet 8 as sheet 7 and lose the new scan.
  EXPECT_EQ(ReadAll(Incoming() + "/" + Files(Incoming())[0]), sheet7);
  EXPECT_EQ(ReadAll(path), sheet8);

  Poll();
  Poll();
  RunUntilGone(path);
  EXPECT_EQ(Count("error"), 0) << service->GetLastError();
  EXPECT_TRUE(JobDoc("Rewritten", "measurement_7").is_object());
  EXPECT_TRUE(JobDoc("Rewritten", "measurement_8").is_object());
  EXPECT_EQ(Files(Incoming()).size(), 2u);
}

TEST_F(ReportIntakeTest, AnEmptyFileDoesNotHoldTheQueueAndIsGivenUpLater) {
  Start();
  const std::string empty = WriteScan(source1, "a.svf", "");
  const std::string good = WriteScan(source1, "b.svf", Svf("After empty"));
  Poll();
  Poll();  // a.svf is taken and found empty
  loop->RunPending();
  // The empty file comes first by name and has already been tried, so this poll shows that it does
  // not block the file behind it.
  Poll();  // b.svf goes first
  RunUntilGone(good);
  EXPECT_EQ(Count("error"), 0) << service->GetLastError();
  EXPECT_TRUE(JobDoc("After empty", "measurement_7").is_object());
  EXPECT_TRUE(fs::exists(empty));

  // It is usually being written: it waits the empty-file limit (by default
  // five minutes) and is refused then.
  for (int poll = 0; poll < 55; ++poll) Poll();
  // Three polls came before, so with these 55 the clock has moved 58 times 5 s, or 290 s, which is
  // short of the limit of 300 s. Up to ten further polls then carry it past the limit.
  EXPECT_TRUE(fs::exists(empty));
  for (int poll = 0; poll < 10 && fs::exists(empty); ++poll) Poll();
  EXPECT_FALSE(fs::exists(empty));
  EXPECT_EQ(LastError()["title"], "Error reading scan file");
  EXPECT_EQ(Logged({"Refused", empty, "stayed empty for 300 s"}), 1);
  const auto problems = Files(Problems());
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_TRUE(problems[0].ends_with("_a.svf")) << problems[0];
}

TEST_F(ReportIntakeTest, AFileThatCannotBeMovedIsNeverImportedTwiceAlsoAfterARestart) {
  Start();
  // The incoming folder's place is taken by a file: every move there fails.
  fs::create_directories(AppData());
  // With a plain file of that name in place, the folder cannot be created and nothing can be moved
  // into it, while the import itself still works.
  std::ofstream(Incoming()) << "in the way";
  const std::string path = WriteScan(source1, "stuck.svf", Svf("Stuck job"));
  Poll();
  Poll();
  RunUntil([&] { return Count("error") > 0; });
  // The sheet is stored even though its file cannot be moved. From here on the scan in the source
  // folder is one that has been imported already.
  RunUntil([&] { return JobDoc("Stuck job", "measurement_7").is_object(); });
  EXPECT_EQ(LastError()["title"], "Problem deleting source file");
  // The revision would change with any further write, so comparing it later shows whether the
  // sheet was stored again.
  const std::string stored = JobDoc("Stuck job", "measurement_7")["_rev"];
  for (int poll = 0; poll < 3; ++poll) {
    Poll();
    loop->RunPending();
  }
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(JobDoc("Stuck job", "measurement_7")["_rev"], stored);
  EXPECT_EQ(Count("error"), 1) << "raised once, retried quietly";

  // The program ends (as if killed after the measurement was stored) and
  // starts again; the folder is back.
  service.reset();
  fs::remove(Incoming());
  fs::create_directories(Incoming());
  Restart();
  // A single poll is enough: the ledger kept on disk tells the new service that this scan is
  // stored, so just the move is left to do and no import task has to run.
  Poll();
  loop->RunPending();
  EXPECT_FALSE(fs::exists(path));
  const auto incoming = Files(Incoming());
  ASSERT_EQ(incoming.size(), 1u);
  EXPECT_TRUE(incoming[0].ends_with("_stuck.xml"));
  EXPECT_EQ(JobDoc("Stuck job", "measurement_7")["_rev"], stored) << "no second measurement";
  // The entry is dropped once the file has been moved, so the ledger does not grow with each scan.
  EXPECT_EQ(ReadAll(AppData() + "intake-ledger.json"), "{}");
}

TEST_F(ReportIntakeTest, NewAndRecreatedJobsAreAnnouncedWhenTheirJobScoreArrives) {
  Start();
  EXPECT_EQ(service->GetNewIndexDoc(), "{}");
  const auto import = [&](const std::string& name, const std::string& text) {
    const std::string path = WriteScan(source1, name, text);
    Poll();
    Poll();
    RunUntilGone(path);
  };
  const auto jobScore = [&](const std::string& job, int total) {
    const TJson index = Stored(Db(), TReportServer::kJobsReportDB, job);
    // Plays the answer of the scoring for a whole job. The database name is looked up at the time
    // of the call, so a job that has started over is reported with its current database.
    service->CallbackCDMScoring(false, {{"status", "updated"}, {"folder", source1}, {"db_name", index["db_name"]},
                                        {"job_name", job}, {"total", total}, {"total_color", "success"}});
  };
  // Job B exists before; it is scored once.
  import("b1.svf", Svf("  Job B"));
  jobScore("Job B", 80);
  // The job was filed above as "  Job B" and is found here as "Job B", so blanks at the front of a
  // job name are dropped.
  EXPECT_EQ(Count("created:job"), 1);

  // A new job A, then B again with another ink: B starts over.
  import("a.svf", Svf("_Job A"));
  import("b2.svf", Svf("Job B", " yellow(1.4)", " orange(1.4)"));
  EXPECT_EQ(Count("error"), 0) << service->GetLastError();
  // CouchDB does not allow document ids that begin with an underscore, so "_Job A" is stored as
  // "Job A_".
  ASSERT_TRUE(Stored(Db(), TReportServer::kJobsReportDB, "Job A_").is_object());
  // Both imports are done, but neither job has been scored, so the count still stands at the 1
  // from job B's first score.
  EXPECT_EQ(Count("created:job"), 1);
  EXPECT_EQ(Count("recreated:job"), 0);

  jobScore("Job A_", 91);
  EXPECT_EQ(Count("created:job"), 2);
  EXPECT_EQ(Count("recreated:job"), 0);
  jobScore("Job B", 77);
  EXPECT_EQ(Count("created:job"), 2);
  EXPECT_EQ(Count("recreated:job"), 1);
  // The message is made of the database name, the total and its colour, joined by colons, so a
  // page can update the score without reading the document.
  EXPECT_EQ(Count("newreportscore:" +
                  Stored(Db(), TReportServer::kJobsReportDB, "Job B")["db_name"].get<std::string>() +
                  ":77:success"),
            1);

  // This is the index entry of the job announced last, with id, key and doc like a row of a view.
  // Its score is the 77 just received, not the 80 of the job before it started over.
  const TJson entry = TJson::parse(service->GetNewIndexDoc());
  EXPECT_EQ(entry["id"], "Job B");
  EXPECT_EQ(entry["key"], "Job B");
  EXPECT_EQ(entry["doc"]["current_scoring"], 77);
  EXPECT_EQ(entry["doc"]["current_scoring_color"], "success");
  EXPECT_FALSE(entry["d"].get<std::string>().empty());
  EXPECT_FALSE(entry["t"].get<std::string>().empty());

  // Announced once.
  jobScore("Job B", 78);
  EXPECT_EQ(Count("recreated:job"), 1);
}

TEST_F(ReportIntakeTest, ScoresAreRecordedPerFolderAndRemoteModeOnlyRefreshes) {
  Start();
  // Stored one write at a time: the second and third wait for the first and
  // are stored together, as if in turn.
  service->CallbackCDMScoring(false, {{"status", "updated"}, {"folder", source1 + "/"}, {"job_name", "Job S"},
                                      {"number", 3}, {"scoring", {{"total", 88}, {"total_color", "warning"}}}});
  service->CallbackCDMScoring(false, {{"status", "updated"}, {"folder", source1 + "/"}, {"job_name", "Job S"},
                                      {"number", 4}, {"scoring", {{"total", 70}, {"total_color", "warning"}}}});
  service->CallbackCDMScoring(false, {{"status", "updated"}, {"folder", source1}, {"job_name", "Job S"},
                                      {"db_name", "job_s"}, {"total", 91}, {"total_color", "success"}});
  TJson stored;
  // The three scores may be saved in more than one write, so the wait is for the last of them, the
  // job score 91. It also asks that the service's own copy has the saved revision, since the next
  // save depends on it.
  RunUntil([&] {
    stored = Stored(Db(), TReportServer::kCentralDB, "current-report");
    return stored.is_object() && service->DataStore().currentDoc._rev == stored.value("_rev", "") &&
           stored.contains("sources_status") && stored["sources_status"].contains(source1) &&
           stored["sources_status"][source1].value("job_score", TJson()) == TJson(91);
  });
  const TJson status = stored["sources_status"][source1];
  EXPECT_EQ(status["job_name"], "Job S");
  // Scores of a single sheet come with a number and a "scoring" part, here 88 and then 70, while
  // the job score has its total at the top level. The later sheet replaces the earlier one, and
  // the job score goes into a field of its own and sets the colour.
  EXPECT_EQ(status["sheet_score"], 70) << "a job score leaves the sheet score";
  EXPECT_EQ(status["job_score"], 91);
  EXPECT_EQ(status["color"], "success");
  EXPECT_EQ(service->DataStore().currentDoc._rev, stored["_rev"]);
  EXPECT_EQ(TJson::parse(service->GetReportsQueue())[source1]["sheet_score"]["total"], 70);
  EXPECT_EQ(Count("newreportscore:job_s:91:success"), 1);

  // The first argument marks a failed run. The status text then becomes the content of the error
  // shown.
  service->CallbackCDMScoring(true, {{"status", "view failed"}});
  EXPECT_EQ(LastError(), TJson({{"title", "Error calculating job score"}, {"content", "view failed"}}));

  // Remote mode: a sheet's score only refreshes the page.
  service.reset();
  // Written while no service exists, because the next MakeService is meant to start with these
  // remote settings.
  home.Write("program/QDReport.ini", "[Remote]\nHost=127.0.0.1\n");
  MakeService();
  service->CallbackCDMScoring(false, {{"status", "updated"}, {"folder", source2}, {"job_name", "Job R"},
                                      {"number", 4}, {"scoring", {{"total", 50}, {"total_color", "danger"}}}});
  EXPECT_EQ(Count("job:refreshed"), 1);
  EXPECT_FALSE(Stored(Db(), TReportServer::kCentralDB, "current-report")["sources_status"].contains(
      source2));
}


TEST_F(ReportIntakeTest, ABacklogDrainsWithoutWaitingForThePoll) {
  Start();
  std::vector<std::string> paths;
  // The three files share one job name and differ in the sheet number, so they end up as
  // measurement_1 to measurement_3 in a single database.
  for (int sheet = 1; sheet <= 3; ++sheet)
    paths.push_back(WriteScan(source1, "sheet" + std::to_string(sheet) + ".svf",
                              Svf("Backlog", "SheetNumber:\t7", "SheetNumber:\t" + std::to_string(sheet))));
  Poll();
  Poll();  // all three have settled; the first is taken
  // No further poll: each next file starts when the one before has ended.
  RunUntil([&] { return std::none_of(paths.begin(), paths.end(), [](const auto& p) { return fs::exists(p); }); });
  EXPECT_EQ(Count("error"), 0) << service->GetLastError();
  EXPECT_EQ(Count("reports:queue"), 2);
  for (const char* id : {"measurement_1", "measurement_2", "measurement_3"}) EXPECT_TRUE(JobDoc("Backlog", id).is_object()) << id;
  EXPECT_EQ(Files(Incoming()).size(), 3u);

  // The job's report is rebuilt one run at a time, not after every sheet:
  // the first sheet's run, then one more for the sheets filed meanwhile,
  // once the first has answered and the backlog has drained.
  const auto rebuilds = [&] {
    return std::count(scoring.calls.begin(), scoring.calls.end(), "RegenerateProduction scoring");
  };
  const std::string db = Stored(Db(), TReportServer::kJobsReportDB, "Backlog")["db_name"];
  const TJson jobScore = {{"status", "updated"}, {"folder", source1}, {"db_name", db},
                          {"job_name", "Backlog"}, {"total", 80}, {"total_color", "success"}};
  // Three sheets are stored but one rebuild was asked for, because no score has come back yet to
  // say that the first run has ended.
  EXPECT_EQ(rebuilds(), 1);
  service->CallbackCDMScoring(false, jobScore);
  EXPECT_EQ(rebuilds(), 2);
  EXPECT_EQ(scoring.calls.back(), "RegenerateProduction scoring");
  // The controller is pointed at the job again before the second run, as it may have been set to
  // another job meanwhile.
  EXPECT_EQ(scoring.calls[scoring.calls.size() - 2], "InitializeForReports " + db + " " + source1);
  service->CallbackCDMScoring(false, jobScore);
  EXPECT_EQ(rebuilds(), 2) << "nothing new to rebuild";
}

TEST_F(ReportIntakeTest, AScanDroppedWhileTheDatabaseIsStoppedStaysAndIsStoredOnceWhenItIsBack) {
  TempFolder data;
  // A server of its own can be stopped without disturbing the shared one that the other tests use.
  TestDbServer own(data / "db");
  UseDb(own);
  // SetUp has filled the shared server, so the new one needs the same documents before the service
  // can start on it.
  Seed();
  Start();
  own.Stop();
  const std::string path = WriteScan(source1, "outage.svf", Svf("Outage job"));
  // Looks for both texts, so just the error raised for an unreachable server is counted and any
  // other error leaves the number unchanged.
  const auto keptErrors = [&] {
    return std::count_if(raisedErrors.begin(), raisedErrors.end(), [](const std::string& e) {
      return e.find("Error creating job") != std::string::npos && e.find("cannot be reached") != std::string::npos;
    });
  };
  Poll();
  Poll();
  // The log gets a line for each failed attempt, while the user sees the error once: two attempts
  // give two lines but a single raised error.
  RunUntil([&] { return Logged({path, "tried again at a later poll"}) == 1; });
  EXPECT_EQ(keptErrors(), 1);
  // Tried again at later polls, said once.
  Poll();
  RunUntil([&] { return Logged({path, "tried again at a later poll"}) == 2; });
  EXPECT_EQ(keptErrors(), 1);
  EXPECT_TRUE(fs::exists(path));
  EXPECT_TRUE(Files(Problems()).empty());

  own.Start();
  UseDb(own);  // should the port have been taken meanwhile
  // The scan has not changed during the outage, so one poll is enough to take it up again.
  Poll();
  RunUntilGone(path);
  EXPECT_EQ(keptErrors(), 1) << service->GetLastError();
  ASSERT_TRUE(JobDoc("Outage job", "measurement_7").is_object());
  EXPECT_EQ(JobDoc("Outage job", "measurement_7").value("_rev", "").substr(0, 2), "1-");
  EXPECT_EQ(Files(Incoming()).size(), 1u);
  EXPECT_TRUE(Files(Problems()).empty());
  service.reset();
  // The service is destroyed before its server stops, so tasks it still waits for can reach the
  // database.
  own.Stop();
}

TEST_F(ReportIntakeTest, AnImportThatEndsDuringShutDownIsRecordedAndMovedNeverImportedAgain) {
  Start();
  // Each task body starts a second after it was scheduled: the sheet's task
  // is still running when the program ends.
  TTaskSettings::SetStartDelay(std::chrono::milliseconds(1000));
  const std::string path = WriteScan(source1, "late.svf", Svf("Ends late"));
  Poll();
  Poll();
  // Waits until the job exists and the sheet's own task has been scheduled. The shutdown then
  // falls into the storing of the sheet, one step later than in the test that ends during the
  // job's creation.
  RunUntil([&] { return Logged({path, "its sheet is being stored"}) == 1; });
  service.reset();  // waits for the sheet's task and handles its answer
  // The delay is a static setting shared by all tasks of the process, so it is set back before the
  // restart and the tests that follow.
  TTaskSettings::SetStartDelay(std::chrono::milliseconds(0));
  EXPECT_FALSE(fs::exists(path));
  ASSERT_EQ(Files(Incoming()).size(), 1u);
  // An empty ledger shows that the answer was handled fully during the shutdown: the sheet was
  // recorded, the file was moved and the entry was cleared.
  EXPECT_EQ(ReadAll(AppData() + "intake-ledger.json"), "{}");

  Restart();
  Poll();
  Poll();
  loop->RunPending();
  EXPECT_EQ(JobDoc("Ends late", "measurement_7").value("_rev", "").substr(0, 2), "1-");
  EXPECT_EQ(Files(Incoming()).size(), 1u);
}

TEST_F(ReportIntakeTest, TheSameScanDroppedAgainStoresNothingNew) {
  Start();
  const std::string text = Svf("Twice");
  const std::string path = WriteScan(source1, "twice.svf", text);
  Poll();
  Poll();
  RunUntilGone(path);
  const TJson measurement = JobDoc("Twice", "measurement_7");
  const TJson sheet = JobDoc("Twice", "scoring_7");
  // Copied in again (another file, as far as the ledger knows).
  WriteScan(source1, "twice.svf", text);
  Poll();
  Poll();
  RunUntilGone(path);
  EXPECT_EQ(Count("error"), 0) << service->GetLastError();
  // CouchDB gives a document a new revision with each save, so equal revisions mean that neither
  // document was written again.
  EXPECT_EQ(JobDoc("Twice", "measurement_7")["_rev"], measurement["_rev"]);
  EXPECT_EQ(JobDoc("Twice", "scoring_7")["_rev"], sheet["_rev"]);
  // The repeated scan stores nothing, but its file is still moved to incoming and does not stay in
  // the source folder.
  EXPECT_EQ(Files(Incoming()).size(), 2u);
}

TEST_F(ReportIntakeTest, AScanCutShortIsRefusedBeforeAnythingIsStoredAndStoresRightOnceWhole) {
  Start();
  const std::string jmf = Jmf("Cut JMF");
  const std::string svf = Svf("Cut SVF");
  struct Case {
    const char* name;
    std::string file;
    std::string job;
    std::string whole;
    // The number of bytes kept from the start. For the patch row it is 60 characters past the line
    // break before row 3, so the row has begun but is not complete.
    std::size_t cutAt;
    std::string reason;
  };
  const Case cases[] = {
      {"JMF cut in the middle", "cut.xml", "Cut JMF", jmf, jmf.size() / 2, "Invalid measurement xml format"},
      {"SVF cut before its patch table", "cut1.svf", "Cut SVF", svf, svf.find("[Patch Information]"),
       "ends before its patch table"},
      {"SVF cut in a patch row", "cut2.svf", "Cut SVF", svf, svf.find("\n3\t") + 60, "Patch row 3 is incomplete"},
  };
  // Taken before the first cut scan, so an equal list after each case shows that no database was
  // created and left behind for a refused one.
  const auto jobDatabases = JobDatabases();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = WriteScan(source1, c.file, c.whole.substr(0, c.cutAt));
    Poll();
    Poll();
    RunUntilGone(path);
    EXPECT_NE(LastError()["content"].get<std::string>().find(c.reason), std::string::npos) << LastError();
    EXPECT_EQ(Logged({"Refused", path, c.reason}), 1);
    EXPECT_FALSE(Stored(Db(), TReportServer::kJobsReportDB, c.job).is_object());
    EXPECT_EQ(JobDatabases(), jobDatabases);
  }
  EXPECT_EQ(Files(Problems()).size(), 3u);

  // Whole, each stores the values of the same sheet filed as a job of its own.
  const auto import = [&](const std::string& name, const std::string& text) {
    const std::string path = WriteScan(source1, name, text);
    Poll();
    Poll();
    RunUntilGone(path);
  };
  import("whole.xml", jmf);
  import("whole.svf", svf);
  import("other.xml", Jmf("Reference JMF"));
  import("other.svf", Svf("Reference SVF"));
  EXPECT_TRUE(Files(Incoming()).size() == 4u) << service->GetLastError();
  const auto values = [&](const std::string& job) {
    TJson doc = JobDoc(job, "measurement_7");
    // Removes the fields that name the job or the document, which differ between the two jobs.
    // What remains must be the same, so a refused first attempt has left no trace in the values
    // stored later.
    for (const char* key : {"_id", "_rev", "job_name", "JobName", "jobName"}) doc.erase(key);
    return doc;
  };
  ASSERT_TRUE(values("Cut JMF").is_object());
  EXPECT_EQ(values("Cut JMF"), values("Reference JMF"));
  EXPECT_EQ(values("Cut SVF"), values("Reference SVF"));
}

TEST_F(ReportIntakeTest, EntriesThatAreNoScanToReadAreRefusedAndTheirReasonLogged) {
  // The empty-file limit comes from the installation's settings.
  SystemSettings settings = *TSettings::Get();
  // Set before the service starts and far below the usual 300 s, so the empty file reaches its
  // limit within the 60 polls below.
  settings.emptyScanLimitSeconds = 60;
  TSettings::Set(settings);
  Start();
  TempFolder elsewhere;
  const std::string foreign = elsewhere / "foreign.svf";
  std::ofstream(foreign, std::ios::binary) << Svf("Linked job");
  // 236 letters and the four characters of ".svf" make 240 bytes. Linux file systems commonly
  // allow 255 bytes for a name, so a prefix added in incoming could go beyond that and the name
  // has to be shortened.
  const std::string longName = std::string(236, 'L') + ".svf";
  ASSERT_EQ(longName.size(), 240u);

  // Where an entry has to be after the polls: still in the source folder, in problems or in
  // incoming.
  enum class Ends { Stays, Problems, Incoming };
  struct Case {
    const char* name;
    std::string file;
    std::function<void(const std::string& path)> make;
    Ends ends;
    std::vector<std::string> logged;
  };
  const Case cases[] = {
      {"larger than any scan", "huge.svf",
       [](const std::string& path) {
         std::ofstream(path, std::ios::binary) << "x";
         // Grows the file from one byte to 33 MiB without writing the content, so the case costs
         // hardly any time or disk space.
         fs::resize_file(path, 33u * 1024 * 1024);
       },
       Ends::Problems, {"Refused", "huge.svf", "too large for a scan"}},
      {"named pipe", "pipe.svf", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
       Ends::Stays, {"Refused", "pipe.svf", "a named pipe"}},
      {"symbolic link to a file elsewhere", "link.svf",
       [&](const std::string& path) { fs::create_symlink(foreign, path); }, Ends::Stays,
       {"Refused", "link.svf", "a symbolic link"}},
      {"empty beyond the limit", "empty.svf", [](const std::string& path) { std::ofstream{path}; }, Ends::Problems,
       {"Refused", "empty.svf", "stayed empty for 60 s"}},
      {"name of 240 bytes", longName,
       [](const std::string& path) { std::ofstream(path, std::ios::binary) << Svf("Long name"); }, Ends::Incoming,
       {"Moved", longName}},
  };
  fs::create_directories(source1);
  for (const Case& c : cases) {
    c.make(source1 + "/" + c.file);
    // utimensat is called without a flag and follows links, so for the symbolic link this dates
    // the file it points to.
    SetWritten(source1 + "/" + c.file, clock.Now() - 10s);
  }
  // Five minutes of polls; none of them waits on the pipe.
  for (int poll = 0; poll < 60; ++poll) {
    // Opening a named pipe for reading normally blocks until a writer opens it, so a service that
    // tried to read this one would hang here.
    Poll();
    RunUntil([&] { return !service->IsImporting(); });
  }
  EXPECT_FALSE(Stored(Db(), TReportServer::kJobsReportDB, "Linked job").is_object());
  EXPECT_TRUE(fs::exists(foreign));
  const auto problems = Files(Problems());
  const auto incoming = Files(Incoming());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = source1 + "/" + c.file;
    const std::string stem = fs::path(c.file).stem().string();
    const auto endsWith = [&](const std::vector<std::string>& names, const std::string& tail) {
      return std::count_if(names.begin(), names.end(), [&](const std::string& n) {
        // The limit of 255 bytes is checked on the name as filed, with its prefix. The tail is
        // searched anywhere in the name, as a shortened name need not end like the original.
        return n.size() <= 255 && n.find(tail) != std::string::npos;
      });
    };
    switch (c.ends) {
      case Ends::Stays:
        // symlink_status looks at the entry itself and does not follow the link, so the link is
        // what is checked here and not its target.
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path)) || fs::exists(fs::symlink_status(path)));
        EXPECT_EQ(endsWith(problems, stem), 0);
        break;
      case Ends::Problems:
        EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
        EXPECT_EQ(endsWith(problems, "_" + stem + ".svf"), 1);
        break;
      case Ends::Incoming:
        EXPECT_FALSE(fs::exists(path));
        // Just the first 100 characters of the stem are looked for, because the end of the long
        // name may have been cut off.
        EXPECT_EQ(endsWith(incoming, stem.substr(0, 100)), 1);
        EXPECT_TRUE(JobDoc("Long name", "measurement_7").is_object());
        break;
    }
    // The refused pipe and link are met again at each of the 60 polls, so a count of 1 shows that
    // their reason is not repeated.
    EXPECT_EQ(Logged(c.logged), 1) << "its reason logged once";
  }
}

}  // namespace
}  // namespace vel::test
