// The command service's current job against the development server, on jobs
// that the job creation task made from the SVF sample and the measurement
// task measured twice: the load through the native functions and what every
// getter then answers, the start-up load, "current-report", loads that
// overtake each other, and failures that keep the current job whole.
#include <gtest/gtest.h>

#include <clocale>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "documents/ConfigDesign.h"
#include "documents/ScoringDesign.h"
#include "shell/commands/NativeDispatch.h"
#include "shell/commands/NativeTable.h"
#include "tasks/ParallelCreateJob.h"
#include "tasks/ParallelCreateMeasurement.h"
#include "tasks/ParallelLoadCurrentJob.h"
#include "tests/shell/ReportServerFixture.h"
#include "tests/support/LocaleGuard.h"
#include "tests/tasks/JobWorld.h"
#include "tests/tasks/MeasuredJob.h"

namespace vel::test {
namespace {

using namespace std::chrono_literals;

// A main loop that can hold back what tasks post, so that a test decides
// when an answer arrives.
class HoldingLoop : public TManualMainLoop {
 public:
  void Post(std::function<void()> fn) override {
    {
      std::lock_guard lock(FMutex);
      if (FHolding) {
        FHeld.push_back(std::move(fn));
        FChanged.notify_all();
        return;
      }
    }
    TManualMainLoop::Post(std::move(fn));
  }
  void Hold(bool on) {
    std::lock_guard lock(FMutex);
    FHolding = on;
  }
  // Waits until something was held back and takes it.
  std::function<void()> TakeHeld(std::chrono::milliseconds limit) {
    std::unique_lock lock(FMutex);
    if (!FChanged.wait_for(lock, limit, [this] { return !FHeld.empty(); })) return {};
    auto fn = std::move(FHeld.front());
    FHeld.pop_front();
    return fn;
  }

 private:
  std::mutex FMutex;
  std::condition_variable FChanged;
  std::deque<std::function<void()>> FHeld;
  bool FHolding = false;
};

class ReportJobsTest : public ReportServerFixture {
 protected:
  void SetUp() override {
    ReportServerFixture::SetUp();
    loop = holding;
    auto& db = TestDbServer::Shared();
    FreshDatabases(db);
    client = std::make_unique<TCouchDBIndy>(db.Url());
    InstallObjectDatabaseDesigns(*client);
    // The sheet scores saved so far, summed per job and side.
    EnsureScoringViews(*client);
    for (const char* name : {"velmora-colors", "velmora-spots"})
      if (!client->IsDatabaseAvailable(name)) client->CreateDatabase(name);
    const std::string central = TReportServer::kCentralDB;
    Put(central, {{"_id", "am1"},
                  {"type", "automatch"},
                  {"name", "Sheetfed"},
                  {"press", "press_4"},
                  {"targetset", "targetset_ISO"},
                  {"scoring", "scoring_std"}});
    PutReferenceObjects([this](const std::string& db, const TJson& doc) { Put(db, doc); });
  }

  void Put(const std::string& db, TJson doc) {
    const std::string rev = client->GetDocumentRevision(db, doc["_id"].get<std::string>());
    if (!rev.empty()) doc["_rev"] = rev;
    client->SaveDocument(db, doc);
  }

  // A native call through the program's table: the answer's value, null for
  // undefined.
  TJson Call(const std::string& name, const TJson& arguments = TJson::array()) {
    TNativeServices services;
    services.hostServer = service.get();
    services.errors = &service->Errors();
    services.reportServer = service.get();
    std::string answer;
    DispatchNative(NativeTable(), name, arguments, services, [&](const std::string& a) { answer = a; });
    const TJson parsed = TJson::parse(answer);
    return parsed.contains("r") ? parsed["r"] : TJson();
  }
  // A native that answers JSON text, parsed.
  TJson CallJson(const std::string& name, const TJson& arguments = TJson::array()) {
    const TJson text = Call(name, arguments);
    EXPECT_TRUE(text.is_string()) << name << ": " << text.dump();
    return text.is_string() ? TJson::parse(text.get<std::string>()) : TJson();
  }
  TJson LastError() { return TJson::parse(service->GetLastError()); }

  bool RunUntilBroadcast(const std::string& id, int count = 1) {
    return loop->RunUntil([&] { return Count(id) >= count; }, 30s);
  }

