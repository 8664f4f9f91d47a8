// The target-set tasks that import target-set files for confirmation, fill a
// target set with the standard colours and clone a target set.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>

#include "colour/Colors.h"
#include "tasks/ParallelCloneTargetset.h"
#include "tasks/ParallelCopyStandardInktargets.h"
#include "tasks/ParallelImportTargetset.h"
#include "tests/tasks/TargetsetWorld.h"

namespace vel {
namespace {

using namespace test;

// The display colour the ink target of that CIELAB aim must carry.
void ExpectDisplayColour(const TJson& ink, double L, double a, double b) {
  // The expectation runs through the same TColors conversions that the rest of the code has,
  // CIELAB to XYZ to RGB, so this checks which colour is stored and in what form, not the colour
  // arithmetic itself.
  const TRGB rgb = TColors::XYZToRGB(TColors::LABToXYZ(TLAB{L, a, b}));
  EXPECT_EQ(ink["rgb"], TJson::array({rgb.R, rgb.G, rgb.B})) << ink.dump();
  EXPECT_EQ(ink["hex"], fmt::format("rgb({},{},{})", rgb.R, rgb.G, rgb.B));
  // The limit is strict: L 85 asks for black text, while L 80 exactly still asks for white.
  EXPECT_EQ(ink["hex_text"], L > 80 ? "#000000" : "#FFFFFF") << "L " << L;
}

// ---------------------------------------------------------------- import

class ImportTargetsetTest : public TargetsetWorld {
 protected:
  // The base SetUp has to come first, since it empties the databases. Nothing is put into a
  // database here; the fixtures go into files only, and each test decides what is already
  // installed.
  void SetUp() override {
    TargetsetWorld::SetUp();
    // A target set copied out of a job (its id is "targetset") with a process
    // ink, a paper, a grey at the text-colour boundary and a spot ink; then a
    // target set of its own with a white backing.
    TJson fromJob = TargetsetFixture("targetset", "From job");
    // The import test passes an instrument with a white backing, so a black one here shows whether
    // the job's copy really takes over the instrument's value.
    fromJob["backing"] = "black";
    fromJob["_rev"] = "4-aa";
    // The invented revisions here and on the set let a test see that they are dropped. CouchDB
    // answers a save under a new id with a conflict when the document carries a revision.
    TJson cyan = InktargetFixture("inktarget_1", "targetset", "cyan", {55, -37, -50});
    cyan["_rev"] = "2-bb";
    // The colour type added below is the only thing that marks this ink as a spot ink;
    // InktargetFixture sets no such field.
    TJson spot = InktargetFixture("inktarget_2", "targetset", "spot", {50, 60, 0});
    spot["color_type"] = "Spot";
    TJson own = TargetsetFixture("targetset_Own", "Own");
    own["backing"] = "white";
    // The order in the array matters: ink targets follow the set they belong to. The spot ink
    // stands between paper and cmy3, so leaving it out must close the gap and give cyan, paper,
    // cmy3 as entries 0, 1 and 2.
    first = temp.Write("first.json", TJson::array({fromJob, cyan, InktargetFixture("inktarget_3", "targetset", "paper",
                                                                                     {85, 0, -2}),
                                                  spot, InktargetFixture("inktarget_4", "targetset", "cmy3", {80, 0, 0}),
                                                  own, InktargetFixture("x", "targetset_Own", "black", {16, 0, 0})})
                                         .dump());
    // With the job's copy alone in a file, no other set can influence the backing comparison.
    jobOnly = temp.Write("job.json", TJson::array({fromJob}).dump());
    // An ink target before any target set of its file belongs to none.
    TJson old = TargetsetFixture("targetset_Old", "Old");
    // White matches the instrument of the import test, so this set does not set off the report of
    // a different backing there.
    old["backing"] = "white";
    second = temp.Write("second.json", TJson::array({InktargetFixture("y", "z", "yellow", {89, -5, 93}), old}).dump());
  }

