// The object databases' design documents on the development database server,
// queried the way the program queries them: objects by name, ink targets of a
// target set by key range, spot look-ups, the CxF3 export, the CTP export log
// and the central database's update handlers.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <map>
#include <string>
#include <vector>

#include "couch/CouchErrors.h"
#include "documents/ConfigDesign.h"
#include "documents/DesignInstall.h"
#include "tests/couch/CouchFixture.h"

namespace vel {
namespace {

using Params = std::initializer_list<std::pair<const char*, std::string>>;

TJson InkTarget(const std::string& targetset, const std::string& colorId, TJson fields = TJson::object()) {
  TJson doc = {{"_id", "inktarget_" + targetset + "_" + colorId},
               {"type", "inktarget"},
               {"targetset_id", targetset},
               {"color", colorId},
               {"color_id", colorId},
               {"lab", {{"target", {50, 0, 0}}}}};
  for (const auto& [key, value] : fields.items()) doc[key] = value;
  return doc;
}

std::vector<std::string> Ids(const TJson& rows, const char* member = "id") {
  std::vector<std::string> ids;
  for (const auto& row : rows)
    ids.push_back((member == std::string("doc") ? row["doc"]["_id"] : row[member]).get<std::string>());
  return ids;
}

class ConfigDesignOnServer : public test::CouchFixture {
 protected:
  // A new database served by the design documents that `role` (a database
  // of the manifest) holds.
  std::string NewDatabaseLike(const std::string& role) {
    const std::string db = NewDatabase();
    int installed = 0;
    for (const auto& d : CreateObjectDatabaseDesigns()) {
      if (d.database == role && InstallDesignDocument(*client, db, d.design)) ++installed;
    }
    EXPECT_EQ(installed, 1) << role;
    return db;
  }

  void Store(const std::string& db, std::vector<TJson> docs) {
    for (auto& doc : docs) client->SaveDocument(db, doc);
  }