  std::shared_ptr<HoldingLoop> holding = std::make_shared<HoldingLoop>();
  std::unique_ptr<TCouchDBIndy> client;
};

// Each stored getter and the load result key it hands out, with its answer
// before any load.
const struct {
  const char* native;
  const char* key;
  const char* unset;
} kStoredGetters[] = {
    {"GetReportsMeasurementTimes", "times", "[]"}, {"GetReportsDeltaE", "deltae", "[]"},
    {"GetReportsDensityAvg", "density_avg", "[]"}, {"GetReportsMidtone", "midtone", "[]"},
    {"GetReportsOverprints", "overprints", "[]"},  {"GetReportsOverall", "overall", "{}"},
    {"GetReportsDotgain", "dotgain", "{}"},        {"GetReportsPrintLAB", "print_lab", "{}"},
    {"GetCurrentInktargets", "inktargets", "{}"},  {"GetJobScoringDoc", "scoring_doc", nullptr},
    {"GetJobTargetset", "targetset", nullptr},
};

TEST_F(ReportJobsTest, LoadedJobThroughTheNatives) {
  const std::string db = MakeMeasuredJob("Catalogue");
  MakeService();
  // Before any load: the empty defaults.
  for (const auto& g : kStoredGetters)
    if (g.unset) EXPECT_EQ(Call(g.native), g.unset) << g.native;
  // The page asks for the scores while the start-up may still wait for the
  // database: no scores yet, not an error.
  for (const char* native : {"GetReportsRaw", "GetReportsScoring", "GetMeasurementsScoring", "GetReportsColorimetric"})
    EXPECT_EQ(Call(native), "[]") << native;
  for (const char* native : {"GetAverages", "GetOKSheetDensity", "GetAllSides", "GetAllMeasurements"})
    EXPECT_EQ(Call(native), "{}") << native;
  EXPECT_EQ(Call("GetJobs"), "[]");
  EXPECT_EQ(Call("GetLastScanParams"), "{}");
  EXPECT_EQ(CallJson("GetJobIndexDoc")["db_name"], "");

  service->Bootstrap();
  ASSERT_TRUE(messages.empty()) << messages.front();
  ASSERT_TRUE(RunUntilBroadcast("loaded:jobs"));
  const TJson jobs = CallJson("GetJobs");
  ASSERT_EQ(jobs.size(), 1u) << jobs.dump();
  EXPECT_EQ(jobs[0]["id"], "Catalogue");

  EXPECT_TRUE(Call("LoadJob", {"Catalogue"}).is_null());
  ASSERT_TRUE(RunUntilBroadcast("loaded:currentjob")) << LastError().dump();
  const auto datetimes = std::find(broadcasts.begin(), broadcasts.end(), "reload:datetimes");
  EXPECT_LT(datetimes - broadcasts.begin(),
            std::find(broadcasts.begin(), broadcasts.end(), "loaded:currentjob") - broadcasts.begin());

  // Each getter hands out its part of what the load task reads.
  const TJson expected = LastMessage(RunTask(std::make_shared<TParallelLoadCurrentJob>(), {{"JobName", "Catalogue"}}));
  ASSERT_EQ(expected["status"], "done");
  for (const auto& g : kStoredGetters) {
    // The load reads no "overall": that getter keeps its default.
    const TJson part = expected.contains(g.key) ? expected[g.key] : TJson::parse(g.unset);
    const TJson answer = CallJson(g.native);
    if (g.unset)
      EXPECT_EQ(answer, part) << g.native;
    else
      EXPECT_EQ(answer["_id"], part["_id"]) << g.native;
  }
  EXPECT_NE(Call("GetReportsDeltaE"), "[]");

  const TJson job = CallJson("GetCurrentJob");
  std::vector<std::string> keys;
  for (const auto& [key, value] : job.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"index", "status", "press", "unitsFront", "unitsBack", "unitsFrontCount",
                                            "unitsBackCount", "numbersFront", "numbersBack", "targetset", "inktargets",
                                            "mTime", "mDate", "mDeleted", "scoring"}));
  EXPECT_EQ(job["index"]["db_name"], db);
  EXPECT_EQ(job["press"]["inktargets"], expected["inktargets"]);
  EXPECT_EQ(job["unitsFrontCount"], job["unitsFront"].size());
  EXPECT_EQ(job["unitsBack"], TJson::array());
  EXPECT_EQ(job["numbersFront"].size(), 2u) << job["numbersFront"].dump();
  EXPECT_EQ(CallJson("GetJobIndexDoc")["_id"], "Catalogue");

