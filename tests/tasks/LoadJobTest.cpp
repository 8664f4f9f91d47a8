// The current-job load and the measurement-list load against the development
// server, on jobs that the job creation task made from the SVF sample and
// that the measurement task measured twice on one day: every result key,
// the sheet times under a fixed locale, the job design upgrade, the error
// texts, missing optional documents, cancellation and remote mode (a second
// server for the other workstation).
#include <gtest/gtest.h>

#include <clocale>
#include <memory>

#include "documents/DesignInstall.h"
#include "tasks/JobInktargets.h"
#include "tasks/ParallelCreateJob.h"
#include "tasks/ParallelCreateMeasurement.h"
#include "tasks/ParallelLoadCurrentJob.h"
#include "tasks/ParallelLoadMeasurementsList.h"
#include "tests/couch/ScriptedHttpServer.h"
#include "tests/support/LocaleGuard.h"
#include "tests/tasks/JobWorld.h"
#include "tests/tasks/MeasuredJob.h"

namespace vel {
namespace {

using namespace test;

class LoadJobTest : public JobWorldFixture {
 protected:
  void TearDown() override {
    TTaskSettings::SetRemotePort(5984);
    JobWorldFixture::TearDown();
  }

  std::vector<TJson> Load(const TTaskParams& params) {
    return RunTask(std::make_shared<TParallelLoadCurrentJob>(), params);
  }

  TJson View(const std::string& db, const std::string& view, const std::vector<std::pair<std::string, std::string>>& query) {
    client->StartQuery();
    for (const auto& [name, value] : query) client->AddQueryParam(name, value);
    return client->GetView(db, "job", view);
  }

  static TJson WithoutRevision(TJson doc) {
    doc.erase("_rev");
    return doc;
  }
};

TEST_F(LoadJobTest, EveryResultKeyOfAMeasuredJob) {
  LocaleGuard locale(LC_TIME, "de_DE.UTF-8");
  ASSERT_TRUE(locale.Available());
  const std::string db = MakeMeasuredJob("Load every key");
  Put(db, {{"_id", "report"}, {"type", "report"}});

  const auto messages = Load({{"JobName", "Load every key"}});
  ASSERT_EQ(messages.size(), 1u);
  const TJson& done = messages[0];
  ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 400);
  EXPECT_EQ(done["error"], false);

  EXPECT_EQ(done["index"], client->GetDocument("velmora-jobs-report", "Load every key"));
  for (const auto& [key, id] : {std::pair{"jobstatus", "status"}, {"press", "press"}, {"targetset", "targetset"},
                                {"scoring_doc", "scoring"}})
    EXPECT_EQ(done[key], client->GetDocument(db, id)) << key;
  const TJson inktargets = LoadJobInktargets(*client, db);
  EXPECT_EQ(done["inktargets"], inktargets["inktargets"]);
  EXPECT_EQ(done["inktargets"]["2"]["color_id"], "cyan");
  EXPECT_EQ(done["paper_target"], inktargets.value("paper_target", TJson::object()));

  // The second sheet of the day shows only its time.
  EXPECT_EQ(done["times"], TJson::parse(R"(["12: 21.05.24 14:07:32", "13: 15:10:05"])"));

  // Averages over both sheets, one row per group of the view.
  const TJson deltae = View(db, "deltae_avg", {{"reduce", "true"}, {"group", "true"}});
  ASSERT_FALSE(deltae.empty());
  EXPECT_EQ(done["deltae"], deltae);
  EXPECT_EQ(done["density_avg"], View(db, "density_avg", {{"group", "true"}}));
  EXPECT_FALSE(done["density_avg"].empty());
  EXPECT_EQ(done["overprints"], View(db, "overprints_avg", {{"reduce", "true"}, {"group", "true"}}));
  EXPECT_EQ(done["midtone"], View(db, "midtone_avg", {{"reduce", "true"}, {"group", "true"}}));
  EXPECT_EQ(done["colorimetric"], TJson::array());