  // Returns once the task has ended and its messages are handed over, so callers can inspect the
  // databases straight away.
  std::vector<TJson> Import(const TTaskParams& params) {
    return RunTask(std::make_shared<TParallelImportTargetset>(), params);
  }

  std::string first, second, jobOnly;
};

TEST_F(ImportTargetsetTest, TargetsetsAndInktargetsPreparedForConfirmation) {
  // "Own" is installed; "Old" only in the central database of an older
  // installation.
  Put(kTargetsetsDB, TargetsetFixture("targetset_Own", "Own"));
  Put(kCentral, TargetsetFixture("targetset_Old", "Old"));
  // The snapshot holds whole documents with their revisions, so even a rewrite with the same
  // content would show up in the comparison at the end.
  const auto before = Documents(kTargetsetsDB);

  // The names are separated once by CR LF and once by LF, with a line break after the last one.
  // Both breaks must split the list, and the trailing one must not be read as a further, empty
  // file name. The instrument travels as JSON text.
  const TJson done = LastMessage(Import({{"FileNames", first + "\r\n" + second + "\n"},
                                         {"Instrument", R"({"_id": "instrument", "backing": "white"})"}}));

  ASSERT_EQ(done["status"], "done") << done.dump();
  EXPECT_FALSE(done.contains("different_backing"));
  const TJson& sets = done["targetsets"];
  // Two sets come from the first file and one from the second.
  ASSERT_EQ(sets.size(), 3u);
  // The answer is keyed by the set's name, not by its id.
  const TJson& fromJob = sets["From job"];
  // The bare id "targetset" of a job's copy is replaced by one made from the name: "targetset_"
  // plus "From job", the blank kept.
  EXPECT_EQ(fromJob["_id"], "targetset_From job");
  EXPECT_EQ(fromJob["backing"], "white");  // the instrument's
  EXPECT_FALSE(fromJob.contains("_rev"));
  // A name that is not in use leaves the flag out altogether instead of setting it to false.
  EXPECT_FALSE(fromJob.contains("duplicate_name"));
  // One name is taken in the target-set database and the other in the central one, so these two
  // lines hold only if both databases are searched.
  EXPECT_EQ(sets["Own"]["duplicate_name"], true);
  EXPECT_EQ(sets["Old"]["duplicate_name"], true);

  const TJson& inks = done["inktargets"];
  ASSERT_EQ(inks["From job"].size(), 3u);  // the spot ink left out
  const TJson& cyan = inks["From job"][0];
  // The id is rebuilt as "inktarget_", the set's new id and the colour id, joined by underscores.
  // The "inktarget_1" of the file would not be unique across sets.
  EXPECT_EQ(cyan["_id"], "inktarget_targetset_From job_cyan");
  EXPECT_EQ(cyan["targetset_id"], "targetset_From job");
  EXPECT_FALSE(cyan.contains("_rev"));
  EXPECT_EQ(cyan["density"]["target"], 1.2);  // the rest as the file has it
  ExpectDisplayColour(cyan, 55, -37, -50);
  EXPECT_EQ(inks["From job"][1]["_id"], "inktarget_targetset_From job_paper");
  ExpectDisplayColour(inks["From job"][1], 85, 0, -2);
  // Spelled out although the helper has compared it too, so that the pair of literals here and
  // below pins both sides of the limit independently of the helper's own condition.
  EXPECT_EQ(inks["From job"][1]["hex_text"], "#000000");
  EXPECT_EQ(inks["From job"][2]["hex_text"], "#FFFFFF");  // L 80 exactly
  ASSERT_EQ(inks["Own"].size(), 1u);
  // The file calls this ink "x"; the id is formed anew for sets that did not come from a job as
  // well.
  EXPECT_EQ(inks["Own"][0]["_id"], "inktarget_targetset_Own_black");
  // A set without ink targets still gets its entry, an empty array. The yellow ink ahead of it in
  // the file must not land here.
  EXPECT_EQ(inks["Old"], TJson::array());

  EXPECT_EQ(Documents(kTargetsetsDB), before);  // nothing stored
}

TEST_F(ImportTargetsetTest, BackingThatDiffersFromTheInstrumentIsReported) {
  // In first.json the job's copy adopts the instrument's backing, so "Own" with its white backing
  // decides the outcome: white against white agrees, white against black differs, and white
  // against no instrument counts as differing too. The file with the job's copy alone never
  // differs.
  struct Case {
    const char* name;
    TTaskParams params;
    bool differs;
  } cases[] = {
      {"same backing", {{"FileNames", first}, {"Instrument", R"({"backing": "white"})"}}, false},
      {"other backing", {{"FileNames", first}, {"Instrument", R"({"backing": "black"})"}}, true},
      {"no instrument", {{"FileNames", first}}, true},
      // A job's copy takes the instrument's backing, whatever it had.
      {"job copy, other backing", {{"FileNames", jobOnly}, {"Instrument", R"({"backing": "white"})"}}, false},
      {"job copy, no instrument", {{"FileNames", jobOnly}}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const TJson done = LastMessage(Import(c.params));
    ASSERT_EQ(done["status"], "done") << done.dump();
    // The task leaves the field out when nothing differs, so an absent field is read as false.
    EXPECT_EQ(done.value("different_backing", false), c.differs);
  }
}

// A target set exported from the target-set page is one document, its ink
// targets inside it.
TEST_F(ImportTargetsetTest, AnExportedTargetsetFileOfOneDocumentIsRead) {
  TJson exported = TargetsetFixture("targetset_Exported", "Exported");
  exported["backing"] = "white";
  // Here the inks form an object keyed by colour id inside the set, in contrast to the flat array
  // of documents in the other files.
  exported["inks"] = {{"cyan", InktargetFixture("inktarget_targetset_Exported_cyan", "targetset_Exported", "cyan",
                                                {55, -37, -50})}};
  // The file's top level is an object instead of an array, and it is written with indentation, so
  // the reader has to cope with line breaks inside the JSON.
  const std::string file = temp.Write("Exported.json", exported.dump(2));

  const TJson done = LastMessage(Import({{"FileNames", file}, {"Instrument", R"({"backing": "white"})"}}));

  ASSERT_EQ(done["status"], "done") << done.dump();
  ASSERT_EQ(done["targetsets"].size(), 1u);
  const TJson& set = done["targetsets"]["Exported"];
  EXPECT_EQ(set["_id"], "targetset_Exported");
  // Embedded inks pass through untouched: the comparison would fail if display colours were added
  // or ids rewritten.
  EXPECT_EQ(set["inks"], exported["inks"]);
  EXPECT_FALSE(done.contains("different_backing"));
}

TEST_F(ImportTargetsetTest, Failures) {
  // The instrument alone is not enough; without file names the task refuses its parameters.
  const TJson missing = LastMessage(Import({{"Instrument", "{}"}}));
  EXPECT_EQ(missing["status"], "parameters-invalid");
  EXPECT_EQ(missing["error"], true);

  // The first file is readable and the second does not exist. One bad file fails the whole import,
  // and the sets already read are not offered.
  const TJson unreadable = LastMessage(Import({{"FileNames", first + "\n" + (temp / "none.json")}}));
  EXPECT_EQ(unreadable["error"], true);
  // A search with rfind from position 0 that yields 0 means "starts with". The reason after the
  // path is left open because it can depend on the system.
  EXPECT_EQ(unreadable["status"].get<std::string>().rfind("Error reading file " + (temp / "none.json"), 0), 0u)
      << unreadable.dump();

  // A lone string is valid JSON, so parsing succeeds and it is the check of the document's shape
  // that has to reject it.
  const std::string text = temp.Write("text.json", R"("cyan")");
  const TJson notDocuments = LastMessage(Import({{"FileNames", text}}));
  EXPECT_EQ(notDocuments["error"], true);
  EXPECT_EQ(notDocuments["status"], "Invalid targetset file " + text +
                                        ": it holds neither a target set nor a list of target sets and ink targets");
}

// ---------------------------------------------------------------- copy

class CopyStandardInktargetsTest : public TargetsetWorld {
 protected:
  void SetUp() override {
    TargetsetWorld::SetUp();
    // Every standard colour but "cmy5"; "my" was deleted.
    double L = 10;
    // Lightness starts at 10 and grows by 5 with every id stored, paper included, although paper
    // itself gets a fixed 85. The test expects black at L 10, so black has to be the first id of
    // this list.
    for (const auto& id : TParallelCopyStandardInktargets::StandardColourIds()) {
      if (id == "cmy5") continue;
      // The colour text below is made different from the colour id, so that a test can tell which
      // of the two an ink's id is built from.
      TJson doc = InktargetFixture(id, "", id, {id == "paper" ? 85 : L, 1, -1});
      doc["color"] = id + " colour";
      Put(kColors, doc);
      L += 5;
    }
    // The document was stored by the loop and is deleted now, so CouchDB keeps a deletion mark for
    // it, whereas "cmy5" never existed. The task has to treat both kinds of absence alike.
    client->DeleteDocument(kColors, "my", "");
  }

  std::vector<TJson> Copy(const std::string& targetsetId) {
    return RunTask(std::make_shared<TParallelCopyStandardInktargets>(), {{"TargetsetId", targetsetId}});
  }
};

TEST_F(CopyStandardInktargetsTest, InksReplacedByTheStandardColours) {
  TJson targetset = TargetsetFixture("targetset_T", "T");
  // This ink is no standard colour. It must be gone afterwards, which tells replacing the inks
  // from merging into them.
  targetset["inks"] = {{"old", {{"color_id", "old"}}}};
  Put(kTargetsetsDB, targetset);

  const TJson done = LastMessage(Copy("targetset_T"));

  ASSERT_EQ(done["status"], "done") << done.dump();
  // An absent standard colour is no error: the task ends with "done" and lists what it could not
  // find.
  EXPECT_EQ(done["missing"], TJson::array({"my", "cmy5"}));
  const TJson stored = client->GetDocument(kTargetsetsDB, "targetset_T");
  EXPECT_EQ(stored["tvi_formula"], "tvi_density");
  const TJson& inks = stored["inks"];
  std::vector<std::string> keys;
  for (const auto& [key, ink] : inks.items()) keys.push_back(key);
  // Comparing lists checks the order along with the names. It is not alphabetical, so the keys
  // must keep the order in which they were put in.
  EXPECT_EQ(keys, (std::vector<std::string>{"black", "cyan", "magenta", "yellow", "paper", "cm", "cy", "cmy", "cmy1",
                                            "cmy2", "cmy3", "cmy4"}));
  const TJson& paper = inks["paper"];
  // The id joins the set's id with the colour text, "targetset_T" and "paper colour", while the
  // ink is keyed by its colour id "paper".
  EXPECT_EQ(paper["_id"], "targetset_T_paper colour");
  EXPECT_EQ(paper["targetset_id"], "targetset_T");
  EXPECT_EQ(paper["color_id"], "paper");
  EXPECT_EQ(paper["density"]["target"], 1.2);
  ExpectDisplayColour(paper, 85, 1, -1);
  EXPECT_EQ(paper["hex_text"], "#000000");
  // Black was the first colour stored and therefore has L 10.
  ExpectDisplayColour(inks["black"], 10, 1, -1);
}

TEST_F(CopyStandardInktargetsTest, TargetsetOfAnOlderInstallationIsWrittenToTheTargetsetDatabase) {
  Put(kCentral, TargetsetFixture("targetset_C", "C"));
  // Keeps the revision too, so the comparison below would notice any write to the central
  // database.
  const TJson centralBefore = client->GetDocument(kCentral, "targetset_C");

  const TJson done = LastMessage(Copy("targetset_C"));

  ASSERT_EQ(done["status"], "done") << done.dump();
  // Twelve inks are the standard colours less the two that SetUp leaves missing.
  EXPECT_EQ(client->GetDocument(kTargetsetsDB, "targetset_C")["inks"].size(), 12u);
  EXPECT_EQ(client->GetDocument(kCentral, "targetset_C"), centralBefore);
}

TEST_F(CopyStandardInktargetsTest, Failures) {
  // Goes past the Copy helper, which would always set "TargetsetId".
  const TJson missing = LastMessage(RunTask(std::make_shared<TParallelCopyStandardInktargets>(), {}));
  EXPECT_EQ(missing["status"], "parameters-invalid");
  EXPECT_EQ(missing["error"], true);

  const TJson unknown = LastMessage(Copy("targetset_none"));
  EXPECT_EQ(unknown["error"], true);
  EXPECT_EQ(unknown["status"].get<std::string>().rfind("Resource not found", 0), 0u) << unknown.dump();
  // This database starts each test with design documents at most, and Documents leaves those out,
  // so empty means that neither failure wrote anything.
  EXPECT_TRUE(Documents(kTargetsetsDB).empty());
}

// ---------------------------------------------------------------- clone

class CloneTargetsetTest : public TargetsetWorld {
 protected:
  void SetUp() override {
    TargetsetWorld::SetUp();
    // Inks occur in two forms: embedded in the set, as here, or as documents of their own that
    // refer to it, as for "Separate" below.
    TJson embedded = TargetsetFixture("targetset_Emb", "Embedded");
    embedded["inks"] = {{"black", InktargetFixture("targetset_Emb_black", "targetset_Emb", "black", {16, 0, 0})}};
    Put(kTargetsetsDB, embedded);
    Put(kTargetsetsDB, TargetsetFixture("targetset_Sep", "Separate"));
    Put(kTargetsetsDB, InktargetFixture("inktarget_targetset_Sep_black", "targetset_Sep", "black", {16, 0, 0}));
    Put(kTargetsetsDB, InktargetFixture("inktarget_targetset_Sep_cyan", "targetset_Sep", "cyan", {55, -37, -50}));
    // Belongs to another set whose id merely begins with "targetset_Sep". Gathering inks by an
    // open-ended prefix would pick it up by mistake.
    Put(kTargetsetsDB, InktargetFixture("inktarget_targetset_Sep2_cyan", "targetset_Sep2", "cyan", {55, -37, -50}));
    // Two sets under one name make the name ambiguous as a source.
    Put(kTargetsetsDB, TargetsetFixture("targetset_Twin1", "Twin"));
    Put(kTargetsetsDB, TargetsetFixture("targetset_Twin2", "Twin"));
  }

  std::vector<TJson> Clone(const TTaskParams& params) {
    return RunTask(std::make_shared<TParallelCloneTargetset>(), params);
  }
};

TEST_F(CloneTargetsetTest, EmbeddedInksCopiedUnchanged) {
  const TJson source = client->GetDocument(kTargetsetsDB, "targetset_Emb");

  // The source is looked up by its name, while the target text becomes both the id and the name of
  // the new document.
  const TJson done = LastMessage(Clone({{"Source", "Embedded"}, {"Target", "Copy A"}}));

  ASSERT_EQ(done["status"], "done") << done.dump();
  const TJson clone = client->GetDocument(kTargetsetsDB, "Copy A");
  EXPECT_EQ(clone["name"], "Copy A");
  // Unchanged also means that the embedded inks go on carrying the ids and the "targetset_id" of
  // the source set.
  EXPECT_EQ(clone["inks"], source["inks"]);
  EXPECT_EQ(clone["tvi_formula"], "tvi_density");
  EXPECT_EQ(client->GetDocument(kTargetsetsDB, "targetset_Emb"), source);
}

TEST_F(CloneTargetsetTest, SeparateInktargetsGatheredIntoTheClone) {
  const auto before = Documents(kTargetsetsDB);

  const TJson done = LastMessage(Clone({{"Source", "Separate"}, {"Target", "Copy B"}}));

  ASSERT_EQ(done["status"], "done") << done.dump();
  // Not const, because the clone is taken out below to compare the rest with the snapshot.
  auto after = Documents(kTargetsetsDB);
  ASSERT_TRUE(after.count("Copy B"));
  const TJson clone = after["Copy B"];
  after.erase("Copy B");
  EXPECT_EQ(after, before);  // one document written
  EXPECT_EQ(clone["name"], "Copy B");
  const TJson& inks = clone["inks"];
  // Black and cyan of the source alone; the cyan of "targetset_Sep2" would not add a key but would
  // still be the wrong document.
  ASSERT_EQ(inks.size(), 2u) << inks.dump();
  // The id is expected with two underscores before the target name, "inktarget_" and "_Copy
  // B_black" put together.
  EXPECT_EQ(inks["black"]["_id"], "inktarget__Copy B_black");
  EXPECT_EQ(inks["black"]["targetset_id"], "Copy B");
  EXPECT_FALSE(inks["black"].contains("_rev"));
  EXPECT_EQ(inks["black"]["lab"], before.at("inktarget_targetset_Sep_black")["lab"]);
  EXPECT_EQ(inks["cyan"]["_id"], "inktarget__Copy B_cyan");
}

TEST_F(CloneTargetsetTest, SourceOfAnOlderInstallationClonedIntoTheTargetsetDatabase) {
  Put(kCentral, TargetsetFixture("targetset_Legacy", "Legacy"));
  Put(kCentral, InktargetFixture("inktarget_targetset_Legacy_black", "targetset_Legacy", "black", {16, 0, 0}));
  const auto centralBefore = Documents(kCentral);

  const TJson done = LastMessage(Clone({{"Source", "Legacy"}, {"Target", "Copy C"}}));

  ASSERT_EQ(done["status"], "done") << done.dump();
  // The clone goes to the target-set database although the source and its ink lie in the central
  // one.
  const TJson clone = client->GetDocument(kTargetsetsDB, "Copy C");
  EXPECT_EQ(clone["inks"]["black"]["_id"], "inktarget__Copy C_black");
  EXPECT_EQ(Documents(kCentral), centralBefore);
}

TEST_F(CloneTargetsetTest, UnknownSourceOrInvalidTargetWritesNothing) {
  const auto before = Documents(kTargetsetsDB);
  // An ambiguous source name is answered like an unknown one. An empty name, one with a tab and
  // "_design" are refused as names, CouchDB reserving ids with a leading underscore. A target left
  // out altogether is a parameter error instead. A taken id shows up as a conflict.
  struct Case {
    TTaskParams params;
    const char* status;
  } cases[] = {
      {{{"Source", "Nobody"}, {"Target", "Copy"}}, "Targetset not found"},
      {{{"Source", "Twin"}, {"Target", "Copy"}}, "Targetset not found"},
      {{{"Source", "Embedded"}, {"Target", ""}}, "Invalid targetset name"},
      {{{"Source", "Embedded"}, {"Target", "_design"}}, "Invalid targetset name"},
      {{{"Source", "Embedded"}, {"Target", "a\tb"}}, "Invalid targetset name"},
      {{{"Source", "Embedded"}}, "parameters-invalid"},
      // The id is taken.
      {{{"Source", "Separate"}, {"Target", "targetset_Emb"}}, "Conflict: *"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    const auto messages = Clone(c.params);
    // The failure is the one message sent; no progress or second status goes with it.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0]["error"], true);
    const std::string status = messages[0]["status"];
    const std::string expected = c.status;
    // A trailing asterisk in the expected text asks for a match of the beginning only: "Conflict:
    // *" accepts whatever follows "Conflict: ".
    if (expected.back() == '*')
      EXPECT_EQ(status.rfind(expected.substr(0, expected.size() - 1), 0), 0u) << status;
    else
      EXPECT_EQ(status, expected);
  }
  // Compared once after all cases, so a write by one of them fails the test without naming the
  // case.
  EXPECT_EQ(Documents(kTargetsetsDB), before);
}

}  // namespace
}  // namespace vel