  TJson View(const std::string& db, const char* view, Params params, const char* design = kConfigDesign) {
    client->StartQuery();
    for (const auto& [name, value] : params) client->AddQueryParam(name, value);
    return client->GetView(db, design, view);
  }
};

// velmora-central: the object families by name (object loading), the target
// set looked up by name as a JSON string (target-set setup, SVF import),
// a scoring sheet by name (cloning) and the stand-alone ink targets of one
// target set (job creation, target-set move).
TEST_F(ConfigDesignOnServer, CentralObjectsAndInkTargets) {
  const std::string db = NewDatabaseLike("velmora-central");
  Store(db, {{{"_id", "press_P1"}, {"type", "press"}, {"name", "P1"}},
             {{"_id", "press_P 2"}, {"type", "press"}, {"name", "P 2"}},
             {{"_id", "press_noname"}, {"type", "press"}},
             {{"_id", "targetset_ISO Coated v2"}, {"type", "targetset"}, {"name", "ISO Coated v2"}},
             {{"_id", "targetset_Uncoated"}, {"type", "targetset"}, {"name", "Uncoated"}},
             InkTarget("targetset_ISO Coated v2", "cyan"), InkTarget("targetset_ISO Coated v2", "black"),
             InkTarget("targetset_Uncoated", "cyan"),
             {{"_id", "scoring_S1"}, {"type", "scoring-sheet"}, {"name", "S1"}},
             {{"_id", "automatch_A"}, {"type", "automatch"}, {"name", "A"}},
             {{"_id", "config-report"}, {"type", "config"}}});

  const struct {
    const char* view;
    std::map<std::string, std::string> idByKey;
  } families[] = {
      {"presses", {{"P1", "press_P1"}, {"P 2", "press_P 2"}}},
      {"targetsets", {{"ISO Coated v2", "targetset_ISO Coated v2"}, {"Uncoated", "targetset_Uncoated"}}},
      {"scoring", {{"S1", "scoring_S1"}}},
      {"automatch", {{"A", "automatch_A"}}},
  };
  for (const auto& f : families) {
    std::map<std::string, std::string> objects;
    for (const auto& row : View(db, f.view, {{"include_docs", "true"}})) objects[row["key"]] = row["doc"]["_id"];
    EXPECT_EQ(objects, f.idByKey) << f.view;
  }

  EXPECT_EQ(Ids(View(db, "targetsets", {{"key", R"("ISO Coated v2")"}})),
            std::vector<std::string>{"targetset_ISO Coated v2"});
  const TJson scoring = View(db, "scoring", {{"key", R"("S1")"}, {"include_docs", "true"}});
  ASSERT_EQ(scoring.size(), 1u);
  EXPECT_EQ(scoring[0]["doc"]["name"], "S1");
  EXPECT_TRUE(View(db, "scoring", {{"key", R"("S2")"}, {"include_docs", "true"}}).empty());

  const TJson inks = View(db, "inktargets",
                          {{"startkey", R"(["targetset_ISO Coated v2"])"},
                           {"endkey", R"(["targetset_ISO Coated v2",{}])"},
                           {"include_docs", "true"}});
  EXPECT_EQ(Ids(inks, "doc"),
            (std::vector<std::string>{"inktarget_targetset_ISO Coated v2_black", "inktarget_targetset_ISO Coated v2_cyan"}));
  for (const auto& row : inks) {
    EXPECT_EQ(row["doc"]["type"], "inktarget");
    EXPECT_TRUE(row["doc"].contains("_rev"));
    EXPECT_EQ(row["key"], TJson({"targetset_ISO Coated v2", row["doc"]["color_id"]}));
  }
  // the whole view: every ink target with its document
  EXPECT_EQ(View(db, "inktargets", {{"include_docs", "true"}}).size(), 3u);
}

// velmora-targetsets: a target set by name (job template import, cloning),
// its stand-alone ink documents by [1, id] ready to be saved back, and the
// two layouts of "inktargets" (stand-alone documents, inks held by the set).
TEST_F(ConfigDesignOnServer, TargetSetsAndTheirInks) {
  const std::string db = NewDatabaseLike("velmora-targetsets");
  Store(db, {{{"_id", "targetset_Coated"},
              {"type", "targetset"},
              {"name", "Coated"},
              {"inks",
               {{"cyan", {{"_id", "cyan"}, {"type", "inktarget"}, {"color_id", "cyan"}, {"lab", {{"target", {55, -37, -50}}}}}},
                {"paper", {{"_id", "paper"}, {"type", "inktarget"}, {"color_id", "paper"}}}}}},
             {{"_id", "targetset_G7"}, {"type", "targetset"}, {"name", "G7"}},
             InkTarget("targetset_G7", "black"), InkTarget("targetset_G7", "cmy"),
             InkTarget("targetset_Coated", "magenta")});

  EXPECT_EQ(Ids(View(db, "targetsets", {{"key", R"("G7")"}})), std::vector<std::string>{"targetset_G7"});

  const TJson own = View(db, "targetsets_inks", {{"key", R"([1,"targetset_G7"])"}});
  ASSERT_EQ(own.size(), 2u) << own.dump();
  for (const auto& row : own) {
    const TJson stored = client->GetDocument(db, row["value"]["_id"]);
    EXPECT_EQ(row["value"]["_rev"], stored["_rev"]);
    EXPECT_EQ(row["value"]["color_id"], stored["color_id"]);
  }

  const TJson g7 = View(db, "inktargets",
                        {{"startkey", R"(["targetset_G7"])"}, {"endkey", R"(["targetset_G7",{}])"}, {"include_docs", "true"}});
  EXPECT_EQ(Ids(g7, "doc"), (std::vector<std::string>{"inktarget_targetset_G7_black", "inktarget_targetset_G7_cmy"}));

  // Both layouts in one target set: held inks name no document, their row
  // document is the target set; a stand-alone one names itself.
  const TJson coated = View(db, "inktargets",
                            {{"startkey", R"(["targetset_Coated"])"}, {"endkey", R"(["targetset_Coated",{}])"},
                             {"include_docs", "true"}});
  ASSERT_EQ(coated.size(), 3u) << coated.dump();
  EXPECT_EQ(coated[0]["key"], TJson({"targetset_Coated", "cyan"}));
  EXPECT_FALSE(coated[0]["value"].contains("_id"));
  EXPECT_EQ(coated[0]["value"]["lab"]["target"], TJson({55, -37, -50}));
  EXPECT_EQ(coated[0]["doc"]["_id"], "targetset_Coated");
  EXPECT_EQ(coated[1]["value"]["_id"], "inktarget_targetset_Coated_magenta");
  EXPECT_EQ(coated[1]["doc"]["_id"], "inktarget_targetset_Coated_magenta");
  EXPECT_EQ(coated[2]["key"], TJson({"targetset_Coated", "paper"}));

  // Deleting a target set's ink documents by the range's values leaves none.
  for (const auto& row : View(db, "inktargets", {{"startkey", R"(["targetset_G7"])"}, {"endkey", R"(["targetset_G7",{}])"}}))
    EXPECT_TRUE(client->DeleteDocument(db, row["value"]["_id"], row["value"]["_rev"]));
  EXPECT_TRUE(View(db, "inktargets", {{"startkey", R"(["targetset_G7"])"}, {"endkey", R"(["targetset_G7",{}])"}}).empty());
}

class SpotDesignOnServer : public ConfigDesignOnServer {
 protected:
  void SetUp() override {
    ConfigDesignOnServer::SetUp();
    db = NewDatabaseLike("velmora-spots");
    Store(db, {{{"_id", "targetset_Gold"}, {"type", "spot-targetset"}, {"name", "Gold"}},
               InkTarget("targetset_Gold", "Pantone 871",
                         {{"color_type", "Spot"},
                          {"spectrum", {{"start", 400}, {"colorimetric", {0.1, 0.2, 0.35}}}},
                          {"lab", {{"target", {60.5, 5, 30}}}}}),
               InkTarget("targetset_Gold", "Default", {{"color_type", "Spot"}, {"delta_e", {{"tolerance", {2, 4}}}}}),
               InkTarget("targetset_Gold", "Rot & <Gelb>", {{"color_type", "Spot"}, {"lab", {{"target", {50, 60, 40}}}}}),
               InkTarget("targetset_Gold", "Grün Spezial", {{"color_type", "Spot"}}),
               InkTarget("targetset_Other", "pantone 871", {{"color_type", "Spot"}})});
  }
  std::string db;
};

// Job creation looks a scanned spot up by [spot set, key], then by key
// alone; the key is made by SpotInkLookupKey and must meet the view's.
TEST_F(SpotDesignOnServer, ScannedSpotNamesFindTheirInkTargets) {
  const struct {
    const char *scanned, *set, *id;
  } cases[] = {
      {"PANTONE 871", "targetset_Gold", "inktarget_targetset_Gold_Pantone 871"},
      {"pantone871", "targetset_Gold", "inktarget_targetset_Gold_Pantone 871"},
      {"GRÜN SPEZIAL", "targetset_Gold", "inktarget_targetset_Gold_Grün Spezial"},
      {"Pantone 871", "targetset_Other", "inktarget_targetset_Other_pantone 871"},
  };
  for (const auto& c : cases) {
    const TJson key = {c.set, SpotInkLookupKey(c.scanned)};
    EXPECT_EQ(Ids(View(db, "inktargets_reports", {{"key", key.dump()}, {"include_docs", "true"}}), "doc"),
              std::vector<std::string>{c.id})
        << c.scanned;
  }
  EXPECT_TRUE(View(db, "inktargets_reports", {{"key", R"(["targetset_Gold","Pantone 871"])"}}).empty());

  const TJson anySet = View(db, "inktargets_by_name",
                            {{"key", TJson(SpotInkLookupKey("Pantone 871")).dump()}, {"include_docs", "true"}});
  ASSERT_EQ(anySet.size(), 2u) << anySet.dump();
  EXPECT_EQ(anySet[0]["doc"]["targetset_id"], "targetset_Gold");
  EXPECT_EQ(anySet[1]["doc"]["targetset_id"], "targetset_Other");
  EXPECT_TRUE(View(db, "inktargets_by_name", {{"key", R"("GOLD 9")"}}).empty());
}

// The SVF import's tolerance row, the target-set controller's single spot
// and the spot target sets by name.
TEST_F(SpotDesignOnServer, ToleranceRowSingleSpotAndSpotSets) {
  const TJson tolerance = View(db, "inktargets", {{"key", R"(["targetset_Gold","Default"])"}, {"include_docs", "true"}});
  ASSERT_EQ(tolerance.size(), 1u);
  EXPECT_EQ(tolerance[0]["doc"]["delta_e"]["tolerance"], TJson({2, 4}));

  const TJson one = View(db, "inktargets", {{"key", R"(["targetset_Gold","Pantone 871"])"}});
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0]["value"]["color"], "Pantone 871");
  EXPECT_EQ(one[0]["value"]["_id"], "inktarget_targetset_Gold_Pantone 871");

