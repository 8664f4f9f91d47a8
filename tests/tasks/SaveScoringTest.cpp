// The sheet scoring store tasks against the development server: one sheet's
// score stored under every scoring sheet (scored by a stand-in of the job
// design's show), a show's error, and the job's overall score refreshed in
// the jobs index from per-sheet scores.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "documents/ConfigDesign.h"
#include "documents/ScoringDesign.h"
#include "tasks/JobDatabases.h"
#include "tasks/ParallelRecalculateJobIndexScore.h"
#include "tasks/ParallelSaveScoring.h"
#include "tests/common/TempFolder.h"
#include "tests/tasks/TaskRun.h"

namespace vel {
namespace {

using namespace test;

// Stands in for the job design's show "measurement_scoring": refuses a
// payload without status, fails for the scoring sheet the measurement names
// in "fail_for", and otherwise answers the total the measurement lists for
// the scoring sheet and what it saw of the payload.
constexpr const char* kStandInShow = R"(function (doc, req) {
  var p = JSON.parse(req.body);
  if (!p.status) {
    return JSON.stringify({ error: 'Missing status doc' });
  }
  if (doc.fail_for === p.scoring.name) {
    return JSON.stringify({ error: 'Sheet ' + p.scoring.name + ' failed' });
  }
  return JSON.stringify({ total: doc.totals[p.scoring._id], total_color: 'success',
    seen: { press: p.press._id, status: p.status.name, inktargets: p.inktargets,
            midtone_spread: p.midtone_spread } });
})";

class SaveScoringTest : public TaskServerFixture {
 protected:
  void SetUp() override {
    TaskServerFixture::SetUp();
    InstallObjectDatabaseDesigns(*client);
    EnsureDatabase(kCentralDB);
    EnsureDatabase(kJobsIndexDB);
    // The sheets go in as ISO, Strict, Lenient, which is not their order by name.
    // ShowErrorStopsAtThatSheet needs that difference: a task that took them in this order would
    // store "Strict" before "Lenient" fails.
    for (auto [id, name] : {std::pair{"scoring_iso", "ISO"}, {"scoring_strict", "Strict"}, {"scoring_lenient", "Lenient"}})
      Put(kCentralDB, {{"_id", id}, {"type", "scoring-sheet"}, {"name", name}, {"color_codes", {68, 58, 0}}});
  }

  // A job database with press, status, the stand-in show and the sheet 7
  // (scores 81, 64 and 93) and the sheet 8 whose "Lenient" scoring fails.
  std::string MakeJob() {
    const std::string db = NewDatabase();
    Put(db, {{"_id", "press"}, {"type", "press"}, {"name", "XL 4"}});
    Put(db, {{"_id", "status"}, {"name", "Job S"}, {"ok_sheet_number_front", 2}});
    Put(db, {{"_id", "_design/job"}, {"shows", {{"measurement_scoring", kStandInShow}}}});
    const TJson totals{{"scoring_iso", 81}, {"scoring_strict", 64}, {"scoring_lenient", 93}};
    Put(db, {{"_id", "measurement_7"}, {"Number", 7}, {"totals", totals}});
    Put(db, {{"_id", "measurement_8"}, {"Number", 8}, {"totals", totals}, {"fail_for", "Lenient"}});
    return db;
  }

  // The ISO sheet goes in as JSON text, read from the server as it is stored there. It decides
  // which score the final message carries, although the task stores one for every scoring sheet.
  // Ink targets and midtone spread are passed so that the show can echo them in "seen".
  std::vector<TJson> Save(const std::string& db, int number, const std::string& timestamp) {
    const TJson iso = client->GetDocument(kCentralDB, "scoring_iso");
    return RunTask(std::make_shared<TParallelSaveScoring>(),
                   {{"DBName", db},
                    {"Side", "Front"},
                    {"Number", number},
                    {"Scoring", WriteJson(iso)},
                    {"Inktargets", R"({"1": {"color_id": "cyan"}})"},
                    {"MidtoneSpread", 3.5},
                    {"Timestamp", timestamp}});
  }

  // The stored score of a sheet for a scoring sheet, null when there is none.
  TJson StoredScore(const std::string& db, int number, const std::string& sheetId) {
    // Sheet 7 of a job database "x" scored by ISO has the id "x_7_scoring_iso". The side is not
    // part of it.
    const std::string id = db + "_" + std::to_string(number) + "_" + sheetId;
    if (!client->IsDocumentAvailable(kScoringDatabase, id)) return nullptr;
    return client->GetDocument(kScoringDatabase, id);
  }
};

