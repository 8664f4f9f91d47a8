// The data upgrade task against the development server: which steps run for a
// step list and in which order, and the move of target sets with their ink
// targets from the central database into the target-set database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "couch/CouchErrors.h"
#include "documents/ConfigDesign.h"
#include "documents/DesignInstall.h"
#include "tasks/ParallelUpgradeFromV3.h"
#include "tasks/TargetsetStore.h"
#include "tests/tasks/TaskRun.h"

namespace vel {
namespace {

using namespace std::chrono_literals;
using namespace test;

// The first test checks on its own how a text is split into step names; the others run the real
// task against a server. SetUp rebuilds both databases, a test then fills the central one with old
// target sets and runs the task, and Statuses boils the reported messages down to short strings
// that can be compared as a list. The outcome is read back from the server, with Documents for
// whole databases and Moved for the mark in the configuration document. Tables of cases inside one
// test share the databases, since SetUp runs once per test and not per case.
const char* const kCentral = "velmora-central";
const char* const kTargetsets = "velmora-targetsets";
const char* const kConfigId = "config-report";

// Blanks and commas both separate, and blanks around a comma add nothing: "min-max-L , targetsets"
// gives two names. Two commas in a row do give an empty name, and so does a comma at the end, so
// "a,,b," has four names. Inside quotes the separators are plain text and a doubled quote stands
// for one quote. An empty text gives an empty list, not one empty name.
TEST(UpgradeStepListTest, NamesAreReadAsDelimitedText) {
  const struct {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"rgb-codes,scoring-ids", {"rgb-codes", "scoring-ids"}},
      {"  shards  min-max-L , targetsets ", {"shards", "min-max-L", "targetsets"}},
      {R"("rgb-codes, scoring-ids",shards)", {"rgb-codes, scoring-ids", "shards"}},
      {R"("say ""hi""" x)", {"say \"hi\"", "x"}},
      {"a,,b,", {"a", "", "b", ""}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(TParallelUpgradeFromV3::SplitTaskNames(c.text), c.names) << c.text;
}

class UpgradeTest : public TaskServerFixture {
 protected:
  void SetUp() override {
    TaskServerFixture::SetUp();
    // A setting of the class, not of one task object, so it holds for the tasks created later and
    // has to be put back in TearDown.
    TTaskSettings::SetBodyPauses(false);
    for (const char* db : {kCentral, kTargetsets})
      if (client->IsDatabaseAvailable(db)) client->DeleteDatabase(db);
    InstallObjectDatabaseDesigns(*client);
    // Both marks start as false, so a true value seen later can only come from the run under test.
    Put(kCentral, {{"_id", kConfigId}, {"upgraded_targetsets_moved", false}, {"upgraded_rgb_codes", false}});
  }
  // These settings belong to the whole process and would otherwise carry over into tests that run
  // after this fixture.
  void TearDown() override {
    TTaskSettings::SetBodyPauses(true);
    TTaskSettings::SetStartDelay(300ms);
    TTaskSettings::SetEndPauses(true);
  }

  // The statuses the task reported, a step's start with the step's name.
  static std::vector<std::string> Statuses(const std::vector<TJson>& messages) {
    // A message {"status": "starting", "starting": "rgb-codes"} becomes "starting rgb-codes". The
    // error prefix is added before the comparison with "starting", so an error text is not taken
    // for a step's start. The messages are const, so "status" and "error" must be present in them:
    // reading an absent key of a const JSON object is undefined.
    std::vector<std::string> statuses;
    for (const auto& msg : messages) {
      std::string status = msg["status"];
      if (msg["error"] == true) status = "error: " + status;
      if (status == "starting") status += " " + msg["starting"].get<std::string>();
      statuses.push_back(status);
    }
    return statuses;
  }

  // The document id is fixed here; a test that needs another one has to call RunTask itself.
  std::vector<TJson> Upgrade(const std::string& tasks) {
    return RunTask(std::make_shared<TParallelUpgradeFromV3>(), {{"DocId", kConfigId}, {"Tasks", tasks}});
  }

  // Target sets in the central database as an older installation kept them:
  // one with its ink targets inside, one with separate ink-target documents,
  // and an ink target whose target set is gone.
  void PutOldTargetsets() {
    // The embedded form: the ink is keyed by its colour inside the set and has no document of its
    // own. It should arrive in the new database unchanged.
    Put(kCentral, {{"_id", "ts_embedded"},
                   {"type", "targetset"},
                   {"name", "Newsprint"},
                   {"inks", {{"cyan", {{"color_id", "cyan"}, {"lab", {{"target", {57, -23, -27}}}}}}}}});
    // "inks" is present but null, so the set's inks have to be gathered from the separate
    // documents below.
    Put(kCentral, {{"_id", "ts_separate"}, {"type", "targetset"}, {"name", "ISO Coated"}, {"inks", nullptr}});
    // The ids join set and colour, as in "inktarget_ts_separate_black". After the move, the ink's
    // "_id" is expected to be just "black".
    for (const char* colour : {"black", "paper"})
      Put(kCentral, {{"_id", std::string("inktarget_ts_separate_") + colour},
                     {"type", "inktarget"},
                     {"targetset_id", "ts_separate"},
                     {"color_id", colour},
                     {"density", {{"target", 1.8}}}});
    // No document "ts_gone" exists, so this ink target has nowhere to go. It must neither stop the
    // move nor produce a target set, and it stays in the central database.
    Put(kCentral, {{"_id", "inktarget_ts_gone_cyan"},
                   {"type", "inktarget"},
                   {"targetset_id", "ts_gone"},
                   {"color_id", "cyan"}});
  }

  // The documents of a database without design documents, by id.
  nlohmann::json Documents(const std::string& db) {
    client->StartQuery();
    // Without this parameter CouchDB lists ids and revisions only, and there would be no "doc" to
    // compare.
    client->AddQueryParam("include_docs", "true");
    nlohmann::json docs = nlohmann::json::object();
    for (const auto& row : client->GetAllDocs(db)) {
      const std::string id = row["id"];
      // rfind with position 0 is a test for the beginning of the id. Design documents are left out
      // because they come from the installation, not from the data a test compares. Unordered
      // makes the comparison independent of the order of keys.
      if (id.rfind("_design/", 0) != 0) docs[id] = Unordered(row["doc"]);
    }
    return docs;
  }

  // Reads the document from the server on each call, so it can be used before and after a run.
  bool Moved() { return client->GetDocument(kCentral, kConfigId)["upgraded_targetsets_moved"] == true; }
};

// The list selects steps but does not order them: "targetsets,rgb-codes" still starts rgb-codes
// first, and test-wait, listed first, runs last. Names match in any case, so SHARDS runs shards. A
// name that fits no step is passed over without an error, leaving only "done"; the quoted
// "rgb-codes, scoring-ids" is such a name, because the quotes make it one.
TEST_F(UpgradeTest, StepsRunInTheirOwnOrderWhenListed) {
  const struct {
    const char* tasks;
    std::vector<std::string> statuses;
  } cases[] = {
      {"rgb-codes,scoring-ids",
       {"starting rgb-codes", "step-finished", "starting scoring-ids", "step-finished", "done"}},
      {"targetsets,rgb-codes", {"starting rgb-codes", "step-finished", "starting targetsets", "step-finished", "done"}},
      {R"(TEST-WAIT "min-max-L"  SHARDS)",
       {"starting shards", "step-finished", "starting min-max-L", "step-finished", "starting test-wait",
        "step-finished", "done"}},
      {R"("rgb-codes, scoring-ids")", {"done"}},
      {"colour-profiles", {"done"}},
  };
  // The cases run on the same databases one after the other, so rgb-codes and targetsets must also
  // start cleanly on what an earlier case left.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tasks);
    EXPECT_EQ(Statuses(Upgrade(c.tasks)), c.statuses);
  }
}

TEST_F(UpgradeTest, TargetsetsMoveWithTheirInkTargetsOnceAndTheConfigurationIsMarked) {
  PutOldTargetsets();
  client->DeleteDatabase(kTargetsets);  // an installation that never had one
  // Taken before the first run and compared after the second, so that a change made by either run
  // would show.
  const nlohmann::json central = Documents(kCentral);

  const std::vector<std::string> done = {"starting targetsets", "step-finished", "done"};
  EXPECT_EQ(Statuses(Upgrade("targetsets")), done);

  // The server assigns the revision, so it cannot be written into the expected text. Its presence
  // is checked first and then it is removed from the document itself, as doc refers into moved.
  nlohmann::json moved = Documents(kTargetsets);
  for (auto& [id, doc] : moved.items()) {
    EXPECT_TRUE(doc.contains("_rev"));
    doc.erase("_rev");
  }
  // The separate inks are now inside their set, keyed by colour, with a short "_id" and without a
  // "_rev". The ink target of "ts_gone" appears nowhere.
  const auto expected = Unordered(R"({
    "ts_embedded": {"_id": "ts_embedded", "type": "targetset", "name": "Newsprint",
                    "inks": {"cyan": {"color_id": "cyan", "lab": {"target": [57, -23, -27]}}}},
    "ts_separate": {"_id": "ts_separate", "type": "targetset", "name": "ISO Coated", "inks": {
      "black": {"_id": "black", "type": "inktarget", "targetset_id": "ts_separate", "color_id": "black",
                "density": {"target": 1.8}},
      "paper": {"_id": "paper", "type": "inktarget", "targetset_id": "ts_separate", "color_id": "paper",
                "density": {"target": 1.8}}}}
  })");
  EXPECT_EQ(moved, expected);
  EXPECT_TRUE(Moved());

  // A second run finds everything in place and changes nothing, the central
  // database's documents included.
  const nlohmann::json before = Documents(kTargetsets);
  EXPECT_EQ(Statuses(Upgrade("targetsets")), done);
  // Here the revisions are still in the documents. Saving a document again, even with the same
  // content, would give it a new revision and fail this comparison.
  EXPECT_EQ(Documents(kTargetsets), before);
  nlohmann::json centralAfter = Documents(kCentral);
  // The configuration document is left out on both sides because the run is meant to change its
  // mark.
  centralAfter.erase(kConfigId);
  nlohmann::json centralBefore = central;
  centralBefore.erase(kConfigId);
  EXPECT_EQ(centralAfter, centralBefore);
}

TEST_F(UpgradeTest, ARefusedSaveEndsTheStepListWithTheWrappedError) {
  PutOldTargetsets();
  // CouchDB calls this function for document writes in the database that holds it and refuses the
  // write when it throws. Design documents are let through. The guard sits in the target-set
  // database only, so the mark in the central one could still be written, and its staying false is
  // the task's own doing.
  TJson guard{{"_id", "_design/guard"},
              {"validate_doc_update",
               "function (newDoc) { if (newDoc._id.indexOf('_design/') !== 0) throw({forbidden: 'read only'}); }"}};
  client->SaveDocument(kTargetsets, guard);

  // Although listed first, test-wait comes after targetsets in the task's order, so it must not
  // start once the move has failed.
  const auto messages = Upgrade("test-wait,targetsets,rgb-codes");
  const auto statuses = Statuses(messages);
  // Three statuses and the error. It is an ASSERT because statuses[3] is read below.
  ASSERT_EQ(statuses.size(), 4u) << testing::PrintToString(statuses);
  EXPECT_EQ(std::vector<std::string>(statuses.begin(), statuses.begin() + 3),
            (std::vector<std::string>{"starting rgb-codes", "step-finished", "starting targetsets"}));
  // Only the beginning is compared, to the letter, so text that follows the server's reason does
  // not matter.
  EXPECT_EQ(statuses[3].rfind("error: Error upgrading targetsets: Error saving new targesets: read only", 0), 0u)
      << statuses[3];
  EXPECT_FALSE(Moved());
  // Documents skips design documents, so the guard itself does not count here.
  EXPECT_EQ(Documents(kTargetsets), nlohmann::json::object());
}

// The stages fail with different texts: an empty id is reported as not named, while a named but
// absent document gives the path that was looked up.
TEST_F(UpgradeTest, TheMoveFailsWithTheMessageOfItsStage) {
  const struct {
    const char* name;
    const char* docId;
    bool centralDesign;
    const char* message;
  } cases[] = {
      {"configuration document missing", "config-none", true,
       "Error upgrading targetsets: Resource not found: velmora-central/config-none"},
      {"configuration document not named", "", true,
       "Error upgrading targetsets: No configuration document was named"},
      // last: the views stay gone
      {"no central views", kConfigId, false, "Error upgrading targetsets: Error reading config inktargets: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PutOldTargetsets();
    // Removes the central design document and with it the views the move reads ink targets from.
    // Nothing in this loop installs it again.
    if (!c.centralDesign) client->DeleteDocument(kCentral, "_design/config", "");
    const auto statuses = Statuses(
        RunTask(std::make_shared<TParallelUpgradeFromV3>(), {{"DocId", c.docId}, {"Tasks", "targetsets"}}));
    // The start of the step and its error, with no "done" after them.
    ASSERT_EQ(statuses.size(), 2u) << testing::PrintToString(statuses);
    EXPECT_EQ(statuses[1].rfind(std::string("error: ") + c.message, 0), 0u) << statuses[1];
    // This looks at the usual configuration document even when the case named another, so marking
    // the wrong one would show too.
    EXPECT_FALSE(Moved());
  }
}

}  // namespace
}  // namespace vel
