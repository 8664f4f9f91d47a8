// The command service's small commands and the data upgrade: the jobs
// index's replication state, a job's document count, the folder picker, and
// the upgrade steps a configuration asks for.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/FileDialogs.h"
#include "tests/shell/ReportObjectsFixture.h"

namespace vel::test {
namespace {

// Each test puts its databases in place, starts the command service and then compares three
// things: the answer of a call, the last error and the recorded broadcasts. Results of background
// work arrive only while the loop runs, so a test waits for a broadcast before it reads what the
// work left behind. Tests about the start-up itself call MakeService and Bootstrap directly, since
// Start would wait until the loading has succeeded.
constexpr const char* kCentral = TReportServer::kCentralDB;
constexpr const char* kJobsIndex = TReportServer::kJobsReportDB;

using ReportChecksTest = ReportObjectsFixture;

TEST_F(ReportChecksTest, ReplicationStateWithoutReplicationDocuments) {
  Prepare();
  Start();
  EXPECT_EQ(CallJson("RecheckJobSyncStatus"), TJson::parse("[false,false]"));
}

TEST_F(ReportChecksTest, DocumentCountOfAJobDatabaseFoundThroughItsIndexEntry) {
  // Only job_brochure leads to a database that may be counted, and its two documents give the 2
  // below. The entry of job_sneaky points at _users, job_nameless has no db_name, and job_missing
  // has no entry at all.
  Prepare({{kJobsIndex, {{"_id", "job_brochure"}, {"db_name", "job_brochure"}}},
           {kJobsIndex, {{"_id", "job_sneaky"}, {"db_name", "_users"}}},
           {kJobsIndex, {{"_id", "job_nameless"}}},
           {"job_brochure", {{"_id", "status"}}},
           {"job_brochure", {{"_id", "measurement_1"}}}});
  Start();
  EXPECT_EQ(Call("GetNumberOfDocsInDB", {"job_brochure"}), (TJson{{"r", 2}}));
  // A refused job answers {}, the bridge's form of undefined, so it cannot be mistaken for a
  // database with 0 documents.
  for (const char* job : {"job_sneaky", "job_nameless", "job_missing"}) {
    EXPECT_EQ(Call("GetNumberOfDocsInDB", {job}), TJson::object()) << job;
    EXPECT_EQ(LastError()["title"], "Error calling host function") << job;
  }
}

TEST_F(ReportChecksTest, FolderPickerAnswersTheChosenFolderOrEmptyText) {
  Prepare();
  Start();
  // Without a picker: an error and empty text.
  EXPECT_EQ(Call("BrowseForConfigFolder", {"/srv"}), (TJson{{"r", ""}}));
  EXPECT_EQ(LastError(), (TJson{{"title", "Error on initialization"}, {"content", "No folder picker"}}));

  TScriptedFileDialogs dialogs(loop);
  service->SetFolderPicker(&dialogs);
  // An empty selection is no failure. The error left by the call without a picker must still be
  // there afterwards, neither replaced nor cleared.
  const std::string lastError = service->GetLastError();
  dialogs.Push({});
  EXPECT_EQ(Call("BrowseForConfigFolder", {"/srv"}), (TJson{{"r", ""}}));
  EXPECT_EQ(service->GetLastError(), lastError);
  dialogs.Push({"/srv/config"});
  EXPECT_EQ(Call("BrowseForConfigFolder", {"/srv"}), (TJson{{"r", "/srv/config"}}));
  // The call made before the picker was set never reached it, so two requests are expected. The
  // ASSERT also keeps index 1 below in range.
  ASSERT_EQ(dialogs.Requests().size(), 2u);
  EXPECT_EQ(dialogs.Requests()[1].kind, TFileDialogKind::PickFolder);
  EXPECT_EQ(dialogs.Requests()[1].options.startFolder, "/srv");
  // The picker is local to this test while the service belongs to the fixture, so the pointer is
  // taken back before the picker is destroyed.
  service->SetFolderPicker(nullptr);
}

TEST_F(ReportChecksTest, FailedObjectLoadingIsKeptForTheStartUpErrors) {
  // A server of its own, because stopping the shared one would take it away from the other tests.
  TestDbServer own;
  UseServer(own);
  // The loading task starts once the server is gone.
  TTaskSettings::SetStartDelay(std::chrono::milliseconds(1500));
  MakeService().Bootstrap();
  // Stopping right after Bootstrap falls within the 1500 ms delay: Bootstrap still has its server,
  // the object loading finds none.
  own.Stop();
  // The jobs list fails too and raises its own error; the object loading's
  // is raised at once and kept for the start-up errors.
  auto initError = [](const std::string& error) {
    const TJson raised = TJson::parse(error);
    return raised["title"] == "Error on initialization" &&
           raised["content"].get<std::string>().find("Error loading presses") != std::string::npos;
  };
  auto loadFailed = [&] { return std::any_of(raisedErrors.begin(), raisedErrors.end(), initError); };
  ASSERT_TRUE(loop->RunUntil(loadFailed, kWait)) << service->GetLastError();
  EXPECT_EQ(Count("initialized"), 0);

  // An unrelated error takes the place of the last one and the list is emptied, so a match below
  // can only be an error raised again by GetInitErrors. The call itself answers undefined; the
  // errors come as raised errors, not as its value.
  Call("RaiseError", {"Later", "error"});
  raisedErrors.clear();
  EXPECT_EQ(Call("GetInitErrors"), TJson::object());
  // The jobs list's own failure may arrive in between.
  EXPECT_TRUE(loadFailed()) << (raisedErrors.empty() ? "nothing raised" : raisedErrors.back());
}

TEST_F(ReportChecksTest, ScoreThatCannotBeSavedIsReported) {
  Prepare();
  Start();
  // No database exists for this job. The failure arrives as an "error" broadcast, so the loop has
  // to run before the last error is read.
  service->SaveScoring("job_missing", 1, "2026-12-18T01:00:00", "Front", 0, TJson::object(),
                       {{"_id", "scoring_default"}}, "scoring_default", TJson::object(), TJson::object(), "/scans");
  ASSERT_TRUE(loop->RunUntil([&] { return Count("error") > 0; }, kWait));
  EXPECT_EQ(LastError()["title"], "Error processing scoring");
}

class UpgradeTest : public ReportObjectsFixture {
 protected:
  void SetUp() override {
    ReportObjectsFixture::SetUp();
    Prepare();
    Start();
    // Drops what the start-up sent, such as "initialized", so that tests can compare the whole
    // list of broadcasts.
    broadcasts.clear();
  }
};

TEST_F(UpgradeTest, OnlyStepsMarkedAsNotDoneAreStarted) {
  // Only an explicit false asks for a step: a flag that is true and a flag that is absent both
  // leave nothing to do.
  EXPECT_FALSE(service->RunUpgrades({{"_id", "config-report"}, {"upgraded_scoring_ids", true}}));
  EXPECT_FALSE(service->RunUpgrades({{"_id", "config-report"}}));
  EXPECT_TRUE(broadcasts.empty());

  EXPECT_TRUE(service->RunUpgrades(
      {{"_id", "config-report"}, {"upgraded_rgb_codes", false}, {"upgraded_scoring_ids", true}}));
  ASSERT_TRUE(WaitFor("upgrade:done"));
  // The number after setup:upgrade: counts the steps to run: of the two flags one is false, which
  // gives 1.
  EXPECT_EQ(broadcasts, (std::vector<std::string>{"setup:upgrade:1", "upgrade:task:rgb-codes", "upgrade:progress",
                                                  "upgrade:done"}));
  EXPECT_EQ(LastError(), TJson::object());
}

TEST_F(UpgradeTest, ACallWhileTheUpgradeRunsStartsNothing) {
  const TJson config = {{"_id", "config-report"}, {"upgraded_rgb_codes", false}, {"migrated_bad_min_max", false}};
  EXPECT_TRUE(service->RunUpgrades(config));
  // The loop has not run since the first call, so the end of that upgrade cannot have been
  // delivered yet.
  EXPECT_FALSE(service->RunUpgrades(config));
  ASSERT_TRUE(WaitFor("upgrade:done"));
  EXPECT_EQ(Count("setup:upgrade:2"), 1);
  // One progress message per finished step: two flags are false, so two. A second run would have
  // made it four.
  EXPECT_EQ(Count("upgrade:progress"), 2);
  // Over: the next one may start.
  EXPECT_TRUE(service->RunUpgrades(config));
  // The broadcasts were not cleared, so the second run's end is the second "upgrade:done".
  EXPECT_TRUE(WaitFor("upgrade:done", 2));
}

TEST_F(UpgradeTest, AFailedStepIsReportedAndEndsTheUpgrade) {
  // No stored document has this id, which makes the step fail.
  EXPECT_TRUE(service->RunUpgrades({{"_id", "no-such-config"}, {"upgraded_targetsets_moved", false}}));
  ASSERT_TRUE(WaitFor("upgrade:done"));
  EXPECT_EQ(LastError()["title"], "Error importing previous VelmoraMove settings");
  EXPECT_EQ(broadcasts.back(), "upgrade:done");
  // A failed step sends no progress, yet the end is still broadcast, so whoever waits for it is
  // released.
  EXPECT_EQ(Count("upgrade:progress"), 0);
}

TEST_F(ReportChecksTest, RemoteWorkstationStartsNoUpgrade) {
  FreshDatabases(TestDbServer::Shared());
  TTaskSettings::SetRemotePort(TestDbServer::Shared().Port());
  home.Write("program/QDReport.ini", "[Remote]\nHost=" + TestDbServer::Shared().Host() +
                                          "\nPort=" + std::to_string(TestDbServer::Shared().Port()) + "\n");
  MakeService().Bootstrap();
  ASSERT_TRUE(messages.empty()) << messages.front();
  // By the configuration the step is due, so the false answer below comes from the workstation
  // being remote and not from an upgrade already done.
  ASSERT_FALSE(service->DataStore().configDoc.upgraded_targetsets_moved);
  EXPECT_EQ(Call("PerformV3Upgrade"), (TJson{{"r", false}}));
  loop->RunPending();
  // Searching at position 0 only makes this a prefix test, so any number of steps after
  // setup:upgrade would be caught.
  for (const auto& id : broadcasts) EXPECT_EQ(id.rfind("setup:upgrade", 0), std::string::npos) << id;
}

TEST_F(ReportChecksTest, NoUpgradeBeforeTheStartUpHasReadTheConfiguration) {
  // The page asks as soon as it is shown, while the start-up may still wait
  // for the database: the defaults in memory then call every step due.
  FreshDatabases(TestDbServer::Shared());
  // Made but not bootstrapped, so the configuration in memory still has its defaults.
  MakeService();
  ASSERT_FALSE(service->DataStore().configDoc.upgraded_targetsets_moved);
  EXPECT_EQ(Call("PerformV3Upgrade"), (TJson{{"r", false}}));
  loop->RunPending();
  for (const auto& id : broadcasts) EXPECT_EQ(id.rfind("setup:upgrade", 0), std::string::npos) << id;
}

TEST_F(UpgradeTest, PerformedUpgradeIsNotAskedForAgain) {
  // A new installation has nothing of an earlier version to move.
  EXPECT_EQ(Call("PerformV3Upgrade"), (TJson{{"r", false}}));
  EXPECT_EQ(Count("setup:upgrade:1"), 0);
  // A configuration of an earlier version has not moved its target sets yet.
  TJson stored = Stored(TestDbServer::Shared(), kCentral, "config-report");
  // RunUpgrades skips an absent flag, but PerformV3Upgrade goes by the configuration in memory,
  // where this field is false until a document sets it. Erasing the flag therefore makes the step
  // due.
  stored.erase("upgraded_targetsets_moved");
  TCouchDBIndy(TestDbServer::Shared().Url()).SaveDocument(kCentral, stored);
  // The save went through a separate client, so the service has to read the document again to see
  // it.
  service->ReloadConfigDoc();
  EXPECT_EQ(Call("PerformV3Upgrade"), (TJson{{"r", true}}));
  ASSERT_TRUE(WaitFor("upgrade:done"));
  EXPECT_EQ(Count("upgrade:task:targetsets"), 1);
  EXPECT_EQ(Stored(TestDbServer::Shared(), kCentral, "config-report")["upgraded_targetsets_moved"], true);
  // Nothing was reloaded since the upgrade ended, so the service's own copy must have been marked
  // as well as the stored document.
  EXPECT_EQ(Call("PerformV3Upgrade"), (TJson{{"r", false}}));
  EXPECT_EQ(Count("setup:upgrade:1"), 1);
}

}  // namespace
}  // namespace vel::test