TEST_F(SaveScoringTest, StoresTheSheetOncePerScoringSheet) {
  // The scoring database as the previous release left it: the view only.
  EnsureScoringViews(*client);
  // Takes the current design back to version 1 without its update functions. The last check of the
  // test expects the saves to have raised it to kScoringDesignVersion.
  TJson previous = CreateScoringDesign();
  previous["version"] = 1;
  previous.erase("updates");
  Put(kScoringDatabase, previous);

  const std::string db = MakeJob();
  // Both rounds save the same sheet and differ only in the timestamp, so a second save that kept
  // the old documents would fail the comparison below.
  for (const char* timestamp : {"2024-03-01T10:00:00", "2024-03-01T10:05:00"}) {
    SCOPED_TRACE(timestamp);
    const auto messages = Save(db, 7, timestamp);
    const TJson last = LastMessage(messages);
    ASSERT_EQ(last["status"], "done") << last.dump();
    // Three scores are stored, but the message reports the one for the sheet passed as Scoring,
    // which is ISO with 81.
    EXPECT_EQ(last["sheet_scoring"]["total"], 81);
    EXPECT_EQ(last["sheet_scoring"]["scoring_sheet"], "scoring_iso");

    // A second save replaces the stored documents.
    for (auto [sheetId, name, total] : {std::tuple{"scoring_iso", "ISO", 81}, {"scoring_strict", "Strict", 64},
                                        {"scoring_lenient", "Lenient", 93}}) {
      SCOPED_TRACE(sheetId);
      TJson stored = StoredScore(db, 7, sheetId);
      ASSERT_TRUE(stored.is_object());
      // The revision changes with each save and cannot be predicted, so it is taken out before the
      // whole documents are compared.
      stored.erase("_rev");
      // The show answers only total, total_color and seen; the other members have to be added
      // around its answer. job_name comes from the job's status document and name from the scoring
      // sheet.
      const TJson expected{{"_id", db + "_7_" + sheetId},
                           {"total", total},
                           {"total_color", "success"},
                           {"seen",
                            {{"press", "press"},
                             {"status", "Job S"},
                             {"inktargets", {{"1", {{"color_id", "cyan"}}}}},
                             {"midtone_spread", 3.5}}},
                           {"timestamp", timestamp},
                           {"side", "Front"},
                           {"job", db},
                           {"job_name", "Job S"},
                           {"number", 7},
                           {"name", name},
                           {"scoring_sheet", sheetId}};
      EXPECT_EQ(Unordered(stored), Unordered(expected));
    }
  }
  EXPECT_EQ(client->GetDesignDocument(kScoringDatabase, kScoringDesign)["version"], kScoringDesignVersion);
}

TEST_F(SaveScoringTest, ShowErrorStopsAtThatSheet) {
  const std::string db = MakeJob();
  const TJson last = LastMessage(Save(db, 8, "2024-03-01T11:00:00"));
  // What follows the prefix is the show's own error text, built from the scoring sheet's name.
  EXPECT_EQ(last["status"], "Cannot save scoring doc: Sheet Lenient failed");
  EXPECT_EQ(last["error"], true);
  // Scoring sheets come by name: "ISO" is stored, "Lenient" fails, "Strict"
  // is not reached.
  EXPECT_TRUE(StoredScore(db, 8, "scoring_iso").is_object());
  EXPECT_TRUE(StoredScore(db, 8, "scoring_lenient").is_null());
  EXPECT_TRUE(StoredScore(db, 8, "scoring_strict").is_null());
}