  const TJson sets = View(db, "targetsets", {{"include_docs", "true"}});
  ASSERT_EQ(sets.size(), 1u);
  EXPECT_EQ(sets[0]["key"], "Gold");
  EXPECT_EQ(sets[0]["doc"]["type"], "spot-targetset");
}

// The CxF3 export of a spot target set: every colour with its spectrum and
// CIELAB aim, names escaped.
TEST_F(SpotDesignOnServer, Cxf3ListWritesTheSpotsOfOneSet) {
  const std::string xml = client->GetXml(
      db + R"(/_design/config/_list/cxf3/inktargets?include_docs=true&startkey=["targetset_Gold"]&endkey=["targetset_Gold",{}])");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
  const pugi::xml_node root = doc.child("cc:CxF");
  ASSERT_TRUE(root) << xml;
  EXPECT_STREQ(root.attribute("xmlns:cc").value(), "http://colorexchangeformat.com/CxF3-core");

  std::map<std::string, pugi::xml_node> objects;
  for (const auto& object : root.select_nodes("cc:Resources/cc:ObjectCollection/cc:Object"))
    objects[object.node().attribute("Name").value()] = object.node();
  ASSERT_EQ(objects.size(), 4u) << xml;  // not the spot of the other set
  ASSERT_TRUE(objects.count("Rot & <Gelb>")) << xml;

  const pugi::xml_node pantone = objects["Pantone 871"].child("cc:ColorValues");
  const pugi::xml_node spectrum = pantone.child("cc:ReflectanceSpectrum");
  EXPECT_STREQ(spectrum.attribute("StartWL").value(), "400");
  EXPECT_STREQ(spectrum.attribute("ColorSpecification").value(), "CS_Spectrum");
  EXPECT_STREQ(spectrum.text().get(), "0.1 0.2 0.35");
  const pugi::xml_node lab = pantone.child("cc:ColorCIELab");
  EXPECT_DOUBLE_EQ(lab.child("cc:L").text().as_double(), 60.5);
  EXPECT_DOUBLE_EQ(lab.child("cc:A").text().as_double(), 5);
  EXPECT_DOUBLE_EQ(lab.child("cc:B").text().as_double(), 30);
  EXPECT_FALSE(objects["Default"].child("cc:ColorValues").child("cc:ReflectanceSpectrum"));

  // both colour specifications the values refer to are there
  EXPECT_TRUE(root.select_node("//cc:ColorSpecification[@Id='CS_Lab']"));
  EXPECT_TRUE(root.select_node("//cc:ColorSpecification[@Id='CS_Spectrum']"));
}

