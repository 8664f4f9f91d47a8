// Replication documents written by the replication module and master into the
// development server's "_replicator" database. Partners are loopback
// addresses where nothing listens (127.0.0.2 on a free port), so the server's
// replicator only retries; the documents are what is checked.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "couch/CouchErrors.h"
#include "couch/UrlEncoding.h"
#include "tasks/CDMSyncDB.h"
#include "tasks/SyncMaster.h"
#include "tests/tasks/TaskRun.h"

namespace vel {
namespace {

using namespace std::chrono_literals;
using namespace test;

const char* const kPartner = "127.0.0.2";

TEST(ReplicationDocumentTest, PullAndPushCarryTheEncodedAccountAndLeaveDesignDocumentsOut) {
  TReplicationDocInputs inputs{"velmora-spots-0-pull",   "pull",    "velmora-spots",
                               "spots-remote",           "[fd00::7]", "http://127.0.0.1:5984/",
                               "http://[fd00::7]:6984/", "velmora", "p@ss:w/rd 1"};
  const TJson selector = TJson::parse(R"({"_id": {"$not": {"$regex": "^_design/"}}})");
  const TJson pull = ReplicationDocument(inputs);
  EXPECT_EQ(pull, (TJson{{"_id", "velmora-spots-0-pull"},
                         {"source", "http://velmora:p%40ss%3Aw%2Frd%201@[fd00::7]:6984/spots-remote"},
                         {"target", "http://velmora:p%40ss%3Aw%2Frd%201@127.0.0.1:5984/velmora-spots"},
                         {"continuous", true},
                         {"create_target", true},
                         {"remote_host", "[fd00::7]"},
                         {"db", "velmora-spots"},
                         {"direction", "pull"},
                         {"selector", selector}}));

  inputs.id = "velmora-spots-0-push";
  inputs.direction = "push";
  inputs.localRoot = "http://127.0.0.1:5984";  // a root without its closing slash
  const TJson push = ReplicationDocument(inputs);
  EXPECT_EQ(push["source"], "http://velmora:p%40ss%3Aw%2Frd%201@127.0.0.1:5984/velmora-spots");
  EXPECT_EQ(push["target"], "http://velmora:p%40ss%3Aw%2Frd%201@[fd00::7]:6984/spots-remote");
  EXPECT_EQ(push["direction"], "push");
  EXPECT_EQ(push["selector"], selector);
}

TEST(ReplicationDocumentTest, PartnerHostsThatCanStandInAUrl) {
  const struct {
    const char* host;
    bool valid;
  } cases[] = {
      {"127.0.0.2", true},        {"press-room.example", true}, {"WS7", true},
      {"[fd00::7]", true},        {"[::ffff:10.0.0.1]", true},  {"", false},
      {"evil@127.0.0.2", false},  {"host/path", false},         {"two words", false},
      {"host:6984", false},       {"fd00::7", false},           {"[fd00::7", false},
      {"[fd00::7]:80", false},    {"-host", false},             {"a..b", false},
      {"host?x=1", false},        {"[host]", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsPartnerHost(c.host), c.valid) << c.host;
}

struct TCall {
  bool isError;
  TJson data;
};

class SyncDBTest : public TaskServerFixture {
 protected:
  void SetUp() override {
    TaskServerFixture::SetUp();
    TTaskSettings::SetBodyPauses(false);
    partnerPort = FreeLoopbackPort();
    TTaskSettings::SetRemotePort(partnerPort);
    // Every test begins with no replication documents. The replicator may
    // still mark a document whose replication an earlier test ended, so a
    // delete that meets a newer revision is tried again.
    for (int pass = 0; pass < 50; ++pass) {
      bool left = false;
      for (const auto& row : client->GetAllDocs("_replicator")) {
        const std::string id = row["id"].get<std::string>();
        if (id.rfind("_design/", 0) == 0) continue;
        left = true;
        try {
          client->DeleteDocument("_replicator", id, "");
        } catch (const ECouchError_Conflict&) {
        }
      }
      if (!left) return;
    }
    FAIL() << "replication documents of earlier tests could not be deleted";
  }
  void TearDown() override {
    TTaskSettings::SetBodyPauses(true);
    TTaskSettings::SetRemotePort(5984);
    TTaskSettings::SetStartDelay(300ms);
    TTaskSettings::SetEndPauses(true);
  }

  TCouchCallback Callback() {
    return [this](bool isError, const TJson& data) { calls.push_back({isError, data}); };
  }

  // Handles the module's messages until `count` runs have reported "done".
  void WaitForDone(std::size_t count) {
    const auto done = [&] {
      std::size_t n = 0;
      for (const auto& call : calls) n += call.data["status"] == "done";
      return n >= count;
    };
    ASSERT_TRUE(loop->RunUntil(done, 60s)) << "calls: " << calls.size();
  }

  // The replication document of that id; null when there is none.
  TJson Replication(const std::string& id) {
    try {
      return client->GetDocument("_replicator", id);
    } catch (const ECouchError_NotFound&) {
      return nullptr;
    }
  }

  // Waits until the server's replicator has marked each document as the
  // condition says. The replicator writes into the documents it takes up; a
  // document changed under a test's hands would make the writes under test
  // conflict.
  void WaitForReplicator(const std::vector<std::string>& ids, const std::function<bool(const TJson&)>& marked) {
    for (const auto& id : ids) {
      const auto deadline = std::chrono::steady_clock::now() + 30s;
      while (!marked(Replication(id))) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << id << " was not taken up by the replicator";
        std::this_thread::sleep_for(20ms);
      }
    }
  }
  // A new document is given the id of its replication.
  void WaitUntilTriggered(const std::vector<std::string>& ids) {
    WaitForReplicator(ids, [](const TJson& doc) { return doc.contains("_replication_id"); });
  }
  // A replication without retries to a partner that does not answer fails
  // and is done with.
  void WaitUntilFailed(const std::vector<std::string>& ids) {
    WaitForReplicator(ids, [](const TJson& doc) { return doc.value("_replication_state", "") == "error"; });
  }

  // A replication document such as an earlier configuration left behind;
  // it asks for no retries, so the replicator is done with it before the
  // test goes on.
  void PutLeftover(const std::string& id) {
    TJson doc{{"_id", id},
              {"source", "http://" + std::string(kPartner) + ":" + std::to_string(partnerPort) + "/" + id},
              {"target", "http://" + std::string(kPartner) + ":" + std::to_string(partnerPort) + "/older"},
              {"retry", false}};
    client->SaveDocument("_replicator", doc);
  }

  std::string Account() const {
    return "velmora:" + EncodeUrlComponent(TestDbServer::Shared().Password(), false) + "@";
  }
  std::string PartnerUrl(const std::string& db) const {
    return "http://" + Account() + kPartner + ":" + std::to_string(partnerPort) + "/" + db;
  }
  std::string LocalUrl(const std::string& db) const {
    return "http://" + Account() + "127.0.0.1:" + std::to_string(TestDbServer::Shared().Port()) + "/" + db;
  }

  // The members that describe the replication, without revision and the
  // replicator's own state.
  static nlohmann::json Described(const TJson& doc) {
    nlohmann::json members = nlohmann::json::object();
    for (const auto& [key, value] : doc.items())
      if (key != "_rev" && key.rfind("_replication", 0) != 0) members[key] = Unordered(value);
    return members;
  }

  std::shared_ptr<TManualMainLoop> loop = std::make_shared<TManualMainLoop>();
  std::vector<TCall> calls;
  int partnerPort = 0;
};

TEST_F(SyncDBTest, TwoPartnersWriteTheFirstDeleteTheSecondAndLeftoversUpToTheGap) {
  EnsureDatabase("velmora-spots");
  const std::vector<std::string> leftovers = {"velmora-spots-1-pull", "velmora-spots-1-push",
                                              "velmora-spots-2-pull", "velmora-spots-3-push",
                                              "velmora-spots-5-pull"};
  for (const auto& id : leftovers) PutLeftover(id);
  WaitUntilFailed(leftovers);

  const std::string config = R"([
    {"ip": " 127.0.0.2 ", "enabled": true, "pull": true, "push": true, "target_db": "spots-remote"},
    {"ip": "127.0.0.2", "enabled": false, "pull": true, "push": true}
  ])";
  auto module = TCDMSyncDB::Create(config, "velmora-spots", Callback(), loop);
  WaitForDone(1);

