// Report documents read from a job database on the development server: the
// production report, a sheet's report show and a sheet's score, present,
// missing and on a server that is gone.
#include "shell/service/ReportDocuments.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "couch/CouchDBIndy.h"
#include "tests/couch/CouchFixture.h"
#include "tests/shell/PageRecorder.h"

namespace vel {
namespace {

class ReportDocumentsTest : public test::CouchFixture {
 protected:
  void SetUp() override {
    CouchFixture::SetUp();
    db = NewDatabase();
    TJson design = {{"_id", "_design/job"},
                    {"shows",
                     {{"measurement_report",
                       "function (doc, req) { return {body: JSON.stringify({sheet: doc ? doc._id : null, "
                       "'1': {L: 50}, '2': {L: 60}})}; }"},
                      {"measurement_data",
                       "function (doc, req) { return {body: JSON.stringify({rows: req.query.key === 'Density' ? "
                       "[{key: [3, 1], value: [1.4, null, -1.5]}, {key: [3, 7], value: [1]}] : []})}; }"}}}};
    client->SaveDocument(db, design);
    TJson report = {{"_id", "report"}, {"total", 87}};
    client->SaveDocument(db, report);
    TJson sheet = {{"_id", "measurement_3"}};
    client->SaveDocument(db, sheet);
    TJson score = {{"_id", "scoring_3"}, {"score", 91}};
    client->SaveDocument(db, score);
  }

  // A client of a server that is no longer there.
  std::shared_ptr<ICouchDB> Gone() {
    return std::make_shared<TCouchDBIndy>("http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/");
  }

  std::string db;
  test::PageRecorder page;
};

TEST_F(ReportDocumentsTest, ReportDocumentOrEmpty) {
  EXPECT_EQ(GetReportDoc(*client, db)["total"], 87);
  EXPECT_EQ(GetReportDoc(*client, NewDatabase()), TJson::object());
  EXPECT_EQ(GetReportDoc(*Gone(), db), TJson::object());
}

// Each unit of the report gets its densities by ink key; a unit the report
// does not have gets nothing.
TEST_F(ReportDocumentsTest, SheetReportFromTheShowWithTheInkKeyDensities) {
  EXPECT_EQ(GetSheetReport(*client, db, 3),
            TJson::parse(R"({"1": {"L": 50, "inkKeys": [1.4, null, -1.5]}, "2": {"L": 60}, "sheet": "measurement_3"})"));
  EXPECT_ANY_THROW(GetSheetReport(*Gone(), db, 3));
}

TEST_F(ReportDocumentsTest, SheetScoringPresentMissingAndFailing) {
  EXPECT_EQ(GetSheetScoring(*client, db, 3, page)["score"], 91);
  EXPECT_EQ(GetSheetScoring(*client, db, 4, page), TJson::object());
  EXPECT_TRUE(page.errors.empty());

  EXPECT_EQ(GetSheetScoring(*Gone(), db, 3, page), TJson::object());
  ASSERT_EQ(page.errors.size(), 1u);
  EXPECT_EQ(page.errors[0].first, "Error loading sheet report");
  EXPECT_FALSE(page.errors[0].second.empty());
}

}  // namespace
}  // namespace vel