// The scheduled CTP export: logged exports of a press and target set inside
// a window, and the newest one at or before the window start.
TEST_F(ConfigDesignOnServer, CtpLogByPressTargetSetAndTime) {
  const std::string db = NewDatabaseLike("velmora-ctp-export");
  const auto log = [](const char* id, const char* press, const char* targetset, const char* time) {
    return TJson{{"_id", id}, {"type", "log"}, {"press", press}, {"targetset", targetset}, {"timestamp", time}};
  };
  Store(db, {log("l1", "P1", "Coated", "2024-03-01T10:00:00"), log("l2", "P1", "Coated", "2024-03-10T08:30:00"),
             log("l3", "P1", "Uncoated", "2024-03-11T08:30:00"), log("l4", "P2", "Coated", "2024-03-12T08:30:00"),
             {{"_id", "settings"}, {"type", "ctp-config"}}});

  const TJson window = View(db, "log", {{"startkey", R"(["P1","Coated","2024-03-05T00:00:00"])"},
                                        {"endkey", R"(["P1","Coated",{}])"}},
                            kCtpDesign);
  EXPECT_EQ(Ids(window), std::vector<std::string>{"l2"});
  ASSERT_FALSE(window.empty());
  EXPECT_EQ(window[0]["key"], TJson({"P1", "Coated", "2024-03-10T08:30:00"}));

  EXPECT_TRUE(View(db, "log", {{"startkey", R"(["P1","Coated","2024-03-10T08:30:01"])"},
                               {"endkey", R"(["P1","Coated",{}])"}},
                   kCtpDesign)
                  .empty());

  const TJson before = View(db, "log", {{"startkey", R"(["P1","Coated","2024-03-05T00:00:00"])"},
                                        {"endkey", R"(["P1","Coated"])"}, {"descending", "true"}, {"limit", "1"}},
                            kCtpDesign);
  EXPECT_EQ(Ids(before), std::vector<std::string>{"l1"});
}