  // The printed colour per unit: the summed L, a and b divided by the number
  // of patches summed, the same on both sheets as both are one scan.
  const TJson labSums = View(db, "print_lab", {{"group_level", "1"}});
  ASSERT_EQ(labSums.size(), 4u);
  ASSERT_EQ(done["print_lab"].size(), 4u);
  for (const TJson& row : labSums) {
    const TJson& average = done["print_lab"][std::to_string(row["key"][0].get<int>())];
    ASSERT_EQ(average.size(), 3u) << row.dump();
    for (int i = 0; i < 3; ++i)
      EXPECT_DOUBLE_EQ(average[i].get<double>(), row["value"][i].get<double>() / row["value"][3].get<double>());
    EXPECT_GE(average[0].get<double>(), 0.0);
    EXPECT_LE(average[0].get<double>(), 100.0);
  }

  // Tone value increases grouped by tint, every row of the view once.
  const TJson dotgain = View(db, "dotgain_avg", {{"reduce", "true"}, {"group", "true"}});
  ASSERT_FALSE(dotgain.empty());
  std::size_t listed = 0;
  for (const auto& [tint, rows] : done["dotgain"].items()) {
    for (const TJson& row : rows) EXPECT_EQ(std::to_string(row["key"][1].get<int>()), tint);
    listed += rows.size();
  }
  EXPECT_EQ(listed, dotgain.size());
  EXPECT_GT(done["dotgain"].size(), 1u);

