// The object loading task against the development server: which kinds
// "LoadOnly" loads, presses completed with the record's defaults, rows
// without a key, target sets from the target-set database (the central one
// where an older installation kept them) and the error of a failing kind.
#include <gtest/gtest.h>

#include <memory>

#include "documents/ConfigDesign.h"
#include "documents/DesignInstall.h"
#include "tasks/ParallelInitObjects.h"
#include "tests/tasks/TaskRun.h"

namespace vel {
namespace {

using namespace test;

class ObjectLoadingTest : public TaskServerFixture {
 protected:
  void SetUp() override {
    TaskServerFixture::SetUp();
    // No target set of an earlier test in the target-set database.
    if (client->IsDatabaseAvailable("velmora-targetsets")) client->DeleteDatabase("velmora-targetsets");
    InstallObjectDatabaseDesigns(*client);
    Put("velmora-central", {{"_id", "targetset_central"}, {"type", "targetset"}, {"name", "Central set"}});
    Put("velmora-spots", {{"_id", "spots_hks"}, {"type", "spot-targetset"}, {"name", "HKS"}});

    // The objects database: its "config" views list every object, also
    // those without a name (no key) or with an empty one.
    objects = NewDatabase();
    TDesignDoc config;
    config._id = "_design/config";
    config.version = 1;
    for (const char* kind : {"press", "scoring-sheet", "automatch"}) {
      const std::string view = std::string(kind) == "press"           ? "presses"
                               : std::string(kind) == "scoring-sheet" ? "scoring"
                                                                      : "automatch";
      config.AddView(view, std::string("function (doc) { if (doc.type === '") + kind +
                               "') { emit(doc.name, null); } }");
    }
    InstallDesignDocument(*client, objects, config);
    Put(objects, {{"_id", "press_full"},
                  {"type", "press"},
                  {"name", "XL 4"},
                  {"number_of_units", 4},
                  {"machine_type", "web"},
                  {"custom_member", "kept"}});
    Put(objects, {{"_id", "press_bare"}, {"type", "press"}, {"name", "Bare"}});
    Put(objects, {{"_id", "press_nameless"}, {"type", "press"}});
    Put(objects, {{"_id", "press_empty_name"}, {"type", "press"}, {"name", ""}});
    Put(objects, {{"_id", "scoring_std"}, {"type", "scoring-sheet"}, {"name", "Standard"}});
    Put(objects, {{"_id", "am_sheetfed"}, {"type", "automatch"}, {"name", "Sheetfed"}});
  }

  std::vector<TJson> Load(const TTaskParams& params) {
    return RunTask(std::make_shared<TParallelInitObjects>(), params);
  }

  static std::vector<std::string> Keys(const TJson& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
  }