// The intake's hot-folder state in "current-report": one entry per source
// folder; a score of -1 leaves the stored one.
TEST_F(ConfigDesignOnServer, ReportSourcesKeepsTheLatestImportPerFolder) {
  const std::string db = NewDatabaseLike("velmora-central");
  const auto post = [&](const char* folder, const char* job, double jobScore, double sheetScore, int number) {
    return client->UpdateDocument(db, kConfigDesign, "report_sources", "current-report",
                                  TJson{{"job_name", job}, {"source_folder", folder}, {"job_score", jobScore},
                                        {"sheet_score", sheetScore}, {"color", "success"}, {"number", number}});
  };
  const std::string first = post("/scans/press1", "Job A", 91.5, 88, 1);  // document created
  EXPECT_FALSE(first.empty());
  const std::string second = post("/scans/press1", "Job A", -1, 95, 2);
  const std::string third = post("/scans/press 2", "Job B", 70, 70, 1);

  const TJson stored = client->GetDocument(db, "current-report");
  EXPECT_EQ(stored["_rev"], third);
  EXPECT_NE(second, first);
  EXPECT_EQ(test::Unordered(stored["sources_status"]), test::Unordered(R"({
    "/scans/press1": {"job_name": "Job A", "source_folder": "/scans/press1", "color": "success", "number": 2,
                      "job_score": 91.5, "sheet_score": 95},
    "/scans/press 2": {"job_name": "Job B", "source_folder": "/scans/press 2", "color": "success", "number": 1,
                       "job_score": 70, "sheet_score": 70}})"));

  // a payload without source folder changes nothing
  EXPECT_THROW(client->UpdateDocument(db, kConfigDesign, "report_sources", "current-report", TJson{{"job_name", "x"}}),
               ECouchError_BadRequest);
  EXPECT_EQ(client->GetDocument(db, "current-report")["_rev"], third);
}