  EXPECT_EQ(done["report_available"], true);
}

// A measurement whose time stamp cannot be read is left out of the sheet
// times; the job loads with the others. The job design refuses most such
// stamps, not those of a day that does not exist or in the compact form, and
// an imported job's documents are stored before its design.
TEST_F(LoadJobTest, AMeasurementWithoutAReadableTimeStampIsLeftOutOfTheTimes) {
  LocaleGuard locale(LC_TIME, "de_DE.UTF-8");
  ASSERT_TRUE(locale.Available());
  const std::string db = MakeMeasuredJob("Damaged stamp");
  const std::string design = "_design/job";
  client->DeleteDocument(db, design, client->GetDocumentRevision(db, design));
  const TJson measurement = {{"type", "processed-measurement"}, {"Side", "Front"}, {"WebSpeed", 0}};
  const struct {
    int number;
    TJson timestamp;
  } added[] = {{14, "2024-02-31T10:00:00"}, {15, "20240521T150000"}, {16, nullptr}, {17, 7},
               {18, "2024-05-21T16:00:00"}};
  for (const auto& m : added) {
    TJson doc = measurement;
    doc["_id"] = "measurement_" + std::to_string(m.number);
    doc["Number"] = m.number;
    if (!m.timestamp.is_null()) doc["Timestamp"] = m.timestamp;
    Put(db, doc);
  }

  const auto messages = Load({{"JobName", "Damaged stamp"}});
  ASSERT_EQ(messages.size(), 1u);
  ASSERT_EQ(messages[0]["status"], "done") << messages[0].dump().substr(0, 400);
  EXPECT_EQ(messages[0]["times"], TJson::parse(R"(["12: 21.05.24 14:07:32", "13: 15:10:05", "18: 16:00:00"])"));
}

// A job of the previous generation has an older "_design/job": it and
// "_design/g7" are saved over with the program's designs; a current one is
// left alone (and so is its "_design/g7").
TEST_F(LoadJobTest, OlderJobDesignIsRebuiltWithTheG7Design) {
  const std::string db = MakeMeasuredJob("Design upgrade");
  const TDesignDoc jobDesign = TDesignDoc::CreateJobDesign();
  const TDesignDoc g7Design = TDesignDoc::CreateG7Design();
  ASSERT_GT(jobDesign.version, 1);

  const struct {
    const char* name;
    TJson version;  // null: none stored
    bool rebuilt;
  } cases[] = {
      {"one version older", jobDesign.version - 1, true},
      {"no version", nullptr, true},
      {"current version", jobDesign.version, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Stored designs that differ from the program's by a member of their own.
    TJson oldJob = ToJson(jobDesign);
    oldJob["stored_before"] = true;
    if (c.version.is_null())
      oldJob.erase("version");
    else
      oldJob["version"] = c.version;
    Put(db, oldJob);
    TJson oldG7 = ToJson(g7Design);
    oldG7["stored_before"] = true;
    Put(db, oldG7);
    const std::string jobRev = client->GetDocumentRevision(db, "_design/job");
    const std::string g7Rev = client->GetDocumentRevision(db, "_design/g7");
    ASSERT_FALSE(jobRev.empty());

    const TJson done = LastMessage(Load({{"JobName", "Design upgrade"}}));
    ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 400);
    EXPECT_EQ(done["times"].size(), 2u);

    const TJson storedJob = client->GetDesignDocument(db, "job");
    const TJson storedG7 = client->GetDesignDocument(db, "g7");
    if (c.rebuilt) {
      EXPECT_EQ(Unordered(WithoutRevision(storedJob)), Unordered(ToJson(jobDesign)));
      EXPECT_EQ(Unordered(WithoutRevision(storedG7)), Unordered(ToJson(g7Design)));
    } else {
      EXPECT_EQ(storedJob["_rev"], jobRev);
      EXPECT_EQ(storedG7["_rev"], g7Rev);
    }
  }
}

// A job design that the server refuses to save (the development server
// saves every design document an admin sends, so a scripted server refuses
// it): the error names the reason, no "done" follows, and the stored design
// was never deleted: the new one is saved over its revision.
TEST_F(LoadJobTest, FailedDesignUpgradeNeverDeletesTheStoredDesign) {
  ScriptedHttpServer server({
      ScriptedReply::Http(200, R"({"_id":"Locked","_rev":"1-i","db_name":"job_locked"})"),
      ScriptedReply::Http(200, R"({"db_name":"job_locked","doc_count":9})"),
      ScriptedReply::Http(200, R"({"_id":"_design/job","_rev":"4-old","version":1})"),
      ScriptedReply::Http(403, R"({"error":"forbidden","reason":"disk quota reached"})"),
  });
  SystemSettings settings = *TSettings::Get();
  settings.databaseUrl = server.Url();
  TSettings::Set(settings);

  const auto messages = Load({{"JobName", "Locked"}});
  ASSERT_FALSE(messages.empty());
  EXPECT_EQ(messages[0]["error"], true);
  EXPECT_EQ(messages[0]["status"], "Error upgrading job design document disk quota reached");
  // The reads after it fail on this server too: the owner hears of the
  // load once, and no "done" follows.
  EXPECT_EQ(messages.size(), 1u) << messages.back().dump();
  for (const TJson& message : messages) EXPECT_NE(message["status"], "done");

  const auto requests = server.Requests();
  ASSERT_GE(requests.size(), 4u);
  EXPECT_EQ(requests[3].method, "POST");
  EXPECT_EQ(TJson::parse(requests[3].body)["_rev"], "4-old");
  for (const auto& request : requests) EXPECT_NE(request.method, "DELETE") << request.target;
}

// A job without a design: both designs are saved as new documents.
TEST_F(LoadJobTest, MissingJobDesignIsInstalled) {
  const std::string db = MakeMeasuredJob("Design missing");
  for (const char* id : {"_design/job", "_design/g7"})
    client->DeleteDocument(db, id, client->GetDocumentRevision(db, id));
  const TJson done = LastMessage(Load({{"JobName", "Design missing"}}));
  ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 400);
  EXPECT_EQ(done["times"].size(), 2u);
  EXPECT_EQ(client->GetDesignDocument(db, "job")["version"], TDesignDoc::CreateJobDesign().version);
  EXPECT_EQ(client->GetDesignDocument(db, "g7")["version"], TDesignDoc::CreateG7Design().version);
}