  ASSERT_EQ(calls.size(), 3u);
  const int progress[] = {0, 50};
  for (int i = 0; i < 2; ++i) {
    EXPECT_FALSE(calls[i].isError);
    EXPECT_EQ(calls[i].data["status"], "progress");
    EXPECT_EQ(calls[i].data["progress"], progress[i]);
  }
  EXPECT_EQ(module->GetData(), calls[2].data);

  const auto expected = [&](const char* direction) {
    const bool pull = std::string(direction) == "pull";
    return Unordered(TJson{{"_id", std::string("velmora-spots-0-") + direction},
                           {"source", pull ? PartnerUrl("spots-remote") : LocalUrl("velmora-spots")},
                           {"target", pull ? LocalUrl("velmora-spots") : PartnerUrl("spots-remote")},
                           {"continuous", true},
                           {"create_target", true},
                           {"remote_host", " 127.0.0.2 "},
                           {"db", "velmora-spots"},
                           {"direction", direction},
                           {"selector", {{"_id", {{"$not", {{"$regex", "^_design/"}}}}}}}});
  };
  EXPECT_EQ(Described(Replication("velmora-spots-0-pull")), expected("pull"));
  EXPECT_EQ(Described(Replication("velmora-spots-0-push")), expected("push"));
  // Index 1 is turned off, 2 and 3 are left over from a longer list; 4 is
  // the gap that ends the search.
  for (const char* id : {"velmora-spots-1-pull", "velmora-spots-1-push", "velmora-spots-2-pull",
                         "velmora-spots-3-push"})
    EXPECT_TRUE(Replication(id).is_null()) << id;
  EXPECT_FALSE(Replication("velmora-spots-5-pull").is_null());
}