  const TJson sheets = CallJson("GetAllMeasurements");
  EXPECT_TRUE(sheets.contains("12") && sheets.contains("13")) << sheets.dump();
  EXPECT_EQ(CallJson("GetAllSides").size(), 2u);
  EXPECT_GE(Call("GetMakeReadyTime").get<int>(), 0);
  EXPECT_EQ(Call("GetProductionTime"), -1);
  // The newest sheet's scan parameters come from the job design's show.
  const TJson scan = CallJson("GetLastScanParams");
  EXPECT_TRUE(scan.is_object() && !scan.empty()) << scan.dump();
  const TJson dotgain = CallJson("GetDotgainAverages", {12});
  EXPECT_TRUE(dotgain.is_object() && !dotgain.empty()) << dotgain.dump();
  EXPECT_EQ(CallJson("GetSheetScoring", {99, ""}), TJson::object());
  EXPECT_TRUE(CallJson("GetReportsWithScoringSheet", {"scoring_std"}).is_array());

  // Report file names after the default templates: a sheet's with its
  // measurement time.
  {
    LocaleGuard locale(LC_ALL, "de_DE.UTF-8");
    ASSERT_TRUE(locale.Available());
    EXPECT_EQ(service->BuildReportFileName(13), "Catalogue_Sheet report_21.05.24_15-10-05_13");
    EXPECT_EQ(service->BuildReportFileName(0).rfind("Catalogue_Production report_", 0), 0u);
    EXPECT_THROW(service->BuildReportFileName(99), EGeneralError);
  }

  // "current-report" names the job once; loading it again does not write it.
  ASSERT_TRUE(loop->RunUntil([&] { return service->DataStore().currentDoc.currentjob_db == db; }, 30s));
  const TJson current = Stored(TestDbServer::Shared(), TReportServer::kCentralDB, "current-report");
  EXPECT_EQ(current["currentjob_name"], "Catalogue");
  EXPECT_EQ(current["currentjob_db"], db);
  Call("LoadJob", {"Catalogue"});
  ASSERT_TRUE(RunUntilBroadcast("loaded:currentjob", 2));
  loop->WaitAndRun(200ms);
  EXPECT_EQ(Stored(TestDbServer::Shared(), TReportServer::kCentralDB, "current-report")["_rev"], current["_rev"]);

  // The scoring controller follows the loaded job: once the last load's
  // scores are in (the rows are empty while it loads), its rows are the
  // sheets.
  ASSERT_TRUE(RunUntilBroadcast("report:updated")) << LastError().dump();
  TJson rows;
  ASSERT_TRUE(loop->RunUntil(
      [&] {
        rows = CallJson("GetMeasurementsScoring");
        return rows.is_array() && !rows.empty();
      },
      30s))
      << rows.dump();
  std::vector<int> numbers;
  for (const TJson& row : rows) numbers.push_back(row["key"].get<int>());
  EXPECT_EQ(numbers, (std::vector<int>{12, 13})) << rows.dump().substr(0, 300);
  EXPECT_TRUE(CallJson("GetReportsColorimetric").is_array());

  // A refresh reads the job again and says so.
  service->RefreshJob();
  ASSERT_TRUE(RunUntilBroadcast("job:refreshed"));
  EXPECT_EQ(CallJson("GetJobIndexDoc")["_id"], "Catalogue");
  EXPECT_EQ(Count("loaded:currentjob"), 2);
  EXPECT_EQ(Count("error"), 0) << LastError().dump();
}