TEST_F(LoadJobTest, ErrorTexts) {
  EnsureDatabase("velmora-jobs-report");
  Put("velmora-jobs-report", {{"_id", "Gone job"}, {"db_name", "job_never_made"}});
  Put("velmora-jobs-report", {{"_id", "No database named"}, {"type", "job"}});
  const struct {
    const char* name;
    TTaskParams params;
    const char* status;
  } cases[] = {
      {"no job name", {{"IndexDB", "velmora-jobs-report"}}, "parameters-invalid"},
      {"unknown job", {{"JobName", "Never indexed"}}, "Job index document not found"},
      {"index without database name", {{"JobName", "No database named"}}, "Job index document not found"},
      {"unknown index database", {{"JobName", "Gone job"}, {"IndexDB", "no-such-index"}},
       "Job index document not found"},
      {"database gone", {{"JobName", "Gone job"}}, "Job database not found for Gone job"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto messages = Load(c.params);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["error"], true);
    EXPECT_EQ(messages[0]["status"], c.status);
    EXPECT_FALSE(messages[0].contains("index"));
  }
}

// The job's "scoring" document and the CTP export's "results" are optional:
// {} when missing; the "report" document only sets "report_available".
TEST_F(LoadJobTest, OptionalDocuments) {
  const std::string db = MakeMeasuredJob("Optional documents");
  const std::string ctp = "velmora-ctp-export";
  if (client->IsDatabaseAvailable(ctp)) client->DeleteDatabase(ctp);
  client->DeleteDocument(db, "scoring", client->GetDocumentRevision(db, "scoring"));

  TJson done = LastMessage(Load({{"JobName", "Optional documents"}}));
  ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 400);
  EXPECT_EQ(done["scoring_doc"], TJson::object());
  EXPECT_EQ(done["ctp_results"], TJson::object());
  EXPECT_EQ(done["report_available"], false);

  client->CreateDatabase(ctp);
  Put(ctp, {{"_id", "results"}, {"inks", {{"cyan", 3}}}});
  done = LastMessage(Load({{"JobName", "Optional documents"}}));
  ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 400);
  EXPECT_EQ(done["ctp_results"]["inks"]["cyan"], 3);
  client->DeleteDatabase(ctp);
}

