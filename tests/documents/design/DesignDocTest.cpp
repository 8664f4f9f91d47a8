// The design-document record and its builders, without a server.
#include <gtest/gtest.h>

#include <string>

#include "common/EmbeddedResources.h"
#include "common/Str.h"
#include "documents/DesignDoc.h"

namespace vel {
namespace {

// Builds design documents in memory and compares the JSON they turn into with literal text or with
// the script resources they name. The records come from three places: the ready-made Create
// functions, the Add functions called on an empty TDesignDoc, and FromManifest, which takes a
// manifest entry and replaces script ids by resource text. ToJson then gives the form that is
// checked, and one test reads that form back through FromJson. The last test goes the other way
// and checks the exact error text of entries that cannot be built. The tests share no state, so
// their order does not matter.
TEST(DesignDoc, UnsetMembersAreLeftOutAndDefaultsWritten) {
  const TJson json = ToJson(TDesignDoc::CreateImportDesign());
  // Comparing the dumped text checks the order of the members as well as their values: version
  // comes before updates, which an alphabetical order would not give.
  EXPECT_EQ(json.dump(),
            TJson({{"_id", "_design/import"},
                   {"language", "javascript"},
                   {"version", 1},
                   {"updates",
                    {{"mark_progress",
                      "function (doc, req) { if (!doc) { doc = { _id: req.id } }; doc.last_db = req.body; "
                      "return [doc, toJSON({success: true})]; }\r\n"}}},
                   {"validate_doc_update", "function (newDoc, oldDoc, userCtx) { return true; }"}})
                .dump());
  for (const char* unset : {"_rev", "views", "lists", "shows", "lib"}) EXPECT_FALSE(json.contains(unset)) << unset;
  // An empty record has no _id to write, yet language, version 1 and a validation function that
  // accepts everything still appear.
  EXPECT_EQ(WriteJson(TDesignDoc{}),
            R"({"language":"javascript","version":1,"validate_doc_update":"function (newDoc, oldDoc, userCtx) { return true; }"})");
}

// Adding "plain" twice must leave one view holding the second script, and "plain" still has to
// come before "reduced" although it was written last.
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
  // The view added without a third argument has no "reduce" member at all, not an empty one.
  EXPECT_EQ(json["views"].dump(),
            R"({"plain":{"map":"function (doc) { emit(2, 2); }"},"reduced":{"map":"function (doc) { emit(1, 1); }","reduce":"_stats"}})");
  EXPECT_EQ(json["lists"].dump(), R"({"l":"function (head, req) {}"})");
  EXPECT_EQ(json["shows"].dump(), R"({"s":"function (doc, req) {}"})");
  EXPECT_EQ(json["updates"].dump(), R"({"u":"function (doc, req) {}"})");
  EXPECT_EQ(json["lib"].dump(), R"({"x":"exports.x = 1;"})");
  EXPECT_EQ(json["validate_doc_update"], "function (newDoc) {}");
  std::vector<std::string> keys;
  for (const auto& member : json.items()) keys.push_back(member.key());
  // The order of the members is fixed by the record and not by the calls: AddShow ran before
  // AddUpdate, yet "updates" precedes "shows".
  EXPECT_EQ(keys, (std::vector<std::string>{"language", "version", "views", "lists", "updates", "shows", "lib",
                                            "validate_doc_update"}));
}

TEST(DesignDoc, StoredDocumentReadsBackUnchanged) {
  TDesignDoc built = TDesignDoc::CreateG7Design();
  // The builders leave _rev unset, while a document read from the server carries one. CouchDB
  // accepts a change to an existing document only with its current revision, so the value has to
  // survive the reading.
  built._rev = "3-abc";
  const TJson stored = ToJson(built);
  const TDesignDoc read = FromJson<TDesignDoc>(stored);
  // Writing the record out again compares every written member at once, nested scripts included.
  EXPECT_EQ(ToJson(read), stored);
  EXPECT_EQ(read._rev, "3-abc");
  EXPECT_EQ(read.version, 9);
}

TEST(DesignDoc, G7DesignHasTenStatsViews) {
  const TJson json = ToJson(TDesignDoc::CreateG7Design());
  EXPECT_EQ(json["_id"], "_design/g7");
  EXPECT_EQ(json["version"], 9);
  ASSERT_EQ(json["views"].size(), 10u);
  // The view name is streamed into each check, since the loop would otherwise not tell which of
  // the ten failed.
  for (const auto& [name, view] : json["views"].items()) {
    EXPECT_EQ(view["reduce"], "_stats") << name;
    EXPECT_TRUE(view["map"].get<std::string>().starts_with("function")) << name;
  }
  // The loop above would still pass if two views had swapped their scripts; this ties one name to
  // its own resource.
  EXPECT_EQ(json["views"]["cmy_density"]["map"], TStr::ReadTextResource("G7_VIEW_CMY_DENSITY"));
  EXPECT_FALSE(json.contains("lists"));
}

TEST(DesignDoc, JobsIndexDesign) {
  const TJson json = ToJson(TDesignDoc::CreateJobsIndexDesign());
  EXPECT_EQ(json["_id"], "_design/jobs");
  EXPECT_EQ(json["version"], 1);
  // Looking up a name in a const JSON object never adds it, so the views named in the checks below
  // have to exist in the design.
  const TJson& views = json["views"];
  EXPECT_FALSE(views["ctp"].contains("reduce"));
  for (const char* grouped : {"customer", "press", "targetset"}) EXPECT_EQ(views[grouped]["reduce"], "_sum");
  for (const char* plain : {"timestamp", "trend"}) EXPECT_FALSE(views[plain].contains("reduce")) << plain;
  EXPECT_EQ(json["updates"]["saveScore"], TStr::ReadTextResource("JOBS_UPDATE_SAVE_SCORE"));
}

TEST(DesignDoc, JobDesign) {
  const TJson json = ToJson(TDesignDoc::CreateJobDesign());
  EXPECT_EQ(json["_id"], "_design/job");
  // InstallDesignDocument replaces a stored design only when its version is lower, so a changed
  // script reaches existing databases only with a raised version, and this number has to follow.
  EXPECT_EQ(json["version"], 171);
  EXPECT_EQ(json["views"]["density_avg"].dump(),
            TJson({{"map", TStr::ReadTextResource("JOB_VIEW_DENSITY_AVG")}, {"reduce", "_stats"}}).dump());
  // A view without a reduce gives its plain rows, so the member has to be absent.
  EXPECT_FALSE(json["views"]["inktargets"].contains("reduce"));
  EXPECT_EQ(json["views"]["print_lab"]["reduce"], "_sum");
  EXPECT_EQ(json["lists"]["command-scando"], TStr::ReadTextResource("JOB_LIST_SCANDO"));
  EXPECT_EQ(json["shows"]["one_patch"], TStr::ReadTextResource("JOB_SHOW_ONE_PATCH"));
  EXPECT_EQ(json["updates"]["save-ok-sheet"], TStr::ReadTextResource("JOB_UPDATE_SAVE_OK_SHEET"));
  EXPECT_EQ(json["lib"]["indexes"], TStr::ReadTextResource("JOB_LIB_INDEXES"));
  EXPECT_EQ(json["validate_doc_update"], TStr::ReadTextResource("JOB_VALIDATE_DOC_UPDATE"));
}

TEST(DesignDoc, ReportDesignKeepsItsIdAndVersion) {
  const TJson json = ToJson(TDesignDoc::CreateReportDesign());
  EXPECT_EQ(json["_id"], "_design/reports");
  EXPECT_EQ(json["version"], 81);
  EXPECT_FALSE(json.contains("shows"));
}

// The views fall into two groups: three are reduced by a script taken from a resource, five by the
// server's built-in "_sum". Moving a view to the other group changes which values its map may
// emit.
TEST(DesignDoc, ReportDesignSumsObjectValuesWithItsOwnReduce) {
  const TJson json = ToJson(TDesignDoc::CreateReportDesign());
  const std::string objectSum = TStr::ReadTextResource("REPORT_REDUCE_OBJECT_SUM");
  for (const char* view : {"dotgainResult", "g7Values", "inkAveragesByInk"})
    EXPECT_EQ(json["views"][view]["reduce"], objectSum) << view;
  for (const char* view : {"result", "inkAverages", "paperResult", "g7Result", "overprintsResult"})
    EXPECT_EQ(json["views"][view]["reduce"], "_sum") << view;
  EXPECT_FALSE(json["views"]["solids"].contains("reduce"));
  EXPECT_EQ(json["lib"]["scoring"], TStr::ReadTextResource("REPORT_LIB_SCORING"));
  // The job design's shows score with the very same library.
  EXPECT_EQ(ToJson(TDesignDoc::CreateJobDesign())["lib"]["scoring"], json["lib"]["scoring"]);
  EXPECT_EQ(json["updates"]["saveResults"], TStr::ReadTextResource("REPORT_UPDATE_SAVE"));
}

// Every member kind of a manifest entry and how a script is named: a reduce
// starting with "_" is the server's own, any other a resource.
TEST(DesignManifest, EntryBuildsEveryMemberFromItsResource) {
  // The resources are picked only because they exist. Their text is copied and not run, so a view
  // script can serve as the reduce of "scripted".
  const TJson entry = TJson::parse(R"({
    "_id": "_design/sample", "version": 12,
    "views": {"plain": {"map": "JOB_VIEW_STATUS"},
              "builtin": {"map": "JOB_VIEW_DENSITY_AVG", "reduce": "_count"},
              "scripted": {"map": "JOB_VIEW_DENSITY", "reduce": "JOB_VIEW_EXPORT"}},
    "lists": {"l": "JOB_LIST_CURRENTJOB"}, "shows": {"s": "JOB_SHOW_ONE_PATCH"},
    "updates": {"u": "JOB_UPDATE_REVERT_LAB"}, "lib": {"x": "JOB_LIB_COLORBAR"},
    "validate_doc_update": "JOB_VALIDATE_DOC_UPDATE"})");
  const TJson json = ToJson(TDesignDoc::FromManifest(entry, "SAMPLE"));
  const auto res = [](const char* id) { return TStr::ReadTextResource(id); };
  EXPECT_EQ(json["_id"], "_design/sample");
  EXPECT_EQ(json["version"], 12);
  // "_count" must come through as it stands, while JOB_VIEW_EXPORT is replaced by the text of that
  // resource.
  EXPECT_EQ(json["views"].dump(),
            TJson({{"plain", {{"map", res("JOB_VIEW_STATUS")}}},
                   {"builtin", {{"map", res("JOB_VIEW_DENSITY_AVG")}, {"reduce", "_count"}}},
                   {"scripted", {{"map", res("JOB_VIEW_DENSITY")}, {"reduce", res("JOB_VIEW_EXPORT")}}}})
                .dump());
  EXPECT_EQ(json["lists"]["l"], res("JOB_LIST_CURRENTJOB"));
  EXPECT_EQ(json["shows"]["s"], res("JOB_SHOW_ONE_PATCH"));
  EXPECT_EQ(json["updates"]["u"], res("JOB_UPDATE_REVERT_LAB"));
  EXPECT_EQ(json["lib"]["x"], res("JOB_LIB_COLORBAR"));
  EXPECT_EQ(json["validate_doc_update"], res("JOB_VALIDATE_DOC_UPDATE"));
}

