// The job creation task against the development server: its error texts,
// new jobs from the SVF sample and from the JMF message that the conversion
// library writes for it (then measured and scored in the new job), jobs of
// the same second, a back side scanned first on a perfecting press, target
// sets of "velmora-targetsets", a second scan of a known job and the second
// side of a perfecting job.
#include <gtest/gtest.h>

#include <regex>
#include <tuple>

#include "convert/ScanXmlToSheet.h"
#include "convert/SheetToJmf.h"
#include "documents/DesignInstall.h"
#include "documents/JobIndexDoc.h"
#include "tasks/ParallelCreateJob.h"
#include "tasks/ParallelCreateMeasurement.h"
#include "tests/tasks/JobWorld.h"

namespace vel {
namespace {

using namespace test;

// Create runs the job task and Measure the measurement task; both return the messages the task
// sent. The tests then read the databases back through `client` instead of relying on the answer
// alone.
class CreateJobTest : public JobWorldFixture {
 protected:
  std::vector<TJson> Create(const TTaskParams& params) {
    return RunTask(std::make_shared<TParallelCreateJob>(), params);
  }

  // Relies on the samples holding exactly this time and job name. With the ISO time these messages
  // take the other branch of the time reading than those from ConvertedJmf, which keep the local
  // form.
  static std::string JmfWithIsoTime(const std::string& sample, const std::string& jobId) {
    std::string text = Replace(ReadSample(sample), "Time=\"05-21-2024-2:07:32 PM\"", "Time=\"2024-05-21T14:07:32\"");
    return Replace(text, "JobID=\"Catalogue 2024-311\"", "JobID=\"" + jobId + "\"");
  }

  // A sample sheet text with another job name.
  static std::string SvfNamed(const std::string& sample, const std::string& jobName) {
    return Replace(ReadSample(sample), "JobName:\tCatalogue 2024-311", "JobName:\t" + jobName);
  }

  // The JMF message the conversion library writes for a sheet text.
  static std::string ConvertedJmf(const std::string& svf) {
    // An EXPECT, because a fatal assertion can stand only in a function that returns void. On
    // failure the text goes back as it is and the calling test fails further on.
    const auto jmf = qdc::ConvertSheetTextToJmf(svf, "");
    EXPECT_EQ(jmf.code, ConversionOk) << jmf.lastError;
    return jmf.output;
  }

  // `db` is a job's database as the creation task reported it. The type has to match the scan:
  // "svf" for sheet text, "xml" for a JMF message.
  std::vector<TJson> Measure(const std::string& db, const std::string& scan, const std::string& type) {
    return RunTask(std::make_shared<TParallelCreateMeasurement>(),
                   {{"DB", db}, {"Scan", scan}, {"ScanType", type}, {"FilePath", "/in/scan"}});
  }