TEST_F(SyncDBTest, AChangedConfigurationReplacesTheDocumentsAndAnUnchangedOneKeepsThem) {
  EnsureDatabase("spots-b");
  auto module = TCDMSyncDB::Create(R"([{"ip": "127.0.0.2", "enabled": true, "pull": true, "push": true}])",
                                   "spots-b", Callback(), loop);
  WaitForDone(1);
  WaitUntilTriggered({"spots-b-0-pull", "spots-b-0-push"});

  const std::string changed = R"([
    {"ip": "127.0.0.2", "enabled": true, "pull": true, "push": false, "target_db": "spots-elsewhere"},
    {"ip": "127.0.0.2", "enabled": true, "pull": false, "push": true}
  ])";
  module->SetNewParams("Config", changed);
  module->ReloadData();
  loop->Advance(100ms);
  WaitForDone(2);
  EXPECT_EQ(Replication("spots-b-0-pull")["source"], PartnerUrl("spots-elsewhere"));
  EXPECT_TRUE(Replication("spots-b-0-push").is_null());
  EXPECT_EQ(Replication("spots-b-1-push")["target"], PartnerUrl("spots-b"));
  EXPECT_TRUE(Replication("spots-b-1-pull").is_null());

  // The same configuration again leaves the running replications alone: a
  // document written anew would be given a replication of its own.
  WaitUntilTriggered({"spots-b-0-pull", "spots-b-1-push"});
  const std::string pullReplication = Replication("spots-b-0-pull")["_replication_id"];
  const std::string pushReplication = Replication("spots-b-1-push")["_replication_id"];
  module->ReloadData();
  loop->Advance(100ms);
  WaitForDone(3);
  EXPECT_EQ(Replication("spots-b-0-pull")["_replication_id"], pullReplication);
  EXPECT_EQ(Replication("spots-b-1-push")["_replication_id"], pushReplication);
}

TEST_F(SyncDBTest, APartnerThatIsNoHostNameWritesNothing) {
  const std::vector<std::string> hosts = {"velmora@127.0.0.2", "127.0.0.2/evil", "127.0.0.2 x", "127.0.0.2:80", "  "};
  TJson config = TJson::array();
  for (const auto& host : hosts) config.push_back({{"ip", host}, {"enabled", true}, {"pull", true}, {"push", true}});
  PutLeftover("spots-c-4-pull");  // an entry turned off deletes what it had
  WaitUntilFailed({"spots-c-4-pull"});

  auto module = TCDMSyncDB::Create(WriteJson(config), "spots-c", Callback(), loop);
  WaitForDone(1);
  EXPECT_FALSE(calls.back().isError);
  for (const auto& row : client->GetAllDocs("_replicator"))
    EXPECT_EQ(row["id"].get<std::string>().rfind("spots-c", 0), std::string::npos) << row["id"];
}

TEST_F(SyncDBTest, ProgressIsThePercentOfEntriesBegunRoundedHalfToEven) {
  TJson config = TJson::array();
  for (int i = 0; i < 8; ++i) config.push_back({{"ip", ""}, {"enabled", true}, {"pull", true}});
  auto module = TCDMSyncDB::Create(WriteJson(config), "spots-e", Callback(), loop);
  WaitForDone(1);
  std::vector<int> progress;
  for (const auto& call : calls)
    if (call.data["status"] == "progress") progress.push_back(call.data["progress"]);
  EXPECT_EQ(progress, (std::vector<int>{0, 12, 25, 38, 50, 62, 75, 88}));
}

