// The design-document record and its builders, without a server.
#include <gtest/gtest.h>

#include <string>

#include "common/EmbeddedResources.h"
#include "common/Str.h"
#include "documents/DesignDoc.h"
#include "tests/documents/design/DesignResources.h"

namespace vel {
namespace {

TEST(DesignDoc, UnsetMembersAreLeftOutAndDefaultsWritten) {
  const TJson json = ToJson(TDesignDoc::CreateImportDesign());
  EXPECT_EQ(json.dump(),
            TJson({{"_id", "_design/import"},
                   {"language", "javascript"},
                   {"version", 1},
                   {"updates",
                    {{"mark_progress",
                      "function (doc, req) { if (!doc) { doc = { _id: req.id } }; doc.last_db = req.body; "
                      "return [doc, toJSON({success: true})]; }"}}},
                   {"validate_doc_update", "function (newDoc, oldDoc, userCtx) { return true; }"}})
                .dump());
  for (const char* unset : {"_rev", "views", "lists", "shows", "lib"}) EXPECT_FALSE(json.contains(unset)) << unset;
  EXPECT_EQ(WriteJson(TDesignDoc{}),
            R"({"language":"javascript","version":1,"validate_doc_update":"function (newDoc, oldDoc, userCtx) { return true; }"})");
}

TEST(DesignDoc, AddFunctionsCreateTheirObjectsAndReplaceByName) {
  TDesignDoc doc;
  doc.AddView("plain", "function (doc) { emit(1, 1); }");
  doc.AddView("reduced", "function (doc) { emit(1, 1); }", "_stats");
  doc.AddView("plain", "function (doc) { emit(2, 2); }");
  doc.AddList("l", "function (head, req) {}");
  doc.AddShow("s", "function (doc, req) {}");
  doc.AddUpdate("u", "function (doc, req) {}");
  doc.AddLib("x", "exports.x = 1;");
  doc.AddValidateDocUpdate("function (newDoc) {}");

  const TJson json = ToJson(doc);
  EXPECT_EQ(json["views"].dump(),
            R"({"plain":{"map":"function (doc) { emit(2, 2); }"},"reduced":{"map":"function (doc) { emit(1, 1); }","reduce":"_stats"}})");
  EXPECT_EQ(json["lists"].dump(), R"({"l":"function (head, req) {}"})");
  EXPECT_EQ(json["shows"].dump(), R"({"s":"function (doc, req) {}"})");
  EXPECT_EQ(json["updates"].dump(), R"({"u":"function (doc, req) {}"})");
  EXPECT_EQ(json["lib"].dump(), R"({"x":"exports.x = 1;"})");
  EXPECT_EQ(json["validate_doc_update"], "function (newDoc) {}");
  std::vector<std::string> keys;
  for (const auto& member : json.items()) keys.push_back(member.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"language", "version", "views", "lists", "updates", "shows", "lib",
                                            "validate_doc_update"}));
}

TEST(DesignDoc, StoredDocumentReadsBackUnchanged) {
  TDesignDoc built = TDesignDoc::CreateG7Design();
  built._rev = "3-abc";
  const TJson stored = ToJson(built);
  const TDesignDoc read = FromJson<TDesignDoc>(stored);
  EXPECT_EQ(ToJson(read), stored);
  EXPECT_EQ(read._rev, "3-abc");
  EXPECT_EQ(read.version, 8);
}

TEST(DesignDoc, G7DesignHasTenStatsViews) {
  const TJson json = ToJson(TDesignDoc::CreateG7Design());
  EXPECT_EQ(json["_id"], "_design/g7");
  EXPECT_EQ(json["version"], 8);
  ASSERT_EQ(json["views"].size(), 10u);
  for (const auto& [name, view] : json["views"].items()) {
    EXPECT_EQ(view["reduce"], "_stats") << name;
    EXPECT_TRUE(view["map"].get<std::string>().starts_with("function")) << name;
  }
  EXPECT_EQ(json["views"]["cmy_density"]["map"], TStr::ReadTextResource("G7_VIEW_CMY_DENSITY"));
  EXPECT_FALSE(json.contains("lists"));
}

TEST(DesignDoc, JobsIndexDesign) {
  const TJson json = ToJson(TDesignDoc::CreateJobsIndexDesign());
  EXPECT_EQ(json["_id"], "_design/jobs");
  EXPECT_EQ(json["version"], 1);
  const TJson& views = json["views"];
  EXPECT_FALSE(views["ctp"].contains("reduce"));
  for (const char* grouped : {"customer", "press", "targetset"}) EXPECT_EQ(views[grouped]["reduce"], "_sum");
  for (const char* plain : {"timestamp", "trend"}) EXPECT_FALSE(views[plain].contains("reduce")) << plain;
  EXPECT_EQ(json["updates"]["saveScore"], TStr::ReadTextResource("JOBS_UPDATE_SAVE_SCORE"));
}

TEST(DesignDoc, JobDesign) {
  const auto missing = test::MissingLaterResource([] { TDesignDoc::CreateJobDesign(); });
  if (missing) GTEST_SKIP() << "the job design's scripts are not all there yet: " << *missing;

  const TJson json = ToJson(TDesignDoc::CreateJobDesign());
  EXPECT_EQ(json["_id"], "_design/job");
  EXPECT_EQ(json["version"], 170);
  EXPECT_EQ(json["views"]["density_avg"].dump(),
            TJson({{"map", TStr::ReadTextResource("JOB_VIEW_DENSITY_AVG")}, {"reduce", "_stats"}}).dump());
  EXPECT_FALSE(json["views"]["inktargets"].contains("reduce"));
  EXPECT_EQ(json["views"]["print_lab"]["reduce"], "_sum");
  EXPECT_EQ(json["views"].size(), 22u);
  EXPECT_EQ(json["lists"].size(), 8u);
  EXPECT_EQ(json["shows"].size(), 16u);
  EXPECT_EQ(json["updates"].size(), 5u);
  EXPECT_EQ(json["lib"].size(), 4u);
  EXPECT_EQ(json["validate_doc_update"], TStr::ReadTextResource("JOB_VALIDATE_DOC_UPDATE"));
}

TEST(DesignDoc, ReportDesign) {
  const auto missing = test::MissingLaterResource([] { TDesignDoc::CreateReportDesign(); });
  if (missing) GTEST_SKIP() << "the report design's scripts are not all there yet: " << *missing;

  const TJson json = ToJson(TDesignDoc::CreateReportDesign());
  EXPECT_EQ(json["_id"], "_design/reports");
  EXPECT_EQ(json["version"], 80);
  EXPECT_EQ(json["views"].size(), 19u);
  EXPECT_EQ(json["views"]["result"]["reduce"], "_sum");
  EXPECT_FALSE(json["views"]["grays"].contains("reduce"));
  EXPECT_FALSE(json.contains("shows"));
}

TEST(DesignDoc, MissingResourceFailsTheBuilderWithTheLoaderError) {
  // Until the report scripts land, the report builder shows how a builder
  // fails; afterwards the loader's error is checked directly.
  if (!FindEmbeddedResource("REPORT_VIEW_GRAYS")) {
    try {
      TDesignDoc::CreateReportDesign();
      FAIL() << "the report builder succeeded without its scripts";
    } catch (const EGeneralError& e) {
      EXPECT_STREQ(e.what(), "Resource REPORT_VIEW_GRAYS not found");
    }
  }
}

}  // namespace
}  // namespace vel