// The measurement list is read from sheet 1 on, from the job's database or
// the one "SheetDB" names, inline measurements included.
TEST_F(LoadJobTest, MeasurementsList) {
  const std::string db = MakeMeasuredJob("Measurement list");
  const std::string sheets = NewDatabase();
  TDesignDoc design;
  design._id = "_design/job";
  design.AddView("measurements_plus_inline", TStr::ReadTextResource("JOB_VIEW_MEASUREMENTS_PLUS_INLINE"));
  InstallDesignDocument(*client, sheets, design);
  const auto measurement = [](const char* id, const char* type, int number) {
    return TJson{{"_id", id}, {"type", type}, {"Number", number}, {"Side", "Front"},
                 {"Timestamp", "2024-05-21T14:07:32"}, {"WebSpeed", 0}};
  };
  Put(sheets, measurement("m0", "processed-measurement", 0));
  Put(sheets, measurement("m2", "processed-measurement", 2));
  Put(sheets, measurement("m3", "inline-measurement", 3));

  const struct {
    const char* name;
    TTaskParams params;
    std::vector<int> numbers;
    std::vector<int> inlineFlags;
  } cases[] = {
      {"job database", {{"JobName", "Measurement list"}}, {12, 13}, {0, 0}},
      {"sheet database", {{"JobName", "Measurement list"}, {"SheetDB", sheets}}, {2, 3}, {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto messages = RunTask(std::make_shared<TParallelLoadMeasurementsList>(), c.params);
    ASSERT_EQ(messages.size(), 1u);
    ASSERT_EQ(messages[0]["status"], "done") << messages[0].dump().substr(0, 300);
    std::vector<int> numbers, inlineFlags;
    for (const TJson& row : messages[0]["measurements_list"]) {
      numbers.push_back(row["value"]["n"]);
      inlineFlags.push_back(row["value"]["i"]);
    }
    EXPECT_EQ(numbers, c.numbers);
    EXPECT_EQ(inlineFlags, c.inlineFlags);
  }

  const auto invalid = RunTask(std::make_shared<TParallelLoadMeasurementsList>(), {{"SheetDB", sheets}});
  ASSERT_EQ(invalid.size(), 1u);
  EXPECT_EQ(invalid[0]["status"], "parameters-invalid");
  EXPECT_EQ(invalid[0]["error"], true);
}

// An owner that cancelled the measurement-list load before it finished gets
// no "done".
TEST_F(LoadJobTest, CancelledMeasurementsListSendsNothing) {
  MakeMeasuredJob("Cancelled list");
  auto loop = std::make_shared<TManualMainLoop>();
  std::vector<std::string> messages;
  auto task = TTaskControl::Create(std::make_shared<TParallelLoadMeasurementsList>(), "", loop);
  task->SetParameter("JobName", "Cancelled list");
  task->OnMessage([&messages](TTaskControl&, const TTaskMessage& msg) { messages.push_back(msg.Data); });
  task->CancellationToken().Signal();
  task->Schedule();
  ASSERT_TRUE(task->WaitFor(std::chrono::seconds(60)));
  loop->RunPending();
  EXPECT_TRUE(messages.empty()) << messages.front();
}

// Remote mode: the other workstation's server (another host name and the
// remote port) holds the jobs index and the job; this workstation has
// neither, so every read must go there.
TEST_F(LoadJobTest, RemoteHostReadsIndexDatabaseAndViewsOnTheOtherServer) {
  LocaleGuard locale(LC_TIME, "C");
  ASSERT_TRUE(locale.Available());
  const std::string localDb = MakeMeasuredJob("Made here");

  TestDbServer remote;
  auto& local = TestDbServer::Shared();
  {
    // The other workstation has the same database account as this one.
    UseDatabasePassword(remote.Password());
    TCouchDBIndy remoteAdmin(remote.Url());
    remoteAdmin.CallDatabaseFunction("_config", "admins/" + local.User(), TJson(local.Password()));
    UseDatabasePassword(local.Password());
  }
  TCouchDBIndy other(remote.Url());
  const std::string remoteDb = "job_only_on_the_other_workstation";
  other.CreateDatabase("velmora-jobs-report");
  other.CreateDatabase(remoteDb);
  client->StartQuery();
  client->AddQueryParam("include_docs", "true");
  TJson docs = TJson::array();
  for (const TJson& row : client->GetAllDocs(localDb)) {
    TJson doc = row["doc"];
    doc.erase("_rev");
    docs.push_back(doc);
  }
  other.SaveBulk(remoteDb, docs);
  TJson index = client->GetDocument("velmora-jobs-report", "Made here");
  index.erase("_rev");
  index["_id"] = "Remote job";
  index["db_name"] = remoteDb;
  other.SaveDocument("velmora-jobs-report", index);
  ASSERT_FALSE(client->IsDocumentAvailable("velmora-jobs-report", "Remote job"));

  TTaskSettings::SetRemotePort(remote.Port());
  const TJson done = LastMessage(Load({{"JobName", "Remote job"}, {"RemoteHost", "localhost"}}));
  ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 400);
  EXPECT_EQ(done["index"]["db_name"], remoteDb);
  EXPECT_EQ(done["times"], TJson::parse(R"(["12: 05/21/24 14:07:32", "13: 15:10:05"])"));
  EXPECT_FALSE(done["deltae"].empty());
  EXPECT_EQ(done["inktargets"]["2"]["color_id"], "cyan");

  const auto list = RunTask(std::make_shared<TParallelLoadMeasurementsList>(),
                            {{"JobName", "Remote job"}, {"RemoteHost", "localhost"}});
  ASSERT_EQ(LastMessage(list)["status"], "done") << LastMessage(list).dump().substr(0, 300);
  EXPECT_EQ(LastMessage(list)["measurements_list"].size(), 2u);
}

}  // namespace
}  // namespace vel