// Saving an auto-match setting: the whole document is posted, the answer
// header carries the revision that is stored, a stale or empty "_rev" in
// the body does not conflict, members not posted stay.
TEST_F(ConfigDesignOnServer, UpdateAnyDocAnswersTheNewRevision) {
  const std::string db = NewDatabaseLike("velmora-central");
  TJson automatch = {{"_id", "automatch_A"}, {"_rev", ""}, {"type", "automatch"}, {"name", "A"},
                     {"press", "press_P1"}, {"raster", {{"Half", 40}}}};
  const std::string created = client->UpdateDocument(db, kConfigDesign, "update-any-doc", "automatch_A", automatch);
  ASSERT_FALSE(created.empty());
  EXPECT_EQ(client->GetDocument(db, "automatch_A")["_rev"], created);

  TJson changed = {{"_id", "automatch_A"}, {"_rev", "1-stale"}, {"name", "A"}, {"press", "press_P2"}};
  const std::string updated = client->UpdateDocument(db, kConfigDesign, "update-any-doc", "automatch_A", changed);
  const TJson stored = client->GetDocument(db, "automatch_A");
  EXPECT_EQ(stored["_rev"], updated);
  EXPECT_NE(updated, created);
  EXPECT_EQ(stored["press"], "press_P2");
  EXPECT_EQ(stored["raster"], TJson({{"Half", 40}}));
  EXPECT_EQ(stored["type"], "automatch");

  // the saved setting is listed by name
  const TJson rows = View(db, "automatch", {{"include_docs", "true"}});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["doc"]["press"], "press_P2");

  EXPECT_THROW(client->UpdateDocument(db, kConfigDesign, "update-any-doc", "automatch_A", TJson::array({1})),
               ECouchError_BadRequest);
  EXPECT_EQ(client->GetDocument(db, "automatch_A")["_rev"], updated);
}

// Start-up installs every design document under the real database names,
// creating the databases; a foreign design document without version is
// replaced, a current one is left alone.
TEST_F(ConfigDesignOnServer, StartUpInstallsEveryDesignOnce) {
  if (!client->IsDatabaseAvailable("velmora-central")) client->CreateDatabase("velmora-central");
  TJson foreign = {{"_id", "_design/config"}, {"views", {{"old", {{"map", "function (doc) { emit(null, null); }"}}}}}};
  client->SaveDocument("velmora-central", foreign);

  const auto designs = CreateObjectDatabaseDesigns();
  // Every manifest design and the jobs index design.
  EXPECT_EQ(InstallObjectDatabaseDesigns(*client), static_cast<int>(designs.size()) + 1);
  EXPECT_EQ(client->GetDesignDocument("velmora-jobs-report", "jobs")["version"],
            TDesignDoc::CreateJobsIndexDesign().version);
  for (const auto& d : designs) {
    ASSERT_TRUE(client->IsDatabaseAvailable(d.database)) << d.database;
    const TJson stored = client->GetDesignDocument(d.database, d.design._id.substr(8));
    EXPECT_EQ(stored["version"], d.design.version) << d.database;
    EXPECT_EQ(test::Unordered(stored["views"]), test::Unordered(ToJson(d.design)["views"])) << d.database;
  }
  const std::string rev = client->GetDesignDocument("velmora-central", "config")["_rev"];
  EXPECT_EQ(InstallObjectDatabaseDesigns(*client), 0);
  EXPECT_EQ(client->GetDesignDocument("velmora-central", "config")["_rev"], rev);

  // the installed views answer at once
  TJson press = {{"_id", "press_P1"}, {"type", "press"}, {"name", "P1"}};
  client->SaveDocument("velmora-central", press);
  client->StartQuery();
  client->AddQueryParam("include_docs", "true");
  const TJson presses = client->GetView("velmora-central", kConfigDesign, "presses");
  ASSERT_EQ(presses.size(), 1u);
  EXPECT_EQ(presses[0]["doc"]["_id"], "press_P1");
}

}  // namespace
}  // namespace vel
