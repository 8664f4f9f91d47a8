/*
 * Keeps what the page may ask about the program and its database server. The constructor derives
 * the client and port from the settings, while the generation is filled in only by
 * ProbeCouchVersion. Quitting goes through a one-shot timer to the window, and a request to show
 * the window is remembered until SetMainWindow supplies one.
 */
#include "shell/host/HostServer.h"

#include <spdlog/spdlog.h>

#include <cctype>
#include <exception>

#include "common/App.h"
#include "common/Settings.h"
#include "couch/CouchDBIndy.h"
#include "shell/host/CredentialPolicy.h"
#include "shell/host/MainWindow.h"

namespace vel {

THostServer::THostServer() : FTimerSelfClose(std::chrono::milliseconds(100), /*oneShot=*/true) {
  const std::string url = TSettings::Get()->databaseUrl;
  FCouch = std::make_shared<TCouchDBIndy>(url);
  std::string host;
  int port = 0;
  // A URL that is not http(s) leaves FCouchPort at its default of 5984.
  if (TCredentialPolicy::HostAndPort(url, host, port)) FCouchPort = port;
  FTimerSelfClose.SetHandler([this] { SelfCloseTimer(); });
}

THostServer::~THostServer() {
  if (!taskUpgradeShards) return;
  try {
    if (!taskUpgradeShards->Terminate(kUpgradeEndLimit))
      spdlog::warn("The upgrade task did not end within {} s", kUpgradeEndLimit.count() / 1000);
  } catch (const std::exception& e) {
    // Logged and swallowed, because an exception leaving a destructor would end the process.
    spdlog::warn("Ending the upgrade task failed: {}", e.what());
  }
}

void THostServer::SetMainWindow(IMainWindow* window) {
  FMainWindow = window;
  if (FMainWindow && FShowPending) {
    FShowPending = false;
    FMainWindow->BringToFront();
  }
}

// A second call within the 100 ms changes nothing, since enabling a running timer does not restart
// it.
void THostServer::QuitApp() { FTimerSelfClose.SetEnabled(true); }

void THostServer::SelfCloseTimer() {
  if (FMainWindow) FMainWindow->CloseWindow();
}

void THostServer::ShowMainWindow() {
  if (FMainWindow)
    FMainWindow->BringToFront();
  else
    FShowPending = true;
}

std::string THostServer::GetAppVersion() { return TApp::GetAppVersion(); }

// "3.1.0" gives major 3 and kCouch2OrLater, "1.6.1" gives kCouchBefore2, and text without a
// leading number gives kCouchNotAnswering.
int THostServer::GenerationOf(const std::string& versionText) {
  size_t i = 0;
  while (i < versionText.size() && std::isspace(static_cast<unsigned char>(versionText[i]))) ++i;
  long major = 0;
  size_t digits = 0;
  for (; i < versionText.size() && std::isdigit(static_cast<unsigned char>(versionText[i])); ++i, ++digits) {
    // Stops adding digits once major has six of them, so a very long number cannot overflow;
    // digits still counts on.
    if (major < 100000) major = major * 10 + (versionText[i] - '0');
  }
  if (digits == 0) return kCouchNotAnswering;
  return major < 2 ? kCouchBefore2 : kCouch2OrLater;
}

void THostServer::ProbeCouchVersion() {
  try {
    const TJson answer = FCouch->GetDatabaseInfo("");
    const auto version = answer.is_object() ? answer.find("version") : answer.end();
    FCouchVersion =
        version != answer.end() && version->is_string() ? GenerationOf(version->get<std::string>()) : kCouchNotAnswering;
  } catch (const std::exception& e) {
    spdlog::info("The database server did not tell its version: {}", e.what());
    FCouchVersion = kCouchNotAnswering;
  }
}

}  // namespace vel
