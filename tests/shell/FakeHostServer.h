#pragma once
// The program's host as the bridge and page tests need it: a fixed version
// and database port, and a count of the quit requests.
#include <string>

#include "shell/host/IHostServer.h"

namespace vel::test {

struct FakeHostServer : IHostServer {
  int quits = 0;
  void QuitApp() override { ++quits; }
  void ShowMainWindow() override {}
  std::string GetAppVersion() override { return "1.2.3"; }
  int CouchPort() const override { return 5984; }
  int CouchVersion() const override { return 2; }
};

}  // namespace vel::test
