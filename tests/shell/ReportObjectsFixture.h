#pragma once
// A command service on the dev server whose object families were loaded, its
// native calls through the program's table, and documents put before it
// starts.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "shell/commands/NativeDispatch.h"
#include "shell/commands/NativeTable.h"
#include "tests/shell/ReportServerFixture.h"

namespace vel::test {

class ReportObjectsFixture : public ReportServerFixture {
 protected:
  static constexpr std::chrono::seconds kWait{20};

  // A server without any of the program's databases, then these documents
  // (database -> documents) in databases created for them.
  void Prepare(const std::vector<std::pair<std::string, TJson>>& docs = {}) {
    auto& db = TestDbServer::Shared();
    EmptyServer(db);
    TCouchDBIndy client(db.Url());
    for (auto [database, doc] : docs) {
      if (!client.IsDatabaseAvailable(database)) client.CreateDatabase(database);
      client.SaveDocument(database, doc);
    }
  }

  // Starts the service and waits for its object families.
  TReportServer& Start() {
    broadcasts.clear();
    MakeService().Bootstrap();
    EXPECT_TRUE(messages.empty()) << messages.front();
    EXPECT_TRUE(WaitFor("initialized"));
    // The jobs statistics of the start-up arrive on their own.
    EXPECT_TRUE(WaitFor("refresh:jobsstats"));
    return *service;
  }

  // Runs background results until the id was broadcast `times` times.
  bool WaitFor(const std::string& id, int times = 1) {
    return loop->RunUntil([&] { return Count(id) >= times; }, kWait);
  }

  // A native call through the program's table; its answer as the bridge
  // sends it: {"r": value}, or {} for undefined. A deferred answer is waited
  // for.
  TJson Call(const std::string& name, const TJson& arguments = TJson::array()) {
    TNativeServices services;
    services.hostServer = service.get();
    services.errors = &service->Errors();
    services.reportServer = service.get();
    auto answer = std::make_shared<std::string>();
    DispatchNative(NativeTable(), name, arguments, services, [answer](const std::string& a) { *answer = a; });
    EXPECT_TRUE(loop->RunUntil([&] { return !answer->empty(); }, kWait)) << name << " never answered";
    return answer->empty() ? TJson() : TJson::parse(*answer);
  }
  // The JSON text answer of a call, parsed.
  TJson CallJson(const std::string& name, const TJson& arguments = TJson::array()) {
    const TJson answer = Call(name, arguments);
    EXPECT_TRUE(answer.contains("r")) << name << ": " << answer.dump() << " " << service->GetLastError();
    return answer.contains("r") ? TJson::parse(answer["r"].get<std::string>()) : TJson();
  }
  TJson LastError() const { return TJson::parse(service->GetLastError()); }
};

}  // namespace vel::test
