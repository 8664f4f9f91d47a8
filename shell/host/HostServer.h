#pragma once
// The base of the command service: the database server's port and
// generation, ending the program from the page (the window closes 100 ms
// after QuitApp, so the call returns to the page first), bringing the main
// window to the front for a second instance, and the application version.
// Main thread only.
#include <chrono>
#include <memory>
#include <string>

#include "couch/ICouchDB.h"
#include "shell/host/IHostServer.h"
#include "shell/host/LoopTimer.h"
#include "tasks/TaskControl.h"

namespace vel {

class IMainWindow;

class THostServer : public IHostServer {
 public:
  // Generations of the database server.
  static constexpr int kCouchBefore2 = 0;
  static constexpr int kCouchNotAnswering = 1;
  static constexpr int kCouch2OrLater = 2;
  // How long shut-down waits for a running upgrade task.
  static constexpr std::chrono::milliseconds kUpgradeEndLimit = std::chrono::seconds(10);

  // A client on the configured database URL; the port is that URL's. The
  // generation stays "not answering" until ProbeCouchVersion.
  THostServer();
  // Ends a running upgrade task, waiting up to kUpgradeEndLimit.
  ~THostServer() override;
  THostServer(const THostServer&) = delete;
  THostServer& operator=(const THostServer&) = delete;

  // The window that QuitApp closes and ShowMainWindow brings up. A request to
  // show that came before the window was set is carried out now.
  void SetMainWindow(IMainWindow* window);

  void QuitApp() override;
  void ShowMainWindow() override;
  std::string GetAppVersion() override;
  int CouchPort() const override { return FCouchPort; }
  int CouchVersion() const override { return FCouchVersion; }

  // Asks the database server for its version; run once the server has been
  // started.
  void ProbeCouchVersion();
  // The generation for a server's "version" text, by its major number.
  static int GenerationOf(const std::string& versionText);

 protected:
  void SelfCloseTimer();

  ICouchDBPtr FCouch;
  int FCouchPort = 5984;
  int FCouchVersion = kCouchNotAnswering;
  TLoopTimer FTimerSelfClose;
  std::shared_ptr<TTaskControl> taskUpgradeShards;

 private:
  IMainWindow* FMainWindow = nullptr;
  bool FShowPending = false;
};

}  // namespace vel
