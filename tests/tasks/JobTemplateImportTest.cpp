// The CxF job template import: aims and tolerances of a job template written
// over the ink targets of a target set that exists.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "colour/G7Curve.h"
#include "tasks/ParallelImportJobTemplate.h"
#include "tests/tasks/TargetsetWorld.h"

namespace vel {
namespace {

using namespace test;

// The id contains a space, so each import in these tests also runs through document ids that have
// one.
constexpr const char* kSetId = "targetset_Press A";

// Read in binary mode so that the bytes reach the import unchanged, and from the source directory
// so that the working directory does not matter.
std::string TemplateText() {
  std::ifstream in(std::string(VEL_SOURCE_DIR) + "/tests/tasks/templates/job-template.cxf", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces the first occurrence only. A text that is not found fails the test, because the case
// would otherwise run with an unaltered template and prove nothing.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

std::string InkId(const std::string& colorId) { return std::string("inktarget_") + kSetId + "_" + colorId; }

class JobTemplateImportTest : public TargetsetWorld {
 protected:
  void SetUp() override {
    TargetsetWorld::SetUp();
    Put(kTargetsetsDB, TargetsetFixture(kSetId, "Press A"));
    // The aims differ from those in the template, so that a write can be seen. There is no yellow,
    // which the template has, and "my" is the ink target that the template's "Red" would change.
    for (const auto& [colorId, lab] : std::vector<std::pair<std::string, std::vector<double>>>{
             {"paper", {93, 0, -3}},
             {"cyan", {56, -36, -51}},
             {"magenta", {48, 74, -3}},
             {"black", {18, 0, 1}},
             {"my", {47, 68, 48}},
             {"cmy", {0, 0, 0}},
             {"cmy4", {60, 0, 0}}}) {
      TJson ink = InktargetFixture(InkId(colorId), kSetId, colorId, lab);
      // Each tolerance is a pair of a first value and an upper one. The pairs are set here because
      // the expected results depend on them: 3/5 for delta_e, 2/3 for wdl and 1/5 for wdch.
      ink["delta_e"] = {{"target", 0}, {"tolerance", {3.0, 5.0}}};
      ink["wdl"] = {{"target", 0}, {"tolerance", {2.0, 3.0}}};
      ink["wdch"] = {{"target", 0}, {"tolerance", {1.0, 5.0}}};
      Put(kTargetsetsDB, ink);
    }
    // Another target set's cyan.
    Put(kTargetsetsDB, TargetsetFixture("targetset_Other", "Other"));
    Put(kTargetsetsDB, InktargetFixture("inktarget_targetset_Other_cyan", "targetset_Other", "cyan", {1, 2, 3}));
  }

  // The target set is chosen by its name, "Press A", and not by its document id.
  std::vector<TJson> Import(const std::string& text, const std::string& targetset = "Press A") {
    return RunTask(std::make_shared<TParallelImportCXFJobTemplate>(),
                   {{"FileName", temp.Write("template.cxf", text)}, {"OverTargetset", targetset}});
  }

  // Reads the database anew on each call, so a test sees the state after the latest import. A
  // missing ink target throws and fails the test.
  TJson Ink(const std::string& colorId) { return Documents(kTargetsetsDB).at(InkId(colorId)); }
};

TEST_F(JobTemplateImportTest, AimsAndTolerancesAreWrittenOverTheTargetsetsInkTargets) {
  const auto before = Documents(kTargetsetsDB);

  const TJson done = LastMessage(Import(TemplateText()));

  ASSERT_EQ(done["status"], "done") << done.dump();
  // Magenta's L is no number: its aim stays.
  EXPECT_EQ(done["skipped"], TJson({"Magenta"}));
  const auto after = Documents(kTargetsetsDB);
  // Nothing created (the template's yellow has no ink target), the other
  // target set untouched, "Red" missing from the template leaves "my".
  EXPECT_EQ(after.size(), before.size());
  EXPECT_EQ(after.at("inktarget_targetset_Other_cyan"), before.at("inktarget_targetset_Other_cyan"));
  // (Every ink target of the set is written back, changed or not.)
  const auto withoutRev = [](TJson doc) {
    // The document is passed by value, so erasing the revision does not touch the snapshots. The
    // revision must go, since a save changes it even when the content is the same.
    doc.erase("_rev");
    return doc;
  };
  EXPECT_EQ(withoutRev(after.at(InkId("my"))), withoutRev(before.at(InkId("my"))));
  EXPECT_EQ(after.at(InkId("magenta"))["lab"], before.at(InkId("magenta"))["lab"]);

  const TJson& paper = after.at(InkId("paper"));
  EXPECT_EQ(paper["lab"]["target"], TJson({95.0, 0.5, -2.0}));
  // The template value replaces the first tolerance, 3 by 2, and the upper 5 stays because it is
  // not below it.
  EXPECT_EQ(paper["delta_e"]["tolerance"], TJson({2.0, 5.0}));
  // Computed from the new L of 95; the old aim of 93 must not linger in the derived density.
  EXPECT_EQ(paper["ndpc_100"], LStarToVisualDensity(95));
  EXPECT_EQ(paper["density"]["target"], 1.2);  // the rest as it was

  const TJson& cyan = after.at(InkId("cyan"));
  EXPECT_EQ(cyan["lab"]["target"], TJson({55.12, -37.0, -50.0}));
  EXPECT_EQ(cyan["delta_e"]["tolerance"], TJson({2.5, 5.0}));

  const TJson& black = after.at(InkId("black"));
  EXPECT_EQ(black["lab"]["target"], TJson({16.0, 0.0, 0.0}));
  EXPECT_EQ(black["wdl"]["tolerance"], TJson({4.0, 4.0}));  // 3 raised to 4
  EXPECT_EQ(black["wdl_max"]["tolerance"], TJson({4.0, 4.0}));
  // The tone's Lab aim is stored under lab_g7, and the density derived from its L goes to
  // ndpc_tones under the same key.
  EXPECT_EQ(black["lab_g7"]["HC"], TJson({{"L", 50.0}, {"a", 0.2}, {"b", -0.4}}));
  EXPECT_EQ(black["ndpc_tones"]["HC"], 0.73);  // visual density of L 50
  EXPECT_EQ(black["ndpc_100"], LStarToVisualDensity(16));

  const TJson& cmy4 = after.at(InkId("cmy4"));
  EXPECT_EQ(cmy4["lab"]["target"], TJson({61.0, 1.0, -1.0}));
  EXPECT_EQ(cmy4["wdl"]["tolerance"], TJson({3.0, 3.0}));
  // From 1/5 to 3/5: the upper value already lies above 3. In wdl the pair 2/3 becomes 3/3, as the
  // upper value equals the new one.
  EXPECT_EQ(cmy4["wdch"]["tolerance"], TJson({3.0, 5.0}));
  EXPECT_EQ(cmy4["wdl_max"]["tolerance"], TJson({3.0, 3.0}));
  EXPECT_EQ(cmy4["wdch_max"]["tolerance"], TJson({3.0, 5.0}));
  EXPECT_EQ(cmy4["ndpc_100"], LStarToVisualDensity(61));
  const TJson& cmy = after.at(InkId("cmy"));
  // One set of tolerances from the template serves both ink targets, so cmy has to end up with the
  // same four pairs as cmy4.
  for (const char* field : {"wdl", "wdl_max", "wdch", "wdch_max"}) {
    EXPECT_EQ(cmy[field]["tolerance"], cmy4[field]["tolerance"]) << field;
  }
}

TEST_F(JobTemplateImportTest, ColourToleranceRaisesTheUpperToleranceWhenBelowIt) {
  // Below, above and exactly at the upper tolerance of 5. Only 6 raises it, since an upper value
  // below the first would turn the pair round.
  struct Case {
    const char* dE;
    TJson expected;
  } cases[] = {{"2.5", {2.5, 5.0}}, {"6", {6.0, 6.0}}, {"5", {5.0, 5.0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dE);
    // Puts the pair back to 3/5 before each import. Without this the 6/6 of the second case would
    // stay, and the third would end at 5/6. The document read back carries its current _rev, which
    // CouchDB asks for when an existing document is saved.
    Put(kTargetsetsDB, [&] {
      TJson cyan = Ink("cyan");
      cyan["delta_e"]["tolerance"] = {3.0, 5.0};
      return cyan;
    }());
    const std::string text = Replaced(TemplateText(), "<et:dE>2.5</et:dE>", std::string("<et:dE>") + c.dE + "</et:dE>");
    ASSERT_EQ(LastMessage(Import(text))["status"], "done");
    EXPECT_EQ(Ink("cyan")["delta_e"]["tolerance"], c.expected);
  }
}

TEST_F(JobTemplateImportTest, RefusedTemplatesChangeNothing) {
  // The first two are well-formed files whose type is wrong or cannot be found, the third is cut
  // off; all three give the same error. The last one has a valid template, so only the name of the
  // target set can be refused.
  struct Case {
    const char* name;
    std::string text;
    std::string targetset;
    const char* error;
  } cases[] = {
      {"another CxF type", Replaced(TemplateText(), "Value=\"Job Template\"", "Value=\"Measurement\""), "Press A",
       "Invalid file format"},
      {"no file type", Replaced(TemplateText(), "Name=\"FileType\"", "Name=\"Kind\""), "Press A", "Invalid file format"},
      {"not XML", "<cc:CxF", "Press A", "Invalid file format"},
      {"unknown target set", TemplateText(), "Press B", "Targetset not found"},
  };
  const auto before = Documents(kTargetsetsDB);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TJson> messages = Import(c.text, c.targetset);
    // The error is the only message: a refused import reports no progress first.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], TJson({{"status", c.error}, {"error", true}}));
    // The snapshots include the revisions, so this also rules out a save that changes nothing.
    EXPECT_EQ(Documents(kTargetsetsDB), before);
  }
  const std::vector<TJson> missing =
      RunTask(std::make_shared<TParallelImportCXFJobTemplate>(), {{"FileName", temp.Write("t.cxf", TemplateText())}});
  EXPECT_EQ(LastMessage(missing)["status"], "parameters-invalid");
}

TEST_F(JobTemplateImportTest, InkTargetsHeldInTheTargetsetAreUpdatedThere) {
  TJson embedded = TargetsetFixture("targetset_Embedded", "Embedded");
  TJson cyan = InktargetFixture("inktarget_targetset_Embedded_cyan", "targetset_Embedded", "cyan", {56, -36, -51});
  cyan["delta_e"] = {{"target", 0}, {"tolerance", {3.0, 5.0}}};
  // Here the ink targets lie inside the target set document, keyed by colour id, and there are no
  // separate ink target documents for this set.
  embedded["inks"] = {{"cyan", cyan}, {"black", InktargetFixture("", "targetset_Embedded", "black", {18, 0, 1})}};
  Put(kTargetsetsDB, embedded);

  const TJson done = LastMessage(Import(TemplateText(), "Embedded"));

  ASSERT_EQ(done["status"], "done") << done.dump();
  const TJson stored = Documents(kTargetsetsDB).at("targetset_Embedded");
  // CouchDB revisions begin with a count of the saves. The first was the Put above, so "2-" means
  // that both changed inks went out in a single write.
  EXPECT_EQ(stored["_rev"].get<std::string>().substr(0, 2), "2-");  // saved once
  EXPECT_EQ(stored["inks"]["cyan"]["lab"]["target"], TJson({55.12, -37.0, -50.0}));
  EXPECT_EQ(stored["inks"]["cyan"]["delta_e"]["tolerance"], TJson({2.5, 5.0}));
  EXPECT_EQ(stored["inks"]["black"]["ndpc_tones"]["HC"], 0.73);
  // As with separate documents, colours of the template that the set does not hold are not added.
  EXPECT_FALSE(stored["inks"].contains("paper"));
}

TEST_F(JobTemplateImportTest, TargetsetOfTheCentralDatabaseIsWrittenIntoTheTargetsetDatabase) {
  Put(kCentral, TargetsetFixture("targetset_Old", "Old"));
  TJson cyan = InktargetFixture("inktarget_targetset_Old_cyan", "targetset_Old", "cyan", {56, -36, -51});
  cyan["delta_e"] = {{"target", 0}, {"tolerance", {3.0, 5.0}}};
  Put(kCentral, cyan);
  const auto central = Documents(kCentral);

  ASSERT_EQ(LastMessage(Import(TemplateText(), "Old"))["status"], "done");

  // The set document has to be copied along with its ink target, which refers to it by
  // targetset_id. The central database serves as a source only and keeps its content and
  // revisions.
  const auto written = Documents(kTargetsetsDB);
  ASSERT_TRUE(written.count("targetset_Old"));
  EXPECT_EQ(written.at("inktarget_targetset_Old_cyan")["delta_e"]["tolerance"], TJson({2.5, 5.0}));
  EXPECT_EQ(Documents(kCentral), central);
}

TEST_F(JobTemplateImportTest, AFailingSaveStillSavesTheOtherInkTargets) {
  // The server refuses any write of the magenta ink target.
  Put(kTargetsetsDB, {{"_id", "_design/locks"},
                      {"validate_doc_update",
                       "function (newDoc) { if (newDoc.color_id === 'magenta') { throw({forbidden: 'magenta is "
                       "locked'}); } }"}});

  // CouchDB runs the validation function on each write to the database. It was installed after
  // SetUp stored magenta, so the ink target exists and only its update is refused.
  const std::vector<TJson> messages = Import(TemplateText());

  const TJson last = LastMessage(messages);
  EXPECT_EQ(last["error"], true);
  // rfind with position 0 finds the text only at the very start, so this checks the prefix of the
  // message; the server's own reason has to follow it.
  EXPECT_EQ(last["status"].get<std::string>().rfind("Error writing new inktargets: ", 0), 0u) << last.dump();
  EXPECT_NE(last["status"].get<std::string>().find("magenta is locked"), std::string::npos) << last.dump();
  // Saved before and after the refused one.
  EXPECT_EQ(Ink("black")["ndpc_tones"]["HC"], 0.73);
  EXPECT_EQ(Ink("paper")["lab"]["target"], TJson({95.0, 0.5, -2.0}));
  // Still the first revision, so the refused write left the stored ink target as SetUp created it.
  EXPECT_EQ(Ink("magenta")["_rev"].get<std::string>().substr(0, 2), "1-");
}

}  // namespace
}  // namespace vel
