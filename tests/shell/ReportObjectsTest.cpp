// The command service's object families and reference documents: the tone
// value curve documents, the curves of a target set, presses, documents read
// by id, saving a target set, the saved job filters and the first-run
// installation of the preinstalled target sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/KnownFolders.h"
#include "tests/shell/ReportObjectsFixture.h"

namespace vel::test {
namespace {

// Compares two sides of the service: what native calls and the DataStore in memory give, and what
// the database server really holds. Revisions show whether a document was written, since each save
// raises the number at the front of _rev. Documents are put in place before Start, which loads
// them, and a change made behind the service's back is picked up by the next Start. The target set
// installation is followed through its broadcasts, because its call gives the same answer whether
// or not there is anything to install.
constexpr const char* kCentral = TReportServer::kCentralDB;
constexpr const char* kTargetsets = "velmora-targetsets";
constexpr const char* kSpots = "velmora-spots";

class ReportObjectsTest : public ReportObjectsFixture {
 protected:
  TCouchDBIndy Client() const { return TCouchDBIndy(TestDbServer::Shared().Url()); }
  // Gives empty text for a document that is absent or has no _rev. Two absent documents would thus
  // compare equal, which is why a test first pins the revision, as with "1-" below.
  std::string Rev(const char* db, const std::string& id) const {
    const TJson doc = Stored(TestDbServer::Shared(), db, id);
    return doc.is_object() ? doc.value("_rev", "") : "";
  }
};

TEST_F(ReportObjectsTest, CurveDocumentsAreSavedOnceAndOutdatedOnesAreReplacedOverTheirRevision) {
  const std::vector<std::string> ids = {"tvi_curves_2004", "tvi_curves_2013", "tvi_curves_japan_2011",
                                        "tvi_curves_g7_2006"};
  Prepare();
  Start();
  std::map<std::string, std::string> revs;
  for (const auto& id : ids) {
    revs[id] = Rev(kCentral, id);
    // Generation 1 means that this start created the document and wrote it just once.
    EXPECT_EQ(revs[id].substr(0, 2), "1-") << id;
  }
  EXPECT_EQ(service->DataStore().tvi2004["A"]["50"], 14.3);
  EXPECT_EQ(service->DataStore().tvi2013["E"]["50"], 28);
  EXPECT_EQ(service->DataStore().tviJapan2011["A"]["25"], 10.61);
  EXPECT_EQ(service->DataStore().tviG72006["G"]["95"], 2.47);

  // A later start writes none of them.
  Start();
  // Saving even the same content would have given a new revision, so equal ones prove that nothing
  // was written.
  for (const auto& id : ids) EXPECT_EQ(Rev(kCentral, id), revs[id]) << id;

  // A 2004 document without "Linear" and a 2013 one with a different
  // "Linear" are outdated; the other two are never checked.
  auto client = Client();
  // The missing "Linear" is what marks the document as outdated. The wrong 99 is there to show
  // that the whole document is replaced: it is back at 14.3 after the next start.
  TJson old2004 = Stored(TestDbServer::Shared(), kCentral, "tvi_curves_2004");
  old2004.erase("Linear");
  old2004["A"]["50"] = 99;
  client.SaveDocument(kCentral, old2004);
  TJson old2013 = Stored(TestDbServer::Shared(), kCentral, "tvi_curves_2013");
  old2013["Linear"]["5"] = 0;
  client.SaveDocument(kCentral, old2013);
  TJson japan = Stored(TestDbServer::Shared(), kCentral, "tvi_curves_japan_2011");
  // A changed value that must survive: this document is not compared with the program's own
  // curves, so the store holds 15 after the next start.
  japan["A"]["50"] = 15;
  client.SaveDocument(kCentral, japan);

  Start();
  // The generations add up to 3: the first start created the document, the test saved its outdated
  // form as 2, and the replacement is 3.
  for (const char* id : {"tvi_curves_2004", "tvi_curves_2013"}) {
    const TJson stored = Stored(TestDbServer::Shared(), kCentral, id);
    // Saved over the revision, not deleted and created again.
    EXPECT_EQ(stored["_rev"].get<std::string>().substr(0, 2), "3-") << id;
    EXPECT_EQ(stored["Linear"]["5"], 5) << id;
  }
  EXPECT_EQ(Stored(TestDbServer::Shared(), kCentral, "tvi_curves_2004")["A"]["50"], 14.3);
  const auto& store = service->DataStore();
  EXPECT_EQ(store.tvi2004["A"]["50"], 14.3);
  // The store must hold the revision just written and not the one it read, or a later save of this
  // copy would conflict.
  EXPECT_EQ(store.tvi2004["_rev"], Rev(kCentral, "tvi_curves_2004"));
  EXPECT_EQ(store.tviJapan2011["A"]["50"], 15);
  EXPECT_EQ(Rev(kCentral, "tvi_curves_g7_2006"), revs["tvi_curves_g7_2006"]);
}

TEST_F(ReportObjectsTest, CurvesFollowThePrintingStandardOfTheTargetSetOrSpotTargetSet) {
  auto ts = [](const std::string& name, const std::string& curve) {
    return TJson{{"_id", "targetset_" + name}, {"type", "targetset"}, {"name", name}, {"tvi_curve", curve}};
  };
  Prepare({{kTargetsets, ts("Web", "G7")},
           {kTargetsets, ts("Old", "ISO 12647-2 : 2004")},
           {kTargetsets, ts("Compact", "ISO 12647-2:2013")},
           {kTargetsets, ts("Tokyo", "Japan Color 2011")},
           {kTargetsets, ts("Shared", "G7")},
           {kSpots, {{"_id", "spot_Shared"}, {"type", "spot-targetset"}, {"name", "Shared"},
                     {"tvi_curve", "ISO 12647-2 : 2004"}}}});
  Start();
  // "Shared" names both a target set with G7 and a spot target set with the 2004 standard; the
  // expected 2004 curves show that the spot one wins. An unknown name falls back to the 2013
  // curves instead of failing.
  const struct {
    const char* targetset;
    const char* curves;
  } cases[] = {
      {"Web", "tvi_curves_g7_2006"},      {"Old", "tvi_curves_2004"},
      {"Compact", "tvi_curves_2013"},     {"Tokyo", "tvi_curves_japan_2011"},
      {"Shared", "tvi_curves_2004"},      {"No such set", "tvi_curves_2013"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CallJson("GetTVICurves", {c.targetset})["_id"], c.curves) << c.targetset;
}

TEST_F(ReportObjectsTest, PressesDocumentsAndTheirFailures) {
  Prepare({{kCentral, {{"_id", "press_A"}, {"type", "press"}, {"name", "Press A"}, {"number_of_units", 4}}},
           {kSpots, {{"_id", "spot_1"}, {"name", "Orange"}}}});
  Start();
  // "_new" is no press name but asks for a blank press, with no ink keys yet.
  const TJson fresh = CallJson("GetPress", {"_new"});
  EXPECT_EQ(fresh["inkkeys"], TJson::object());
  for (const char* units : {"unit_perfecting", "unit_nonperfecting"}) {
    const TJson& list = fresh[units];
    // The four process inks must be the last four units, in this order; units before them are not
    // checked. With six units, i = 0 looks at index 2. The ASSERT is needed because the size is
    // unsigned, and subtracting 4 from a shorter list would wrap round to a huge index.
    ASSERT_GE(list.size(), 4u) << units;
    const std::vector<std::string> inks = {"black", "cyan", "magenta", "yellow"};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(list[list.size() - 4 + i]["color_name"], inks[i]) << units;
  }
  // GetPress looks a press up by its name, GetAnyConfigDoc by its document id.
  EXPECT_EQ(CallJson("GetPress", {"Press A"})["_id"], "press_A");
  EXPECT_TRUE(CallJson("GetPresses").contains("Press A"));
  EXPECT_EQ(CallJson("GetAnyConfigDoc", {"press_A"})["number_of_units"], 4);
  EXPECT_EQ(CallJson("GetSpotDoc", {"spot_1"})["name"], "Orange");

  // The last case uses an id that does exist, but in the central database: GetSpotDoc must not
  // find documents outside the spots.
  const struct {
    const char* name;
    const char* argument;
  } failing[] = {{"GetPress", "Press B"}, {"GetAnyConfigDoc", "no-such-doc"}, {"GetSpotDoc", "press_A"}};
  for (const auto& f : failing) {
    EXPECT_EQ(Call(f.name, {f.argument}), TJson::object()) << f.name;
    EXPECT_EQ(LastError()["title"], "Error calling host function") << f.name;
  }
}

TEST_F(ReportObjectsTest, NewTargetSetIsNamedByItsNameAndGetsTheStandardInkTargets) {
  Prepare({{"velmora-colors", {{"_id", "black"}, {"type", "inktarget"}, {"color", "black"},
                               {"color_id", "black"}, {"lab", {{"target", {16, 0, 0}}}}}}});
  Start();
  broadcasts.clear();
  // Without an _id the target set counts as new: it is stored under "targetset_" and its name,
  // while the answer is the name alone.
  EXPECT_EQ(Call("SaveTargetset", {R"({"type": "targetset", "name": "Coated", "tvi_curve": "G7"})"}),
            (TJson{{"r", "Coated"}}));
  // Once after the family's reload, once after the ink targets' copy.
  ASSERT_TRUE(WaitFor("loaded:targetsets", 2));
  // Read only after the second broadcast, since the inks are not in the document before their copy
  // has ended.
  TJson saved = Stored(TestDbServer::Shared(), kTargetsets, "targetset_Coated");
  ASSERT_TRUE(saved.is_object());
  EXPECT_EQ(saved["tvi_curve"], "G7");
  EXPECT_TRUE(saved["inks"].contains("black")) << saved.dump();
  EXPECT_TRUE(service->DataStore().targetsetsDocs.contains("Coated"));

  // A target set with an id is saved as it is, without a copy.
  saved["screening"] = "FM";
  broadcasts.clear();
  EXPECT_EQ(Call("SaveTargetset", {saved.dump()}), (TJson{{"r", "Coated"}}));
  ASSERT_TRUE(WaitFor("loaded:targetsets"));
  // The condition never holds, so the loop runs for the full 300 ms. That gives an unwanted second
  // broadcast time to arrive before the count is checked.
  loop->RunUntil([] { return false; }, std::chrono::milliseconds(300));
  EXPECT_EQ(Count("loaded:targetsets"), 1);
  EXPECT_EQ(Stored(TestDbServer::Shared(), kTargetsets, "targetset_Coated")["screening"], "FM");
}

TEST_F(ReportObjectsTest, JobFiltersAreSavedAndDeleted) {
  Prepare();
  Start();
  // The filter is passed as JSON text but stored as an object under its name, and the answer is
  // the whole configuration.
  TJson config = CallJson("SaveJobFilter", {"Mine", R"({"press": "A"})"});
  EXPECT_EQ(config["saved_job_filters"], (TJson{{"Mine", {{"press", "A"}}}}));
  EXPECT_EQ(Stored(TestDbServer::Shared(), kCentral, "config-report")["saved_job_filters"],
            config["saved_job_filters"]);
  // The answer carries the revision after the save; an older one would make the next save from it
  // conflict.
  EXPECT_EQ(config["_rev"], Rev(kCentral, "config-report"));

  // An absent name saves the configuration unchanged.
  const TJson unchanged = CallJson("DeleteJobFilter", {"Absent"});
  EXPECT_EQ(unchanged["saved_job_filters"], config["saved_job_filters"]);
  EXPECT_EQ(unchanged["_rev"], Rev(kCentral, "config-report"));

  config = CallJson("DeleteJobFilter", {"Mine"});
  // Deleting the last filter leaves an empty object, not null or a missing key.
  EXPECT_EQ(config["saved_job_filters"], TJson::object());
  EXPECT_EQ(Stored(TestDbServer::Shared(), kCentral, "config-report")["saved_job_filters"], TJson::object());
  EXPECT_EQ(LastError(), TJson::object());
}

TEST_F(ReportObjectsTest, FilterChangesThatCannotBeSavedLeaveTheFiltersAsStored) {
  TestDbServer own;
  UseServer(own);
  Start();
  CallJson("SaveJobFilter", {"Kept", R"({"press": "A"})"});
  // Taken after the filter was saved and before the server stops, so it is the last state both
  // sides agree on, revision included.
  const TJson before = CallJson("GetConfigDoc");
  own.Stop();
  const struct {
    const char* name;
    TJson arguments;
    const char* title;
  } cases[] = {{"SaveJobFilter", {"New", R"({"press": "B"})"}, "Error saving filter"},
               {"DeleteJobFilter", {"Kept"}, "Error deleting filter"}};
  // Both calls still answer with a configuration although the save fails. It must equal the stored
  // state: "New" must not stay in memory and "Kept" must not vanish from it. As both cases compare
  // with the same copy, a leftover of the first would also show in the second.
  for (const auto& c : cases) {
    EXPECT_EQ(CallJson(c.name, c.arguments), before) << c.name;
    EXPECT_EQ(LastError()["title"], c.title);
    EXPECT_EQ(CallJson("GetConfigDoc"), before) << c.name;
  }
}

class TargetsetSetupTest : public ReportObjectsTest {
 protected:
  // A start whose configuration asks for the 2013 sheet-fed standard, whose
  // folder holds one file.
  void StartWithSetup(const std::string& fileText) {
    // The configuration below names this folder as sheetfed\2013, with a single backslash once the
    // C++ escape is resolved, while the path here uses slashes. The two must be changed together.
    const std::string folder = TKnownFolders::DocumentsZQ() + "Import/targetset/PSO/sheetfed/2013/";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "ISO 12647-2 -2013 Coated.json") << fileText;
    Prepare({{kCentral, {{"_id", "config-report"}, {"folder_scan_path", "/scans"},
                         {"setup_targetsets", {"sheetfed\\2013"}}}}});
    Start();
    broadcasts.clear();
  }
};

TEST_F(TargetsetSetupTest, NothingToInstallAnswersTrueAndSendsNothing) {
  Prepare();
  Start();
  broadcasts.clear();
  // The answer is true here as well as when an installation starts, so only the absence of
  // broadcasts shows that nothing was begun.
  EXPECT_EQ(Call("CheckNeededTargetsetSetup"), (TJson{{"r", true}}));
  loop->RunPending();
  EXPECT_TRUE(broadcasts.empty()) << broadcasts.front();
}

TEST_F(TargetsetSetupTest, AskedBeforeTheFamiliesAreLoadedItStartsAfterThem) {
  const std::string folder = TKnownFolders::DocumentsZQ() + "Import/targetset/PSO/sheetfed/2013/";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "ISO 12647-2 -2013 Coated.json")
      << R"([{"_id": "targetset_PSO Coated", "type": "targetset", "name": "PSO Coated"}])";
  Prepare({{kCentral, {{"_id", "config-report"}, {"folder_scan_path", "/scans"},
                       {"setup_targetsets", {"sheetfed\\2013"}}}}});
  broadcasts.clear();
  // Start is not used because it returns only after "initialized", and the call has to come before
  // that.
  MakeService().Bootstrap();
  // A page shown before the start-up loading has ended asks at once.
  EXPECT_EQ(Call("CheckNeededTargetsetSetup"), (TJson{{"r", true}}));
  ASSERT_TRUE(WaitFor("setup:done"));
  // Positions in the list of broadcasts, so "less" means sent earlier. An id that was never sent
  // gives the end of the list, so a missing "initialized" fails the comparison.
  const auto at = [&](const std::string& id) { return std::find(broadcasts.begin(), broadcasts.end(), id); };
  EXPECT_LT(at("initialized"), at("setup:targetsets"));
  ASSERT_TRUE(WaitFor("loaded:targetsets"));
  EXPECT_TRUE(service->DataStore().targetsetsDocs.contains("PSO Coated"));
}

TEST_F(TargetsetSetupTest, InstallsOnceAndReloadsTheTargetSets) {
  StartWithSetup(R"([{"_id": "targetset_PSO Coated", "type": "targetset", "name": "PSO Coated"}])");
  EXPECT_EQ(Call("CheckNeededTargetsetSetup"), (TJson{{"r", true}}));
  // A call while the installation runs starts no second one.
  EXPECT_EQ(Call("CheckNeededTargetsetSetup"), (TJson{{"r", true}}));
  ASSERT_TRUE(WaitFor("loaded:targetsets"));
  // Comparing the whole list proves several things at once: a single "setup:targetsets" means the
  // second call started nothing, the folder's one file gives a single progress of 100, and the
  // reload follows the end of the installation.
  EXPECT_EQ(broadcasts, (std::vector<std::string>{"setup:targetsets", "setupprogress:100", "setup:done",
                                                  "loaded:targetsets"}));
  EXPECT_TRUE(service->DataStore().targetsetsDocs.contains("PSO Coated"));
  EXPECT_TRUE(Stored(TestDbServer::Shared(), kTargetsets, "targetset_PSO Coated").is_object());

  // Installed: nothing more to do.
  broadcasts.clear();
  // Asked again without a restart, so the running service must already know that the standard is
  // installed.
  EXPECT_EQ(Call("CheckNeededTargetsetSetup"), (TJson{{"r", true}}));
  EXPECT_TRUE(broadcasts.empty());
}

TEST_F(TargetsetSetupTest, FailedInstallationIsReportedAndStartsAgainOnTheNextCall) {
  StartWithSetup("no JSON");
  EXPECT_EQ(Call("CheckNeededTargetsetSetup"), (TJson{{"r", true}}));
  // "setup:done" also ends a failed installation, so failure is told by the last error and by the
  // missing reload.
  ASSERT_TRUE(WaitFor("setup:done"));
  EXPECT_EQ(LastError()["title"], "Error importing targetsets");
  EXPECT_EQ(Count("loaded:targetsets"), 0);

  EXPECT_EQ(Call("CheckNeededTargetsetSetup"), (TJson{{"r", true}}));
  // The broadcasts are counted from the first call on, so two ends and two starts mean one
  // installation per call. A failed standard stays due.
  EXPECT_TRUE(WaitFor("setup:done", 2));
  EXPECT_EQ(Count("setup:targetsets"), 2);
}

}  // namespace
}  // namespace vel::test
