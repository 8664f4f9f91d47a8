#pragma once
// Runs one task against the development database server and collects what
// its owner receives: the status messages, parsed.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tasks/ManualMainLoop.h"
#include "tasks/ParallelBase.h"
#include "tasks/TaskSettings.h"
#include "tests/couch/CouchFixture.h"

namespace vel::test {

using TTaskParams = std::vector<std::pair<std::string, TTaskValue>>;

// The messages a task sent its owner, each parsed as JSON.
inline std::vector<TJson> RunTask(std::shared_ptr<TParallelBase> worker, const TTaskParams& params) {
  auto loop = std::make_shared<TManualMainLoop>();
  std::vector<TJson> messages;
  auto task = TTaskControl::Create(std::move(worker), "", loop);
  for (const auto& [name, value] : params) task->SetParameter(name, value);
  task->OnMessage([&messages](TTaskControl&, const TTaskMessage& msg) { messages.push_back(TJson::parse(msg.Data)); });
  task->Unobserved().Schedule();
  EXPECT_TRUE(task->WaitFor(std::chrono::seconds(60)));
  loop->RunPending();
  return messages;
}

// The task's last message (null when it sent none).
inline TJson LastMessage(const std::vector<TJson>& messages) { return messages.empty() ? TJson() : messages.back(); }

class TaskServerFixture : public CouchFixture {
 protected:
  void SetUp() override {
    CouchFixture::SetUp();
    TTaskSettings::SetStartDelay(std::chrono::milliseconds(0));
    TTaskSettings::SetEndPauses(false);
    SystemSettings settings = *TSettings::Get();
    settings.databaseUrl = TestDbServer::Shared().Url();
    TSettings::Set(settings);
  }

  void Put(const std::string& db, TJson doc) {
    const std::string rev = client->GetDocumentRevision(db, doc["_id"].get<std::string>());
    if (!rev.empty()) doc["_rev"] = rev;
    client->SaveDocument(db, doc);
  }

  void EnsureDatabase(const std::string& db) {
    if (!client->IsDatabaseAvailable(db)) client->CreateDatabase(db);
  }
};

}  // namespace vel::test
