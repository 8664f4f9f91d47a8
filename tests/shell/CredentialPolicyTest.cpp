// Which authentication challenges get the database account.
#include <gtest/gtest.h>

#include "common/Settings.h"
#include "shell/host/CredentialPolicy.h"

namespace vel::test {
namespace {

// Checks that a challenge gets the database account only when its host and port match the
// configured database URL and it comes neither from a proxy nor as a retry. Each row stores its
// URL in the settings before it asks the policy, which has to read them at that moment.
TEST(CredentialPolicyTest, OnlyTheConfiguredServerGetsTheAccountOnce) {
  struct Case {
    std::string databaseUrl;
    TAuthChallenge challenge;
    bool answered;
  };
  // Host names match without regard to case, a URL without a port means 80, and IPv6 brackets are
  // not part of the host. Another loopback address is a different host, and an unreadable URL
  // matches nothing.
  const Case cases[] = {
      {"http://127.0.0.1:5999/", {"127.0.0.1", 5999, false, false}, true},
      {"http://127.0.0.1:5999/", {"127.0.0.1", 5984, false, false}, false},
      {"http://127.0.0.1:5999/", {"127.0.1.1", 5999, false, false}, false},
      {"http://127.0.0.1:5999/", {"127.0.0.1", 5999, true, false}, false},
      {"http://127.0.0.1:5999/", {"127.0.0.1", 5999, false, true}, false},
      {"http://DB.example:5984/", {"db.example", 5984, false, false}, true},
      {"http://db.example/", {"db.example", 80, false, false}, true},
      {"http://[::1]:5999/", {"::1", 5999, false, false}, true},
      {"not a url", {"127.0.0.1", 5999, false, false}, false},
  };
  for (const auto& c : cases) {
    SystemSettings settings;
    settings.databaseUrl = c.databaseUrl;
    TSettings::Set(settings);
    EXPECT_EQ(TCredentialPolicy::AnswersWithDatabaseAccount(c.challenge), c.answered)
        << c.databaseUrl << " challenged by " << c.challenge.host << ":" << c.challenge.port
        << (c.challenge.forProxy ? " proxy" : "") << (c.challenge.isRetry ? " retry" : "");
  }
}

}  // namespace
}  // namespace vel::test