  // The job's database holds the design documents exactly as the builders
  // make them, the job documents and the index entry naming it; the sheet
  // measured into it gets its measurement and score sheet, which the job's
  // views read.
  void ExpectWorkingJob(const TJson& done, const std::string& scan, const std::string& scanType, int sheet) {
    // `done` has to be the last message of a run that ended well, since its members are read
    // without a check. `sheet` is the number the scan itself carries, which also forms the ids of
    // the documents made from it.
    const std::string db = done["db_name"];
    EXPECT_EQ(done["indexDoc"]["db_name"], db);
    EXPECT_EQ(client->GetDocument("velmora-jobs-report", done["indexDoc"]["_id"])["db_name"], db);
    for (const TDesignDoc& built :
         {TDesignDoc::CreateJobDesign(), TDesignDoc::CreateReportDesign(), TDesignDoc::CreateG7Design()}) {
      TJson stored = client->GetDocument(db, built._id);
      // The stored copy has a revision that the built document lacks, so it is removed first. Both
      // sides are then parsed as nlohmann::json, which sorts members by key, so that only the
      // content is compared.
      stored.erase("_rev");
      // the server keeps members in an order of its own
      EXPECT_EQ(nlohmann::json::parse(stored.dump()), nlohmann::json::parse(WriteJson(built))) << built._id;
    }
    // Ink targets are numbered by printing unit, so for the four-unit samples 1 and 4 are the two
    // ends of the range.
    for (const char* id : {"automatch", "press", "status", "targetset", "scoring", "inktarget_1", "inktarget_4"})
      EXPECT_TRUE(client->IsDocumentAvailable(db, id)) << id;

    const TJson measured = LastMessage(Measure(db, scan, scanType));
    ASSERT_EQ(measured["status"], "done") << measured.dump().substr(0, 500);
    EXPECT_EQ(measured["number"], sheet);
    const std::string number = std::to_string(sheet);
    EXPECT_FALSE(client->GetDocument(db, "measurement_" + number)["Patches"].empty());
    EXPECT_EQ(client->GetDocument(db, "scoring_" + number)["_id"], "scoring_" + number);
    // A view key is sent as JSON, so sheet 7 goes out as the number 7 and not as the string "7".
    // It is set before GetView, which makes the request.
    client->AddQueryParam("key", WriteJson(TJson(sheet)));
    EXPECT_FALSE(client->GetView(db, "job", "measurements").empty());
  }
};

// Leading underscores move to the end and outer blanks go, so "__A" is stored as "A__", while a
// name of underscores alone stays as it is. The result serves as a document id, and CouchDB
// reserves ids that begin with an underscore.
TEST(CreateJobNames, NormalizedAndDelimited) {
  struct Case {
    const char* raw;
    const char* stored;
  } names[] = {{"__A", "A__"}, {"_A", "A_"}, {" A ", "A"}, {"A", "A"}, {"___", "___"}};
  for (const auto& c : names) EXPECT_EQ(TParallelCreateJob::NormalizeJobName(c.raw), c.stored) << c.raw;
  // Fields count from 0. Field 1 of "XL-ISO Coated" is "ISO Coated", a field past the end is
  // empty, and with an empty delimiter the whole text is field 0.
  EXPECT_EQ(TParallelCreateJob::GetDelimitedField("XL-ISO Coated", 1, "-"), "ISO Coated");
  EXPECT_EQ(TParallelCreateJob::GetDelimitedField("XL", 1, "-"), "");
  EXPECT_EQ(TParallelCreateJob::GetDelimitedField("XL-ISO", 0, ""), "XL-ISO");
}

TEST_F(CreateJobTest, ErrorTexts) {
  // The SVF cases each change one thing in this otherwise good sheet, so the error text can come
  // only from that change.
  const std::string svf = ReadSample("sheet_600.svf");
  // In the case with units 5 and 6 only one ink name is added, and the expected text puts it after
  // both unit numbers. The twice-listed unit 4 has patches, so it fails on the comparison of the
  // two unit lists and not as a unit without patches.
  struct Case {
    const char* name;
    TTaskParams params;
    std::string status;  // a trailing "*" compares the beginning only
  } cases[] = {
      {"incomplete auto-match", {{"AutoMatch", "am_incomplete"}, {"SVFScan", svf}},
       "Incomplete automatch settings: press,targetset"},
      {"missing auto-match", {{"AutoMatch", "am_none"}, {"SVFScan", svf}}, "Error getting automatch settings: *"},
      {"JMF without JobID", {{"AutoMatch", "am1"}, {"XMLScan", "<JMF><Command Time=\"2024-05-21T14:07:32\"/></JMF>"}},
       "Invalid measurement xml format"},
      {"JMF time of no known form",
       {{"AutoMatch", "am1"},
        {"XMLScan", "<JMF><Command Time=\"13-45-2024-2:07:32 PM\"><ResourceCmdParams JobID=\"J\"/></Command></JMF>"}},
       "Inalid timestamp format, use ISO 8601 format"},
      {"unit without patches",
       {{"AutoMatch", "am1"}, {"SVFScan", Replace(svf, "PrintingUnit:\t1\t2\t3\t4", "PrintingUnit:\t1\t2\t3\t4\t5")}},
       "Printing unit 5 has no measured solid patch in the scan"},
      {"units without patches, with their inks",
       {{"AutoMatch", "am1"},
        {"SVFScan", Replace(Replace(svf, "PrintingUnit:\t1\t2\t3\t4", "PrintingUnit:\t1\t2\t3\t4\t5\t6"),
                            "yellow(1.4)\t", "yellow(1.4)\t Orange(1.6)\t")}},
       "Printing units 5, 6 (Orange) have no measured solid patch in the scan"},
      {"a unit listed twice",
       {{"AutoMatch", "am1"}, {"SVFScan", Replace(svf, "PrintingUnit:\t1\t2\t3\t4", "PrintingUnit:\t1\t2\t3\t4\t4")}},
       "The scan's printing units (1, 2, 3, 4, 4) do not match the units of its measured solid patches (1, 2, 3, 4)"},
      {"no scan", {{"AutoMatch", "am1"}}, "parameters-invalid"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto messages = Create(c.params);
    // Exactly one message: a refused scan reports its error without any progress message before
    // it.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["error"], true);
    const std::string status = messages[0]["status"];
    // The text is taken without its "*" and has to stand at position 0 of the status. An expected
    // status must not be empty, as back() is called on it.
    if (c.status.back() == '*')
      EXPECT_EQ(status.rfind(c.status.substr(0, c.status.size() - 1), 0), 0u) << status;
    else
      EXPECT_EQ(status, c.status);
  }
}

// A database that cannot be reached marks either task's failure, so that its
// owner keeps the scan for a later try; a scan that is cut short is refused
// before anything is written, without that mark.
TEST_F(CreateJobTest, FailuresOfAnUnreachableDatabaseAndOfCutScansAreToldApart) {
  const std::string svf = ReadSample("sheet_600.svf");
  const std::string jmf = JmfWithIsoTime("sheet_600.jmf.xml", "Cut job");
  // A copy, not a reference, so that the working settings can be put back after the two runs.
  const SystemSettings reachable = *TSettings::Get();
  SystemSettings closed = reachable;
  // The port was bound and closed again, so nothing listens on it and a connection is refused at
  // once instead of running into a time limit.
  closed.databaseUrl = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/";
  TSettings::Set(closed);
  const TJson job = LastMessage(Create({{"AutoMatch", "am1"}, {"SVFScan", svf}}));
  const TJson measurement = LastMessage(Measure("job_any", svf, "svf"));
  // Restored before the first assertion on the results, since the settings are shared by the whole
  // process.
  TSettings::Set(reachable);
  for (const TJson& failed : {job, measurement}) {
    EXPECT_EQ(failed["error"], true);
    // value() reads an absent mark as false, so a message without it fails the check instead of
    // throwing.
    EXPECT_EQ(failed.value("unreachable", false), true) << failed.dump();
    EXPECT_NE(failed["status"].get<std::string>().find("Database server is stopped"), std::string::npos);
  }

  // Taken before the cut scans and compared after them: the same list means that no refused scan
  // left a job database behind.
  const auto jobs = client->GetAllDBs();
  // Every status here is the beginning of the expected text. The cuts are made at half of the JMF
  // text, just before the patch table's heading, and 60 characters from the line break that starts
  // patch row 5, which is inside that row.
  struct Case {
    const char* name;
    TTaskParams params;
    std::string status;
  } cases[] = {
      {"JMF cut short", {{"AutoMatch", "am1"}, {"XMLScan", jmf.substr(0, jmf.size() / 2)}},
       "Invalid measurement xml format: "},
      {"SVF without its patch table", {{"AutoMatch", "am1"}, {"SVFScan", svf.substr(0, svf.find("[Patch Information]"))}},
       "The sheet text ends before its patch table"},
      {"SVF cut in a patch row", {{"AutoMatch", "am1"}, {"SVFScan", svf.substr(0, svf.find("\n5\t") + 60)}},
       "Patch row 5 is incomplete"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TJson refused = LastMessage(Create(c.params));
    EXPECT_EQ(refused["error"], true);
    // The mark has to be absent altogether, not just false, as an owner told "unreachable" would
    // keep a scan that can never succeed.
    EXPECT_FALSE(refused.contains("unreachable"));
    EXPECT_EQ(refused["status"].get<std::string>().rfind(c.status, 0), 0u) << refused["status"];
  }
  EXPECT_EQ(client->GetAllDBs(), jobs) << "no job database made";
  EXPECT_FALSE(client->IsDocumentAvailable("velmora-jobs-report", "Cut job"));
}

// A central document that a run needs and that is not there ends the task
// with that document's own error on both paths, and nothing is filed. A
// scoring document named by the target set alone is read on the SVF path only.
TEST_F(CreateJobTest, MissingCentralDocuments) {
  const std::string central = "velmora-central";
  // Each of these auto-match documents has one reference that leads nowhere; its other references
  // exist, so the error can name only that one document.
  Put(central,
      {{"_id", "am_no_press"}, {"type", "automatch"}, {"press", "press_none"}, {"targetset", "targetset_ISO"}});
  Put(central,
      {{"_id", "am_no_targetset"}, {"type", "automatch"}, {"press", "press_4"}, {"targetset", "targetset_none"}});
  Put(central, {{"_id", "am_no_scoring"}, {"type", "automatch"}, {"press", "press_4"}, {"targetset", "targetset_ISO"},
                {"scoring", "scoring_none"}});
  // The auto-match document that uses this set names no scoring document itself, so the dead
  // reference is met only by a run that follows the target set's own "scoring_sheet".
  Put(central, {{"_id", "targetset_own_scoring"}, {"type", "targetset"}, {"name", "Own scoring"},
                {"scoring_sheet", "scoring_gone"}});
  Put(central, {{"_id", "am_targetset_scoring"}, {"type", "automatch"}, {"press", "press_4"},
                {"targetset", "targetset_own_scoring"}});
  const std::string notFound = "Resource not found: velmora-central/";
  // The SVF and JMF paths are expected to end alike except in the fourth case, where the scoring
  // document is named by the target set alone: the SVF run fails on it and the JMF run ends with
  // "done".
  const struct {
    const char* automatch;
    bool withoutConfig;  // "config-report" removed for the run
    std::string svfStatus;
    std::string jmfStatus;
  } cases[] = {
      {"am_no_press", false, notFound + "press_none", notFound + "press_none"},
      {"am_no_targetset", false, notFound + "targetset_none", notFound + "targetset_none"},
      {"am_no_scoring", false, notFound + "scoring_none", notFound + "scoring_none"},
      {"am_targetset_scoring", false, notFound + "scoring_gone", "done"},
      {"am1", true, notFound + "config-report", notFound + "config-report"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.automatch + std::string(c.withoutConfig ? " without config-report" : ""));
    // A new name for each case and each path, so that no run finds a job made by an earlier one.
    const std::string svfJob = "Missing documents " + std::to_string(++n);
    const std::string jmfJob = svfJob + " JMF";
    if (c.withoutConfig) client->DeleteDocument(central, "config-report", "");
    const auto svf = Create({{"AutoMatch", c.automatch}, {"SVFScan", SvfNamed("sheet_back_small.svf", svfJob)}});
    const auto jmf =
        Create({{"AutoMatch", c.automatch}, {"XMLScan", JmfWithIsoTime("sheet_back_small.jmf.xml", jmfJob)}});
    // Put back before anything is asserted, because a fatal assertion would leave the test and the
    // document would stay away for the tests that follow.
    if (c.withoutConfig) Put(central, {{"_id", "config-report"}});
    // Pointers, so the loop can go over both paths without copying their messages. The third
    // member is the job name, used as the index id and as the label of a failure.
    const std::tuple<const std::vector<TJson>*, const std::string*, const std::string*> runs[] = {
        {&svf, &c.svfStatus, &svfJob}, {&jmf, &c.jmfStatus, &jmfJob}};
    for (const auto& [messages, status, job] : runs) {
      ASSERT_EQ(messages->size(), 1u) << *job;
      EXPECT_EQ(messages->back()["status"], *status) << *job;
      // The index has an entry exactly when the run ended with "done", so a failed run must not
      // leave a job that leads to an unfinished database.
      EXPECT_EQ(client->IsDocumentAvailable("velmora-jobs-report", *job), *status == "done") << *job;
    }
  }
}

TEST(CreateJobScanTime, IsoAndTheConversionLibrarysLocalForm) {
  // A zone offset is taken off, so 14:07:32+02:00 becomes 12:07:32, while a time without a zone
  // stays as written. In the twelve-hour form 2 PM is 14, 12 PM stays 12 and 12 AM becomes 0.
  // Dates may start with the month or the year, and without AM or PM the hour is read as 24-hour
  // time. Impossible dates such as 02-30, an hour of 25 and a time without seconds are refused.
  const struct {
    const char* text;
    const char* iso;  // empty: refused
  } cases[] = {
      {"2024-05-21T14:07:32", "2024-05-21T14:07:32"},
      {"2024-05-21T14:07:32+02:00", "2024-05-21T12:07:32"},
      {"05-21-2024-2:07:32 PM", "2024-05-21T14:07:32"},
      {"05-21-2024-12:07:32 PM", "2024-05-21T12:07:32"},
      {"12-31-2024-12:00:05 AM", "2024-12-31T00:00:05"},
      {"5-1-2024-9:05:07 AM", "2024-05-01T09:05:07"},
      {"05-21-2024-14:07:32", "2024-05-21T14:07:32"},
      {"2024-05-21-2:07:32 PM", "2024-05-21T14:07:32"},
      {"", ""},
      {"yesterday", ""},
      {"05-21-2024", ""},
      {"02-30-2024-2:07:32 PM", ""},
      {"13-21-2024-2:07:32 PM", ""},
      {"05-21-2024-2:07 PM", ""},
      {"05-21-2024-25:07:32", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // An empty expected text marks an input that has to throw instead of giving some default time.
    if (*c.iso) {
      EXPECT_EQ(TStr::GetISODate(TParallelCreateJob::ReadScanTime(c.text), false), c.iso);
    } else {
      EXPECT_THROW(TParallelCreateJob::ReadScanTime(c.text), EConvertError);
    }
  }
}

TEST_F(CreateJobTest, NewJobFromSvfSampleMeasuredAndScoredThenSecondScan) {
  const std::string svf = SvfNamed("sheet_600.svf", "SVF job");
  const TJson done = LastMessage(Create({{"AutoMatch", "am1"}, {"SVFScan", svf}, {"FilePath", "/in/a.svf"}}));
  ASSERT_EQ(done["status"], "done") << done.dump();
  EXPECT_EQ(done["new_job"], true);
  EXPECT_EQ(done["job_name"], "SVF job");
  EXPECT_EQ(done["scan_type"], "svf");
  const std::string db = done["db_name"];
  EXPECT_EQ(done["indexDoc"]["targetset"], "ISO Coated v2");
  // The time of the scan, not of the run.
  EXPECT_EQ(done["indexDoc"]["timestamp"], "2024-05-21T14:07:32");
  const TJson press = client->GetDocument(db, "press");
  std::vector<std::string> names;
  for (const auto& unit : press["unit_nonperfecting"]) names.push_back(unit["color_name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"black", "cyan", "magenta", "yellow"}));
  // The value tells which side has been added: 1 here, 2 when a perfecting press got its back side
  // first, and 3 when both sides are in.
  EXPECT_EQ(press["report_units_added"], 1);
  // Unit 2 prints cyan, the second ink of the sheet; the unit's number is in the id and the ink
  // inside the document.
  EXPECT_EQ(client->GetDocument(db, "inktarget_2")["color_id"], "cyan");
  ExpectWorkingJob(done, svf, "svf", 7);

  // The same job again, its name written with blanks around it.
  const std::string again = Replace(svf, "JobName:\tSVF job", "JobName:\t SVF job ");
  // Blanks around the name must lead to the same index entry, or the scan would open a second job
  // for the same work.
  const TJson second = LastMessage(Create({{"AutoMatch", "am1"}, {"SVFScan", again}}));
  ASSERT_EQ(second["status"], "done") << second.dump();
  // For a known job the member is left out, not set to false.
  EXPECT_FALSE(second.contains("new_job"));
  EXPECT_EQ(second["db_name"], db);
  // The answer carries the entry as it is stored now, which includes its revision.
  EXPECT_EQ(second["indexDoc"], client->GetDocument("velmora-jobs-report", "SVF job"));

  // Other inks on the press's units: the job starts over in a database of
  // its own, and the answer carries the new index entry.
  const std::string otherInks = Replace(svf, " yellow(1.4)", " orange(1.4)");
  const TJson third = LastMessage(Create({{"AutoMatch", "am1"}, {"SVFScan", otherInks}}));
  ASSERT_EQ(third["status"], "done") << third.dump().substr(0, 400);
  EXPECT_EQ(third["new_job"], true);
  EXPECT_NE(third["db_name"], db);
  // The index id is still the job's name, so the same entry now leads to the new database. Later
  // scans of "SVF job" therefore go there and no longer to the first one.
  EXPECT_EQ(third["indexDoc"], client->GetDocument("velmora-jobs-report", "SVF job"));
  EXPECT_EQ(third["indexDoc"]["db_name"], third["db_name"]);
}

// A fresh installation has no spot template in the colour database: its
// scans are still filed under their jobs.
TEST_F(CreateJobTest, JobWithoutTheColourDatabasesSpotTemplate) {
  client->DeleteDocument("velmora-colors", "spot", "");
  // Orange takes the place of yellow, so that the sheet has a spot ink and the run comes to the
  // point where the template is wanted.
  const std::string svf = Replace(SvfNamed("sheet_600.svf", "Spot job"), " yellow(1.4)", " orange(1.4)");
  const TJson done = LastMessage(Create({{"AutoMatch", "am1"}, {"SVFScan", svf}}));
  ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 400);
  EXPECT_EQ(client->GetDocument("velmora-jobs-report", "Spot job")["db_name"], done["db_name"]);
}

TEST_F(CreateJobTest, NewJobFromJmfWrittenByTheConversionLibrary) {
  const std::string jmf = ConvertedJmf(SvfNamed("sheet_600.svf", "__JMF job"));
  // Makes sure the library still writes its local time form. With an ISO time the test would pass
  // without ever reading that form.
  ASSERT_NE(jmf.find("Time=\"05-21-2024-2:07:32 PM\""), std::string::npos) << jmf.substr(0, 400);
  const TJson done = LastMessage(Create({{"AutoMatch", "am1"}, {"XMLScan", jmf}}));
  ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 500);
  EXPECT_EQ(done["new_job"], true);
  // The answer keeps the name as the scan has it, while the index id is the normalized one with
  // its underscores at the end.
  EXPECT_EQ(done["job_name"], "__JMF job");
  EXPECT_EQ(done["indexDoc"]["_id"], "JMF job__");
  EXPECT_EQ(done["indexDoc"]["timestamp"], "2024-05-21T14:07:32");
  EXPECT_EQ(client->GetDocument(done["db_name"], "status")["created"], "2024-05-21T14:07:32");
  ExpectWorkingJob(done, jmf, "xml", 7);
}

// The line ends of other systems change nothing (the conversion library
// ends the header lines with CR LF and the patch rows with LF), nor does the
// time line standing before the date line.
TEST_F(CreateJobTest, SvfLinesAndTimeStampAsTheReaderReadsThem) {
  const std::string mixed = SvfNamed("sheet_back_small.svf", "Line ends");
  std::string lf, cr, crlf;
  // Every carriage return is dropped and every line feed becomes the variant's own line end. From
  // "a\r\nb\n" come "a\nb\n", "a\rb\r" and "a\r\nb\r\n", so each variant is uniform whatever
  // mixture the sample has.
  for (char c : mixed) {
    if (c == '\r') continue;
    lf += c;
    cr += c == '\n' ? '\r' : c;
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  // Swaps two lines in two steps. The date line is first turned into a second time line; the
  // original time line, recognised by the "Mode:" that follows it, then becomes the date line. It
  // works on the LF text, as the patterns contain plain line feeds.
  const std::string timeFirst = Replace(Replace(lf, "ScanDate:\t05/21/2024\n", "ScanTime:\t2:07:32 PM\n"),
                                        "ScanTime:\t2:07:32 PM\nMode:", "ScanDate:\t05/21/2024\nMode:");
  const struct {
    const char* name;
    std::string text;
  } cases[] = {{"LF", lf}, {"CR", cr}, {"CR LF", crlf}, {"as converted", mixed}, {"time before date", timeFirst}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each variant gets a job name of its own, as otherwise only the first would create a job and
    // the others would be second scans of it.
    const std::string name = "Line ends " + std::to_string(++n);
    const std::string text = Replace(c.text, "JobName:\tLine ends", "JobName:\t" + name);
    const TJson done = LastMessage(Create({{"AutoMatch", "am1"}, {"SVFScan", text}}));
    ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 300);
    // A line end left on the name would show here and in the index id.
    EXPECT_EQ(done["job_name"], name);
    EXPECT_EQ(done["indexDoc"]["_id"], name);
    EXPECT_EQ(done["indexDoc"]["timestamp"], "2024-05-21T14:07:32");
    const TJson press = client->GetDocument(done["db_name"], "press");
    EXPECT_EQ(press["unit_nonperfecting"][3]["color_name"], "yellow");
  }
}

TEST_F(CreateJobTest, JobsOfTheSameSecondGetNumberedDatabases) {
  // All three runs see the same second and so derive the same database name. The guard also has to
  // be alive for the Now() below, which computes the expected name from that same instant.
  TFixedClockGuard clock(std::chrono::system_clock::from_time_t(1937000000));
  std::vector<std::string> databases;
  for (const char* name : {"Second A", "Second B", "Second C"}) {
    const TJson done = LastMessage(Create({{"AutoMatch", "am1"}, {"SVFScan", SvfNamed("sheet_back_small.svf", name)}}));
    ASSERT_EQ(done["status"], "done") << name << done.dump().substr(0, 300);
    EXPECT_EQ(done["indexDoc"]["db_name"], done["db_name"]);
    databases.push_back(done["db_name"]);
  }
  const std::string first = databases[0];
  EXPECT_EQ(first, TJobIndexDoc().IdForDatabase("job_", Now()));
  // The first database keeps the plain name; numbering starts at 2 for the next one.
  EXPECT_EQ(databases[1], first + "-2");
  EXPECT_EQ(databases[2], first + "-3");
  // Checks that each numbered database was filled on its own, and that no run wrote into the
  // database of the job before it.
  for (const std::string& db : databases) {
    EXPECT_TRUE(client->IsDocumentAvailable(db, "_design/job")) << db;
    EXPECT_TRUE(client->IsDocumentAvailable(db, "inktarget_1")) << db;
  }
  EXPECT_EQ(client->GetDocument("velmora-jobs-report", "Second B")["db_name"], first + "-2");
}

// The scanner's sheet of the back of a perfecting press (units 5 to 8),
// converted by the conversion library.
std::string BackOfPerfectingPress() {
  // The sample is the sheet of a four-unit press. Telling it that the press has eight units and a
  // perfector after the fourth makes units 5 to 8 the back side; the unit numbers are then moved
  // up by 4 to match.
  std::string xml = ReadSample("sheet_back_small.scan.xml");
  xml = Replace(xml, "FullUnitsNumber=\"4\" Perfector=\"0\"", "FullUnitsNumber=\"8\" Perfector=\"4\"");
  // Units 1 to 4 become 5 to 8. The new ids lie outside the range still to be replaced, so no unit
  // is moved twice.
  for (int unit = 4; unit >= 1; --unit)
    xml = Replace(xml, "<Unit id=\"" + std::to_string(unit) + "\">", "<Unit id=\"" + std::to_string(unit + 4) + "\">");
  std::string out;
  const std::regex units("PrintingUnit=\"([0-9 ]+)\"");
  auto at = xml.cbegin();
  // Rebuilds the text around each match: what lies between two matches is copied and the list
  // inside is shifted, so "1 2 3 4" becomes "5 6 7 8". `at` is the end of the last match, and xml
  // must not change while the iterators point into it.
  for (std::sregex_iterator it(xml.begin(), xml.end(), units), end; it != end; ++it) {
    out.append(at, (*it)[0].first);
    std::string shifted;
    std::istringstream numbers((*it)[1].str());
    for (int n; numbers >> n;) shifted += (shifted.empty() ? "" : " ") + std::to_string(n + 4);
    out += "PrintingUnit=\"" + shifted + "\"";
    at = (*it)[0].second;
  }
  // The rest after the last match; without any match this would be the whole text.
  out.append(at, xml.cend());
  const auto svf = qdc::ConvertScanXmlToSheetText(out, "");
  EXPECT_EQ(svf.code, ConversionOk) << svf.lastError;
  return Replace(svf.output, "JobName:\tCatalogue 2024-311", "JobName:\tBack first");
}

TEST_F(CreateJobTest, BackSideFirstOnAPerfectingPressUsesTheAbsoluteUnits) {
  const std::string svf = BackOfPerfectingPress();
  // Checks of the input, not of the task: the converted sheet must really carry units 5 to 8 and
  // the ink list, or the expectations below would test a front side.
  ASSERT_NE(svf.find("PrintingUnit:\t5\t6\t7\t8"), std::string::npos) << svf.substr(0, 900);
  ASSERT_NE(svf.find("black(2.1)"), std::string::npos) << svf.substr(0, 900);
  const TJson done = LastMessage(Create({{"AutoMatch", "am_perfecting"}, {"SVFScan", svf}}));
  ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 300);
  const std::string db = done["db_name"];
  const TJson press = client->GetDocument(db, "press");
  EXPECT_EQ(press["report_units_added"], 2);
  std::vector<std::string> names;
  for (const auto& unit : press["unit_perfecting"]) names.push_back(unit["color_name"]);
  // The four front units stay "empty" as places for the side still to come, so the inks keep their
  // absolute positions 5 to 8.
  EXPECT_EQ(names,
            (std::vector<std::string>{"empty", "empty", "empty", "empty", "black", "cyan", "magenta", "yellow"}));
  for (const auto& [unit, ink] : {std::pair{5, "black"}, {6, "cyan"}, {7, "magenta"}, {8, "yellow"}}) {
    const TJson target = client->GetDocument(db, "inktarget_" + std::to_string(unit));
    EXPECT_EQ(target["unit_number"], unit);
    EXPECT_EQ(target["color_id"], ink);
  }
  // The back side's first ink must not be counted as unit 1.
  EXPECT_FALSE(client->IsDocumentAvailable(db, "inktarget_1"));

  // A unit beyond the press is still refused, with the unit it asked for.
  const std::string beyond = Replace(Replace(svf, "PrintingUnit:\t5\t6\t7\t8", "PrintingUnit:\t6\t7\t8\t9"),
                                     "JobName:\tBack first", "JobName:\tBack beyond");
  // Units 6 to 9 put yellow, the fourth ink, on position 9 of a press with 8 units. The new job
  // name keeps the run from finding the job made above.
  const auto refused = Create({{"AutoMatch", "am_perfecting"}, {"SVFScan", beyond}});
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0]["status"],
            "Error detecting back units: Error processing ink yellow: Current press has 8 units, error trying to "
            "add yellow to position 9");
}

// A target set written by this program lives in "velmora-targetsets" with its
// ink targets; one of the previous generation only in "velmora-central".
TEST_F(CreateJobTest, TargetSetsAreReadFromTheTargetSetDatabaseFirst) {
  const std::string targetsets = "velmora-targetsets";
  Put(targetsets, {{"_id", "targetset_Fogra51"},
                   {"type", "targetset"},
                   {"name", "PSO Coated v3"},
                   {"delta_e_formula", "CIE DE2000"},
                   {"tvi_formula", "tvi_density"}});
  // By value, because each target is changed before it is stored: it gets the new set's id, and
  // its document id is built from that set and the ink, as in "inktarget_targetset_Fogra51_cyan".
  for (TJson target : {InkTarget("black", {16, 0, 0}, 1.75), InkTarget("cyan", {56, -37, -50}, 1.4),
                       InkTarget("magenta", {48, 74, -3}, 1.35), InkTarget("yellow", {89, -5, 93}, 1.0)}) {
    target["targetset_id"] = "targetset_Fogra51";
    target["_id"] = "inktarget_targetset_Fogra51_" + target["color_id"].get<std::string>();
    Put(targetsets, target);
  }
  Put("velmora-central", {{"_id", "am_fogra51"},
                          {"type", "automatch"},
                          {"press", "press_4"},
                          {"targetset", "targetset_Fogra51"}});

  const struct {
    const char* automatch;
    const char* job;
    const char* targetset;
    const char* targetsetId;
  } cases[] = {
      {"am_fogra51", "Target set of this program", "PSO Coated v3", "targetset_Fogra51"},
      {"am1", "Target set of the previous generation", "ISO Coated v2", "targetset_ISO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.job);
    const TJson done =
        LastMessage(Create({{"AutoMatch", c.automatch}, {"SVFScan", SvfNamed("sheet_back_small.svf", c.job)}}));
    ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 300);
    const std::string db = done["db_name"];
    EXPECT_EQ(done["indexDoc"]["targetset"], c.targetset);
    EXPECT_EQ(client->GetDocument(db, "targetset")["name"], c.targetset);
    // The set's ink targets are copied into the job under their own ids. Next to them stands one
    // per unit, and inktarget_2 has to come from the same set, as cyan is on unit 2.
    EXPECT_TRUE(client->IsDocumentAvailable(db, "inktarget_" + std::string(c.targetsetId) + "_cyan"));
    EXPECT_EQ(client->GetDocument(db, "inktarget_2")["targetset_id"], c.targetsetId);
  }
}

// The central settings documents a scan's job is made with: ink-name
// aliases, target-set aliases by project name, and target-set names by ink.
// A settings document that is not there changes nothing.
class CentralSettingsTest : public CreateJobTest {
 protected:
  // These documents would change the inks and target sets of every later job, so they are removed
  // after each test, whichever of them it had stored. The base class comes last because `client`
  // is still needed here.
  void TearDown() override {
    for (const char* id : {"aliases", "aliases_ext", "targetset_aliases"})
      if (client->IsDocumentAvailable("velmora-central", id)) client->DeleteDocument("velmora-central", id, "");
    CreateJobTest::TearDown();
  }
};

TEST_F(CentralSettingsTest, AliasesOfInksAndTargetSets) {
  const std::string central = "velmora-central";
  Put(central, {{"_id", "targetset_aliased"}, {"type", "targetset"}, {"name", "Aliased set"}});
  Put(central, {{"_id", "targetset_by_ink"}, {"type", "targetset"}, {"name", "By ink"}});
  const struct {
    const char* name;
    // Documents stored for one case are still there in the next, so the cases are ordered from no
    // settings to all three; another order would change what the earlier ones see.
    std::vector<TJson> settings;
    const char* unit4;  // the ink on the fourth unit
    // In the second case the project name "ISO Coated v2" leads to a target set by its id. In the
    // third the ink "Gelb" leads to one by its name, and that choice wins over the project's
    // alias, even though the ink itself is renamed to yellow.
    const char* targetset;
  } cases[] = {
      {"no settings documents", {}, "Gelb", "ISO Coated v2"},
      {"ink alias and target-set alias of the project",
       {{{"_id", "aliases"}, {"Gelb", "yellow"}},
        {{"_id", "targetset_aliases"}, {"ISO Coated v2", "targetset_aliased"}}},
       "yellow", "Aliased set"},
      {"target set named by an ink",
       {{{"_id", "aliases"}, {"Gelb", "yellow"}},
        {{"_id", "targetset_aliases"}, {"ISO Coated v2", "targetset_aliased"}},
        {{"_id", "aliases_ext"}, {"Gelb", "By ink"}}},
       "yellow", "By ink"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const TJson& doc : c.settings) Put(central, doc);
    const std::string job = "Central settings " + std::to_string(++n);
    // The ink is renamed in the scan, so without an alias the press shows "Gelb" as it was
    // scanned.
    const std::string svf = Replace(SvfNamed("sheet_back_small.svf", job), " yellow(2.4)", " Gelb(2.4)");
    const TJson done = LastMessage(Create({{"AutoMatch", "am1"}, {"SVFScan", svf}}));
    ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 300);
    const std::string db = done["db_name"];
    EXPECT_EQ(client->GetDocument(db, "press")["unit_nonperfecting"][3]["color_name"], std::string(c.unit4));
    EXPECT_EQ(done["indexDoc"]["targetset"], std::string(c.targetset));
  }
}

// A perfecting job whose front was scanned: four front units, ink targets of
// the target set, and the job view that finds an ink's target by name.
class PerfectingJobTest : public CreateJobTest {
 protected:
  // Builds the job by hand in the state after its front side, so that the tests begin with the
  // second side. A database left by an earlier test is deleted first, since these tests change its
  // press and ink targets.
  void SetUp() override {
    CreateJobTest::SetUp();
    db = "job_perfecting_fixture";
    if (client->IsDatabaseAvailable(db)) client->DeleteDatabase(db);
    client->CreateDatabase(db);
    TDesignDoc design;
    design._id = "_design/job";
    design.AddView("inktargets", TStr::ReadTextResource("JOB_VIEW_INKTARGETS"));
    InstallDesignDocument(*client, db, design);
    // Eight units with the perfector after the fourth: 1 to 4 print the front and 5 to 8 the back.
    // The value 1 in "report_units_added" says that only the front is in, and the back units are
    // still "empty".
    TJson press = {{"_id", "press"}, {"type", "press"}, {"name", "XL 8"}, {"number_of_units", 8},
                   {"perfector_position", 4}, {"report_units_added", 1}, {"unit_perfecting", TJson::array()}};
    for (const char* ink : {"black", "cyan", "magenta", "yellow", "empty", "empty", "empty", "empty"})
      press["unit_perfecting"].push_back({{"color_name", ink}});
    Put(db, press);
    Put(db, {{"_id", "automatch"}, {"type", "automatch"}, {"press", "press_8"}, {"targetset", "targetset_ISO"}});
    int unit = 0;
    for (const char* ink : {"black", "cyan", "magenta", "yellow"}) {
      // Stored twice: first under the target set's own id, which the second side is looked up
      // from, then as the copy for one unit, with the unit's number in the id and the document.
      TJson target = InkTarget(ink, {50, 0, 0}, 1.5);
      Put(db, target);
      target["_id"] = "inktarget_" + std::to_string(++unit);
      target["unit_number"] = unit;
      Put(db, target);
    }
    // This entry makes the job a known one, so a scan with this name is led to the prepared
    // database and creates none.
    Put("velmora-jobs-report", {{"_id", "Perfecting job"}, {"db_name", db}});
  }