TEST_F(ReportJobsTest, RemoteProgramListsAndLoadsTheOtherWorkstationsJob) {
  // The job lives on the other workstation's server, named with its port in
  // the program INI; this workstation's own server does not answer.
  const TestDbServer& other = TestDbServer::Shared();
  const std::string db = MakeMeasuredJob("Remote catalogue");
  home.Write("program/QDReport.ini", "[Remote]\nHost=" + other.Host() + "\nPort=" + std::to_string(other.Port()) + "\n");
  UseDatabase("http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/", other.Password());

  MakeService();
  service->Bootstrap();
  ASSERT_TRUE(messages.empty()) << messages.front();
  ASSERT_TRUE(RunUntilBroadcast("loaded:jobs"));
  const TJson jobs = CallJson("GetJobs");
  ASSERT_EQ(jobs.size(), 1u) << jobs.dump();
  EXPECT_EQ(jobs[0]["id"], "Remote catalogue");

  EXPECT_TRUE(Call("LoadJob", {"Remote catalogue"}).is_null());
  ASSERT_TRUE(RunUntilBroadcast("loaded:currentjob")) << LastError().dump();
  EXPECT_EQ(CallJson("GetCurrentJob")["index"]["db_name"], db);
  const TJson sheets = CallJson("GetAllMeasurements");
  EXPECT_TRUE(sheets.contains("12") && sheets.contains("13")) << sheets.dump();
  // The sheets' values are the stored documents' of the other workstation.
  for (int number : {12, 13})
    EXPECT_EQ(CallJson("GetSheetScoring", {number, ""}), client->GetDocument(db, "scoring_" + std::to_string(number)))
        << number;
  EXPECT_FALSE(CallJson("GetReportsDeltaE").empty());
}

TEST_F(ReportJobsTest, StartUpLoadIsQuietAndItsFailureIsAStartUpError) {
  MakeMeasuredJob("Start job");
  for (const char* name : {"Start job", "No such job"}) {
    SCOPED_TRACE(name);
    Put(TReportServer::kCentralDB, {{"_id", "current-report"}, {"currentjob_name", name}});
    broadcasts.clear();
    MakeService().Bootstrap();
    ASSERT_TRUE(loop->RunUntil([&] { return Count("reload:datetimes") + Count("error") > 0; }, 30s));
    loop->WaitAndRun(200ms);
    EXPECT_EQ(Count("loaded:currentjob"), 0);
  }
  // The failed start-up load is among the start-up errors.
  EXPECT_EQ(LastError()["title"], "Error on job load");
  const std::string status = LastError()["content"];
  service->GetInitErrors();
  EXPECT_EQ(LastError()["title"], "Error on initialization");
  EXPECT_NE(LastError()["content"].get<std::string>().find(status), std::string::npos);

  // A later load tells the page.
  Call("LoadJob", {"Start job"});
  EXPECT_TRUE(RunUntilBroadcast("loaded:currentjob"));
}

// The page may open a job before the start-up load answered: that load is
// the page's and is announced; the start-up load's answer is dropped.
TEST_F(ReportJobsTest, APageLoadOvertakingTheStartUpLoadIsAnnounced) {
  MakeMeasuredJob("Start job");
  MakeMeasuredJob("Other");
  Put(TReportServer::kCentralDB, {{"_id", "current-report"}, {"currentjob_name", "Start job"}});
  MakeService().Bootstrap();
  Call("LoadJob", {"Other"});
  ASSERT_TRUE(RunUntilBroadcast("loaded:currentjob"));
  loop->WaitAndRun(300ms);
  EXPECT_EQ(CallJson("GetJobIndexDoc")["_id"], "Other");
  EXPECT_EQ(Count("loaded:currentjob"), 1);
  EXPECT_EQ(Count("error"), 0) << LastError().dump();
}

TEST_F(ReportJobsTest, AnswerOfAnEarlierLoadIsDropped) {
  MakeMeasuredJob("First");
  MakeMeasuredJob("Second");
  MakeService();
  holding->Hold(true);
  Call("LoadJob", {"First"});
  const auto firstAnswer = holding->TakeHeld(30s);
  ASSERT_TRUE(firstAnswer);
  holding->Hold(false);
  Call("LoadJob", {"Second"});
  ASSERT_TRUE(RunUntilBroadcast("loaded:currentjob"));
  // The first load answers last.
  firstAnswer();
  loop->WaitAndRun(300ms);
  EXPECT_EQ(CallJson("GetJobIndexDoc")["_id"], "Second");
  EXPECT_EQ(CallJson("GetCurrentJob")["status"]["name"], "Second");
  EXPECT_EQ(Count("loaded:currentjob"), 1);
}

