#pragma once
// Tests against the development database server: the system settings carry
// its password, every test works in databases of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "common/Settings.h"
#include "couch/CouchDBIndy.h"
#include "tests/support/TestDbServer.h"

namespace vel::test {

inline void UseDatabasePassword(const std::string& password, const std::string& defaultUserPassword = "welcome-1") {
  SystemSettings settings;
  settings.databasePassword = password;
  settings.defaultUserPassword = defaultUserPassword;
  TSettings::Set(settings);
}

// The same JSON whatever the order of object members.
inline nlohmann::json Unordered(const TJson& value) { return nlohmann::json::parse(value.dump()); }
inline nlohmann::json Unordered(const char* text) { return nlohmann::json::parse(text); }

class CouchFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& server = TestDbServer::Shared();
    UseDatabasePassword(server.Password());
    client = std::make_shared<TCouchDBIndy>(server.Url());
  }

  // A new, empty database with a name of its own.
  std::string NewDatabase() {
    static std::atomic<int> counter{0};
    std::string name = "db" + std::to_string(++counter);
    client->CreateDatabase(name);
    return name;
  }

  std::shared_ptr<ICouchDB> client;
};

}  // namespace vel::test