  std::string db;
};

TEST_F(PerfectingJobTest, SecondSideAddsItsUnitsOnce) {
  // The sample's inks are on units 1 to 4 of its own sheet, yet as the second side of this job
  // they have to end up on units 5 to 8.
  const TJson done = LastMessage(Create({{"AutoMatch", "am1"}, {"XMLScan", JmfWithIsoTime("sheet_back_small.jmf.xml", "Perfecting job")}}));
  ASSERT_EQ(done["status"], "done") << done.dump();
  EXPECT_EQ(done["db_name"], db);
  EXPECT_FALSE(done.contains("new_job"));
  const TJson press = client->GetDocument(db, "press");
  // Was 1 for the front alone; with the back it is 3.
  EXPECT_EQ(press["report_units_added"], 3);
  std::vector<std::string> names;
  for (const auto& unit : press["unit_perfecting"]) names.push_back(unit["color_name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"black", "cyan", "magenta", "yellow", "black", "cyan", "magenta", "yellow"}));
  for (int unit = 5; unit <= 8; ++unit) {
    const TJson target = client->GetDocument(db, "inktarget_" + std::to_string(unit));
    EXPECT_EQ(target["unit_number"], unit);
  }
  // Unit 6 is the second unit of the back, so it repeats the front's second ink.
  EXPECT_EQ(client->GetDocument(db, "inktarget_6")["color_id"], "cyan");

  // Either side again: the press stays as it is.
  const std::string revision = client->GetDocumentRevision(db, "press");
  // The server gives a document a new revision with each write, so an unchanged revision shows
  // that the press was not even rewritten with equal content. The back is tried first and then the
  // front.
  for (const char* sample : {"sheet_back_small.jmf.xml", "sheet_600.jmf.xml"}) {
    const TJson again = LastMessage(Create({{"AutoMatch", "am1"}, {"XMLScan", JmfWithIsoTime(sample, "Perfecting job")}}));
    EXPECT_EQ(again["status"], "done") << sample << again.dump();
  }
  EXPECT_EQ(client->GetDocumentRevision(db, "press"), revision);
}

TEST_F(PerfectingJobTest, SecondSideWithoutProcessInkTargetFails) {
  // Removes only the target set's magenta. The front's own copy, inktarget_3, is still there and
  // must not be taken in its place.
  client->DeleteDocument(db, "inktarget_targetset_ISO_magenta", "");
  const auto messages = Create({{"AutoMatch", "am1"}, {"XMLScan", JmfWithIsoTime("sheet_back_small.jmf.xml", "Perfecting job")}});
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0]["status"], "Inktarget for magenta not found");
  // The failed run must leave the press as it was; with a half-added back side, a later scan would
  // take the units for done.
  EXPECT_EQ(client->GetDocument(db, "press")["report_units_added"], 1);
}

}  // namespace
}  // namespace vel
