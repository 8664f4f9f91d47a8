// The job's overall score from per-sheet scores stored in the scoring
// database of the development server, and the installation of the view it
// reads.
#include <gtest/gtest.h>

#include <string>

#include "couch/CouchErrors.h"
#include "documents/ScoringDesign.h"
#include "documents/ScoringDoc.h"
#include "tests/couch/CouchFixture.h"

namespace vel {
namespace {

class ScoringOnServer : public test::CouchFixture {
 protected:
  void SetUp() override {
    CouchFixture::SetUp();
    EnsureScoringViews(*client);
    scoring.UseDefaultScores();
  }

  // A per-sheet score as the scoring store keeps it.
  void SaveSheet(const std::string& job, const std::string& sheetId, const std::string& side, int number,
                 double total) {
    TJson doc{{"_id", job + "_" + std::to_string(number) + "_" + sheetId},
              {"total", total},
              {"total_color", "success"},
              {"timestamp", "2024-03-01T10:00:00"},
              {"side", side},
              {"job", job},
              {"job_name", "Job " + job},
              {"number", number},
              {"name", "ISO"},
              {"scoring_sheet", sheetId}};
    client->SaveDocument(kScoringDatabase, doc);
  }

  TJson Design() { return client->GetDesignDocument(kScoringDatabase, kScoringDesign); }

  void ReplaceDesign(TJson design) {
    design["_rev"] = Design()["_rev"];
    client->SaveDocument(kScoringDatabase, design);
  }

  TScoringDoc scoring;
};

TEST_F(ScoringOnServer, CalculateScoreAndColor) {
  const std::string iso = "scoring_iso";
  // A name with a quote and a backslash must still make a valid key.
  const std::string odd = "scoring_\"odd\"\\name";

  // Front only, counted from the OK sheet 3; sheets of another scoring sheet
  // and back sheets before the first counted number do not count.
  for (auto [n, total] : {std::pair{2, 40.0}, {3, 60.0}, {4, 100.0}}) SaveSheet("job_front", iso, "Front", n, total);
  SaveSheet("job_front", "scoring_other", "Front", 5, 0);
  SaveSheet("job_front", iso, "Back", 1, 0);
  // Back only: 113 / 2 = 56.5 rounds to the even 56.
  SaveSheet("job_back", iso, "Back", 5, 56);
  SaveSheet("job_back", iso, "Back", 6, 57);
  // Both sides: Front [2, 150] and Back [1, 90] give [3, 240].
  SaveSheet("job_both", odd, "Front", 1, 70);
  SaveSheet("job_both", odd, "Front", 2, 80);
  SaveSheet("job_both", odd, "Back", 3, 90);
  // The production start counts when it lies after the OK sheet.
  for (auto [n, total] : {std::pair{1, 10.0}, {2, 20.0}, {3, 90.0}, {4, 70.0}})
    SaveSheet("job_prod", iso, "Front", n, total);

  struct Case {
    const char* job;
    std::string sheetId;
    std::int64_t ok, production;
    int score;
    const char* color;
    const char* raw;
  };
  const Case cases[] = {
      {"job_front", iso, 3, 0, 80, "success", "[2,160]"},
      {"job_back", iso, 0, 0, 56, "error", "[2,113]"},
      {"job_both", odd, 0, 1, 80, "success", "[3,240]"},
      {"job_prod", iso, 2, 3, 80, "success", "[2,160]"},
      {"job_none", iso, 0, 0, 0, "error", "[]"},
      {"job_both", iso, 0, 0, 0, "error", "[]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.job) + " " + c.sheetId);
    TJobStatusDoc status;
    status.ok_sheet_number_front = c.ok;
    status.production_number_front = c.production;
    const auto result = scoring.CalculateScoreAndColor(status, c.sheetId, c.job, *client);
    EXPECT_EQ(result.score, c.score);
    EXPECT_EQ(result.score_color, c.color);
    EXPECT_EQ(result.rawArray, TJson::parse(c.raw));
  }

  // The colour follows the document's own thresholds.
  scoring.color_codes = {90, 75};
  const auto result = scoring.CalculateScoreAndColor(TJobStatusDoc{}, odd, "job_both", *client);
  EXPECT_EQ(result.score_color, "warn");
}

TEST_F(ScoringOnServer, MissingViewIsReportedAsNotFound) {
  client->DeleteDocument(kScoringDatabase, "_design/scoring", "");
  EXPECT_THROW(scoring.CalculateScoreAndColor(TJobStatusDoc{}, "scoring_iso", "job_x", *client),
               ECouchError_NotFound);
  EXPECT_TRUE(EnsureScoringViews(*client));
  EXPECT_NO_THROW(scoring.CalculateScoreAndColor(TJobStatusDoc{}, "scoring_iso", "job_x", *client));
}

TEST_F(ScoringOnServer, EnsureScoringViewsRenewsOnlyOlderOrIncompleteDesigns) {
  EXPECT_FALSE(EnsureScoringViews(*client)) << "current design saved again";
  EXPECT_EQ(Design()["version"], kScoringDesignVersion);
  EXPECT_EQ(Design()["views"][kScoringViewByJobSided]["reduce"], "_sum");

  // An older design keeps its other members when our scripts are renewed.
  const std::string save = "function (doc, req) { return [doc, 'ok']; }";
  ReplaceDesign(TJson{{"_id", "_design/scoring"},
                      {"version", 0},
                      {"views", {{kScoringViewByJobSided, {{"map", "function (doc) {}"}}}, {"other", {{"map", "function (doc) {}"}}}}},
                      {"updates", {{"save", save}}}});
  EXPECT_TRUE(EnsureScoringViews(*client));
  TJson design = Design();
  EXPECT_EQ(design["version"], kScoringDesignVersion);
  EXPECT_EQ(design["views"][kScoringViewByJobSided], CreateScoringDesign()["views"][kScoringViewByJobSided]);
  EXPECT_TRUE(design["views"].contains("other"));
  EXPECT_EQ(design["updates"]["save"], CreateScoringDesign()["updates"]["save"]);

  // A design without a version that has the view is the server's own.
  const TJson own{{"map", "function (doc) { emit(doc._id, 1); }"}, {"reduce", "_count"}};
  ReplaceDesign(TJson{{"_id", "_design/scoring"}, {"views", {{kScoringViewByJobSided, own}}}});
  EXPECT_FALSE(EnsureScoringViews(*client));
  EXPECT_EQ(Design()["views"][kScoringViewByJobSided], own);

  // One without the view gets it.
  ReplaceDesign(TJson{{"_id", "_design/scoring"}, {"updates", {{"save", save}}}});
  EXPECT_TRUE(EnsureScoringViews(*client));
  design = Design();
  EXPECT_EQ(design["views"][kScoringViewByJobSided], CreateScoringDesign()["views"][kScoringViewByJobSided]);
  EXPECT_EQ(design["updates"]["save"], save);
}

}  // namespace
}  // namespace vel