TEST_F(SaveScoringTest, RecalculateStoresTheJobScoreInTheIndex) {
  EnsureScoringViews(*client);
  // The id is composed as in StoredScore and leaves out the side, so sheets of one job and one
  // scoring sheet need different numbers even across sides. That is why the back sheet is number
  // 4.
  const auto sheetScore = [&](const std::string& job, const std::string& sheetId, const char* side, int number,
                              int total) {
    Put(kScoringDatabase, {{"_id", job + "_" + std::to_string(number) + "_" + sheetId},
                           {"total", total},
                           {"side", side},
                           {"job", job},
                           {"number", number},
                           {"scoring_sheet", sheetId}});
  };
  TempFolder folder;
  // The eight signature bytes are enough of a PNG, because only the digest of the attachment is
  // compared.
  const std::string png = folder.Write("front.png", std::string("\x89PNG\r\n\x1a\n", 8));

  // A score of 0 also means that no sheet scores are put in for the job. With the colour codes 68
  // and 58, the 80 lies above the first and the 0 below the second.
  struct Case {
    const char* name;
    int score;
    const char* color;
  } cases[] = {{"Job R", 80, "success"}, {"Job Unscored", 0, "error"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string db = NewDatabase();
    Put(db, {{"_id", "scoring"}, {"type", "scoring-sheet"}, {"name", "ISO"}, {"color_codes", {68, 58, 0}}});
    // Two sheets must stay out: sheet 1 lies before the OK sheet, and sheet 5 belongs to another
    // scoring sheet. Letting sheet 1 in would give 250 / 4 = 62.5, and sheet 5 would give 245 / 4
    // = 61.25. The back has no OK sheet in the status, and its sheet counts.
    if (c.score) {
      // From the OK sheet 2 on: Front [2, 150] and Back [1, 90] give 240 / 3.
      sheetScore(db, "scoring_iso", "Front", 1, 10);
      sheetScore(db, "scoring_iso", "Front", 2, 70);
      sheetScore(db, "scoring_iso", "Front", 3, 80);
      sheetScore(db, "scoring_iso", "Back", 4, 90);
      sheetScore(db, "scoring_other", "Front", 5, 5);
    }
    // The old score 12 is expected by neither case, so an index document that was not updated
    // fails the checks.
    Put(kJobsIndexDB, {{"_id", c.name}, {"db_name", db}, {"customer", "ACME"}, {"current_scoring", 12}});
    const std::string rev = client->GetDocumentRevision(kJobsIndexDB, c.name);
    client->SaveAttachment(kJobsIndexDB, c.name, rev, png, "front.png");
    // Read after the attachment is saved, so that the digest is the server's own. The same digest
    // after the run means the same bytes are still attached.
    const TJson preview = client->GetDocument(kJobsIndexDB, c.name)["_attachments"]["front.png"];

    const TJson status{{"_id", "status"}, {"name", c.name}, {"ok_sheet_number_front", 2}};
    // The job database holds neither a status nor a targetset document here; both reach the task
    // as JSON text in its parameters.
    const auto messages = RunTask(std::make_shared<TParallelRecalculateJobIndexScore>(),
                                  {{"DatabaseName", db},
                                   {"StatusDoc", WriteJson(status)},
                                   {"TargetsetDoc", R"({"_id": "targetset", "scoring_sheet": "scoring_iso"})"}});
    const TJson last = LastMessage(messages);
    ASSERT_EQ(last["status"], "done") << last.dump();
    EXPECT_EQ(last["score_overall"], c.score);
    EXPECT_EQ(last["color_overall"], c.color);

    const TJson stored = client->GetDocument(kJobsIndexDB, c.name);
    // The whole documents are compared, revision included, so the message must carry the index
    // document as it stands after the save.
    EXPECT_EQ(Unordered(last["indexDoc"]), Unordered(stored));
    EXPECT_EQ(stored["current_scoring"], c.score);
    EXPECT_EQ(stored["current_scoring_color"], c.color);
    EXPECT_EQ(stored["customer"], "ACME");
    // The preview stays attached.
    EXPECT_EQ(stored["_attachments"]["front.png"]["digest"], preview["digest"]);
  }
}

TEST_F(SaveScoringTest, MissingParametersEndTheTask) {
  const std::string status = R"({"name": "Job S"})", targetset = R"({"scoring_sheet": "scoring_iso"})";
  // The base class pointer lets one table drive both tasks. Each row lacks a single required
  // value; in the last row that is the name inside the status document, not a parameter. The test
  // creates no database "job", and the only message must be the one about the parameters.
  struct Case {
    const char* name;
    std::shared_ptr<TParallelBase> task;
    TTaskParams params;
  } cases[] = {
      {"save without Number", std::make_shared<TParallelSaveScoring>(),
       {{"DBName", "job"}, {"Side", "Front"}, {"Scoring", "{}"}}},
      {"save without Scoring", std::make_shared<TParallelSaveScoring>(),
       {{"DBName", "job"}, {"Side", "Front"}, {"Number", 1}}},
      {"recalculate without DatabaseName", std::make_shared<TParallelRecalculateJobIndexScore>(),
       {{"StatusDoc", status}, {"TargetsetDoc", targetset}}},
      {"recalculate without StatusDoc", std::make_shared<TParallelRecalculateJobIndexScore>(),
       {{"DatabaseName", "job"}, {"TargetsetDoc", targetset}}},
      {"recalculate without TargetsetDoc", std::make_shared<TParallelRecalculateJobIndexScore>(),
       {{"DatabaseName", "job"}, {"StatusDoc", status}}},
      {"recalculate for a status without name", std::make_shared<TParallelRecalculateJobIndexScore>(),
       {{"DatabaseName", "job"}, {"StatusDoc", "{}"}, {"TargetsetDoc", targetset}}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto messages = RunTask(c.task, c.params);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["status"], "parameters-invalid");
    EXPECT_EQ(messages[0]["error"], true);
  }
}

}  // namespace
}  // namespace vel