TEST(DesignManifest, MalformedEntriesAndMissingScriptsFail) {
  // An id needs something after "_design/", and a version must be a number above zero: a missing
  // one, 0 and the text "3" all give the same message. A script that does not exist is reported by
  // the resource lookup, so its message names the resource and not the manifest.
  const struct {
    const char* entry;
    const char* message;
  } cases[] = {
      {R"({"version": 1})", "Invalid design manifest SAMPLE: \"\" is no design id"},
      {R"({"_id": "_design/", "version": 1})", "Invalid design manifest SAMPLE: \"_design/\" is no design id"},
      {R"({"_id": "_design/x"})", "Invalid design manifest SAMPLE: _design/x: no version"},
      {R"({"_id": "_design/x", "version": 0})", "Invalid design manifest SAMPLE: _design/x: no version"},
      {R"({"_id": "_design/x", "version": "3"})", "Invalid design manifest SAMPLE: _design/x: no version"},
      {R"({"_id": "_design/x", "version": 1, "views": []})",
       "Invalid design manifest SAMPLE: _design/x: \"views\" is no object"},
      {R"({"_id": "_design/x", "version": 1, "views": {"v": {}}})",
       "Invalid design manifest SAMPLE: _design/x view v names no script"},
      {R"({"_id": "_design/x", "version": 1, "views": {"v": {"map": "JOB_VIEW_STATUS", "reduce": ""}}})",
       "Invalid design manifest SAMPLE: _design/x view v: bad reduce"},
      {R"({"_id": "_design/x", "version": 1, "shows": ["JOB_SHOW_ONE_PATCH"]})",
       "Invalid design manifest SAMPLE: _design/x: \"shows\" is no object"},
      {R"({"_id": "_design/x", "version": 1, "lib": {"x": 5}})",
       "Invalid design manifest SAMPLE: _design/x lib/x names no script"},
      {R"({"_id": "_design/x", "version": 1, "views": {"v": {"map": "NO_SUCH_SCRIPT"}}})",
       "Resource NO_SUCH_SCRIPT not found"},
      {R"({"_id": "_design/x", "version": 1, "views": {"v": {"map": "JOB_VIEW_STATUS", "reduce": "NO_REDUCE"}}})",
       "Resource NO_REDUCE not found"},
      {R"({"_id": "_design/x", "version": 1, "validate_doc_update": "NO_VALIDATE"})",
       "Resource NO_VALIDATE not found"},
  };
  for (const auto& c : cases) {
    try {
      // The second argument is used here only as the name that the messages quote.
      TDesignDoc::FromManifest(TJson::parse(c.entry), "SAMPLE");
      // Reached only when nothing was thrown. An exception of another type is not caught below and
      // fails the test by itself.
      ADD_FAILURE() << "built: " << c.entry;
    } catch (const EGeneralError& e) {
      // The whole message is compared, so rewording an error means changing the table as well.
      EXPECT_STREQ(e.what(), c.message) << c.entry;
    }
  }
}

}  // namespace
}  // namespace vel
