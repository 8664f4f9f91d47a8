#pragma once
// Which HTTP authentication challenges of the page the browser host answers
// with the database account: only those of the configured database server
// itself (its host and port), never a proxy's, and never a second time for
// the same request (a refused account is not offered again).
#include <string>

namespace vel {

struct TAuthChallenge {
  std::string host;
  int port = 0;
  bool forProxy = false;
  bool isRetry = false;
};

class TCredentialPolicy {
 public:
  // True when the challenge gets the database account of the system settings.
  static bool AnswersWithDatabaseAccount(const TAuthChallenge& challenge);
  // Host (lower case, IPv6 without brackets) and port of an http(s) URL; port
  // 80 / 443 when the URL names none. False for anything else.
  static bool HostAndPort(const std::string& url, std::string& host, int& port);
};

}  // namespace vel