// A job switch hides the previous job's scoring rows from the load's answer
// on, and the new job's scores load even when its sheet list fails.
TEST_F(ReportJobsTest, ScoresFollowTheLoadAlsoWhenItsSheetListFails) {
  MakeMeasuredJob("First");
  MakeMeasuredJob("Second");
  MakeService().Bootstrap();
  TJson rows;
  const auto rowsArrive = [&] {
    return loop->RunUntil(
        [&] {
          rows = CallJson("GetMeasurementsScoring");
          return rows.is_array() && !rows.empty();
        },
        30s);
  };
  Call("LoadJob", {"First"});
  ASSERT_TRUE(RunUntilBroadcast("loaded:currentjob")) << LastError().dump();
  ASSERT_TRUE(rowsArrive()) << LastError().dump();
  // Everything started so far has told its end.
  while (loop->WaitAndRun(300ms) > 0) {
  }

  holding->Hold(true);
  Call("LoadJob", {"Second"});
  const auto answer = holding->TakeHeld(30s);
  ASSERT_TRUE(answer);
  holding->Hold(false);
  // The sheet list of "Second" no longer finds the job's index document.
  const std::string rev = client->GetDocumentRevision(TReportServer::kJobsReportDB, "Second");
  ASSERT_TRUE(client->DeleteDocument(TReportServer::kJobsReportDB, "Second", rev));
  answer();
  EXPECT_EQ(CallJson("GetJobIndexDoc")["_id"], "Second");
  EXPECT_EQ(CallJson("GetMeasurementsScoring"), TJson::array());
  EXPECT_EQ(CallJson("GetReportsColorimetric"), TJson::array());

  ASSERT_TRUE(loop->RunUntil([&] { return Count("error") > 0; }, 30s));
  EXPECT_EQ(LastError()["title"], "Error on job load");
  ASSERT_TRUE(rowsArrive()) << LastError().dump();
}

TEST_F(ReportJobsTest, FailuresKeepTheCurrentJobWhole) {
  const std::string db = MakeMeasuredJob("Good");
  const std::string brokenDb = MakeMeasuredJob("Broken press");
  client->DeleteDocument(brokenDb, "press", "");

  MakeService().Bootstrap();
  Call("LoadJob", {"Good"});
  ASSERT_TRUE(RunUntilBroadcast("loaded:currentjob"));
  const TJson deltaE = Call("GetReportsDeltaE");

  Call("LoadJob", {"Broken press"});
  ASSERT_TRUE(RunUntilBroadcast("error"));
  EXPECT_EQ(LastError()["title"], "Error on job load");
  EXPECT_NE(LastError()["content"].get<std::string>().find("press"), std::string::npos) << LastError();
  EXPECT_EQ(CallJson("GetJobIndexDoc")["_id"], "Good");
  EXPECT_EQ(Call("GetReportsDeltaE"), deltaE);

  // A scoring sheet the program does not know: nothing is saved.
  const std::string targetsetRev = client->GetDocument(db, "targetset")["_rev"];
  const std::string scoringRev = client->GetDocumentRevision(db, "scoring");
  broadcasts.clear();
  EXPECT_TRUE(Call("SetScoring", {"scoring_other", "Other"}).is_null());
  EXPECT_EQ(LastError()["title"], "Error switching score");
  EXPECT_EQ(client->GetDocument(db, "targetset")["_rev"], targetsetRev);
  EXPECT_EQ(CallJson("GetJobTargetset")["_rev"], targetsetRev);
  EXPECT_EQ(client->GetDocumentRevision(db, "scoring"), scoringRev);

  // No remote workstation is configured to fetch a job from.
  service->TriggerRemoteJobFetch("Good");
  EXPECT_EQ(LastError(), TJson({{"title", "LoadJob"}, {"content", "Job was not found on any available remote workstations"}}));

  // The job's database gone: the readers that never fail answer {}.
  EXPECT_NE(Call("GetLastScanParams"), "{}");
  client->DeleteDatabase(db);
  EXPECT_EQ(Call("GetLastScanParams"), "{}");
  EXPECT_EQ(Call("GetReportDoc"), "{}");
  EXPECT_TRUE(Call("GetDotgainAverages", {12}).is_null());
  EXPECT_EQ(LastError()["title"], "Error calling host function");
}

}  // namespace
}  // namespace vel::test