  std::string objects;
};

TEST_F(ObjectLoadingTest, LoadOnlyChoosesTheKinds) {
  using Names = std::vector<std::string>;
  const struct {
    const char* only;
    Names keys;
  } cases[] = {
      {"", {"presses", "targetsets", "spot_targetsets", "scoring", "automatch"}},
      {"scoring", {"presses", "targetsets", "scoring"}},
      {"spot_targetsets", {"presses", "targetsets", "spot_targetsets"}},
      {"automatch", {"presses", "targetsets", "automatch"}},
      {"presses", {"presses", "targetsets"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.only);
    const auto messages = Load({{"DatabaseName", objects}, {"LoadOnly", c.only}});
    ASSERT_EQ(messages.size(), 1u);
    TJson done = messages[0];
    ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 300);
    done.erase("status");
    done.erase("error");
    EXPECT_EQ(Keys(done), c.keys);
    // Rows without a key (or an empty one) are not objects.
    EXPECT_EQ(Keys(done["presses"]), (Names{"Bare", "XL 4"}));
    EXPECT_EQ(done["targetsets"]["Central set"]["_id"], "targetset_central");
    if (done.contains("spot_targetsets")) {
      EXPECT_EQ(done["spot_targetsets"]["HKS"]["_id"], "spots_hks");
    }
    if (done.contains("scoring")) {
      EXPECT_EQ(done["scoring"]["Standard"]["_id"], "scoring_std");
    }
    if (done.contains("automatch")) {
      EXPECT_EQ(done["automatch"]["Sheetfed"]["_id"], "am_sheetfed");
    }
  }
  // Without "LoadOnly" everything is loaded.
  const TJson all = LastMessage(Load({{"DatabaseName", objects}}));
  EXPECT_TRUE(all.contains("spot_targetsets") && all.contains("scoring") && all.contains("automatch"));
}

// A press comes back through the press record: a press without fields has
// the record's defaults, stored values and undeclared members stay.
TEST_F(ObjectLoadingTest, PressesGetTheRecordsDefaults) {
  const TJson done = LastMessage(Load({{"DatabaseName", objects}, {"LoadOnly", "presses"}}));
  ASSERT_EQ(done["status"], "done") << done.dump().substr(0, 300);
  const TJson& bare = done["presses"]["Bare"];
  EXPECT_EQ(bare["_id"], "press_bare");
  EXPECT_EQ(bare["machine_type"], "sheet-fed");
  EXPECT_EQ(bare["console_inkkey_direction_front"], "lowest_key_to_highest");
  EXPECT_EQ(bare["colorbar_first_key"], 1);
  EXPECT_DOUBLE_EQ(bare["xray_scale"].get<double>(), 0.05);
  EXPECT_EQ(bare["number_of_units"], 0);
  const TJson& full = done["presses"]["XL 4"];
  EXPECT_EQ(full["machine_type"], "web");
  EXPECT_EQ(full["number_of_units"], 4);
  EXPECT_EQ(full["custom_member"], "kept");
}

// Target sets written by this program live in the target-set database;
// while it has none, those of the central database are listed.
TEST_F(ObjectLoadingTest, TargetSetsFromTheTargetSetDatabaseFirst) {
  TJson done = LastMessage(Load({{"DatabaseName", objects}, {"LoadOnly", "presses"}}));
  EXPECT_EQ(done["targetsets"]["Central set"]["_id"], "targetset_central");

  Put("velmora-targetsets", {{"_id", "targetset_new"}, {"type", "targetset"}, {"name", "New set"}});
  done = LastMessage(Load({{"DatabaseName", objects}, {"LoadOnly", "presses"}}));
  EXPECT_EQ(Keys(done["targetsets"]), std::vector<std::string>{"New set"});
  EXPECT_EQ(done["targetsets"]["New set"]["_id"], "targetset_new");
}

// The first kind that fails ends the task with its own text (no reason);
// the kinds loaded before it stay in the status.
TEST_F(ObjectLoadingTest, FailingKindEndsTheTask) {
  const std::string noScoring = NewDatabase();
  TDesignDoc config;
  config._id = "_design/config";
  config.version = 1;
  config.AddView("presses", "function (doc) { if (doc.type === 'press') { emit(doc.name, null); } }");
  InstallDesignDocument(*client, noScoring, config);
  Put(noScoring, {{"_id", "press_bare"}, {"type", "press"}, {"name", "Bare"}});

  const struct {
    const char* name;
    TTaskParams params;
    const char* status;
    std::vector<std::string> kept;
  } cases[] = {
      {"no objects database", {{"DatabaseName", "no-such-objects"}}, "Error loading presses", {}},
      {"no scoring view", {{"DatabaseName", noScoring}}, "Error loading scoring",
       {"presses", "targetsets", "spot_targetsets"}},
      {"no database name", {{"LoadOnly", "scoring"}}, "parameters-invalid", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto messages = Load(c.params);
    ASSERT_EQ(messages.size(), 1u);
    TJson failed = messages[0];
    EXPECT_EQ(failed["error"], true);
    EXPECT_EQ(failed["status"], c.status);
    failed.erase("status");
    failed.erase("error");
    EXPECT_EQ(Keys(failed), c.kept);
  }
}

}  // namespace
}  // namespace vel