TEST_F(SyncDBTest, AReloadDuringARunReplacesItAndOnlyTheNewRunReachesTheOwner) {
  TJson config = TJson::array();
  for (int i = 0; i < 100; ++i) config.push_back({{"ip", ""}, {"enabled", false}});
  auto module = TCDMSyncDB::Create(WriteJson(config), "spots-g", Callback(), loop);
  ASSERT_TRUE(loop->RunUntil([&] { return !calls.empty(); }, 60s));
  const std::size_t before = calls.size();
  module->ReloadData();
  module->ReloadData();  // one new run for both
  loop->Advance(100ms);
  WaitForDone(1);

  ASSERT_GT(calls.size(), before);
  std::vector<int> progress;
  for (std::size_t i = before; i + 1 < calls.size(); ++i) {
    EXPECT_EQ(calls[i].data["status"], "progress");
    progress.push_back(calls[i].data["progress"]);
  }
  std::vector<int> expected(100);
  for (int i = 0; i < 100; ++i) expected[i] = i;
  EXPECT_EQ(progress, expected);
  EXPECT_EQ(calls.back().data["status"], "done");
  EXPECT_EQ(module->GetData(), calls.back().data);
}

TEST_F(SyncDBTest, AnUnreadableConfigurationEndsTheRunWithAnError) {
  auto module = TCDMSyncDB::Create(R"({"ip": "127.0.0.2"})", "spots-d", Callback(), loop);
  ASSERT_TRUE(loop->RunUntil([&] { return !calls.empty(); }, 60s));
  EXPECT_TRUE(calls.back().isError);
  // The module is ready for the next run.
  module->SetNewParams("Config", "[]");
  module->ReloadData();
  loop->Advance(100ms);
  WaitForDone(1);
}

TEST_F(SyncDBTest, TheMasterStartsOneModulePerDatabase) {
  TSyncMaster master(loop);
  const std::string config = R"([{"ip": "127.0.0.2", "enabled": true, "pull": true, "push": false}])";
  master.StartVOZEV(config);
  master.StartSpots(config);
  master.StartJobsList(config);
  const auto allDone = [&] {
    for (const auto& module : {master.cdmSyncVOZEV, master.cdmSyncSpots, master.cdmSyncJobsList})
      if (!module || module->GetData()["status"] != "done") return false;
    return true;
  };
  ASSERT_TRUE(loop->RunUntil(allDone, 60s));
  EXPECT_EQ(master.cdmSyncAllJobs, nullptr);
  for (const char* db : {"velmora-ctp-export", "velmora-spots", "velmora-jobs-report"})
    EXPECT_EQ(Replication(std::string(db) + "-0-pull")["target"], LocalUrl(db)) << db;
}

TEST_F(SyncDBTest, DestroyingTheMasterStopsTheAllJobsRunBeforeItsNextEntry) {
  TJson config = TJson::array();
  for (int i = 0; i < 100; ++i)
    config.push_back({{"ip", kPartner},
                      {"enabled", true},
                      {"pull", true},
                      {"push", false},
                      {"target_db", "sync-job-" + std::to_string(1000 + i)}});
  auto master = std::make_unique<TSyncMaster>(loop);
  master->StartAllJobs(WriteJson(config));
  const ICouchDataModulePtr allJobs = master->cdmSyncAllJobs;
  ASSERT_TRUE(loop->RunUntil([&] { return allJobs->GetData()["status"] == "progress"; }, 60s));
  master.reset();
  ASSERT_TRUE(loop->RunUntil([&] { return allJobs->GetData()["status"] == "done"; }, 60s));

  // Every entry begun was announced by its progress (entry i: i percent) and
  // written under index 0 of its own database; none after the last one.
  const int begun = allJobs->GetData()["progress"].get<int>() + 1;
  EXPECT_LT(begun, 100);
  int written = 0;
  for (const auto& row : client->GetAllDocs("_replicator")) {
    const std::string id = row["id"];
    if (id.rfind("sync-job-", 0) == 0) {
      ++written;
      EXPECT_EQ(id.substr(id.size() - 7), "-0-pull");
    }
  }
  EXPECT_EQ(written, begun);
  EXPECT_FALSE(Replication("sync-job-" + std::to_string(1000 + begun - 1) + "-0-pull").is_null());
}

}  // namespace
}  // namespace vel
