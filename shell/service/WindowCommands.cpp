#include "shell/service/WindowCommands.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <utility>

#include "common/App.h"
#include "common/ChildProcess.h"
#include "common/Settings.h"
#include "couch/UrlEncoding.h"
#include "shell/host/Chrome.h"

namespace vel {

TWindowCommands::TWindowCommands(GtkWindow* window, const TDesktop& desktop, IActiveMonitorStore& monitorStore,
                                 TOptions options)
    : FWindow(window), FDesktop(desktop), FMonitorStore(monitorStore), FOptions(std::move(options)) {}

void TWindowCommands::SetActiveMonitor(int monitorIndex) {
  if (FWindow) TChrome::SetFullScreen(FWindow, monitorIndex);
  if (monitorIndex != FMonitorStore.Configured()) FMonitorStore.Store(monitorIndex);
}

void TWindowCommands::RepositionWindowOnMonitor() { SetActiveMonitor(FMonitorStore.Configured()); }

void TWindowCommands::MinimizeApp() {
  if (FWindow) gtk_window_iconify(FWindow);
}

void TWindowCommands::ShowOSK() {
  const std::string& program = FOptions.keyboardProgram;
  if (program.empty()) return;
  const std::string processName = std::filesystem::path(program).filename().string();
  if (TApp::IsProcessRunning(processName)) {
    spdlog::info("on-screen keyboard {} already runs", processName);
    return;
  }
  ChildCommand command;
  command.argv = {program};
  ReapInBackground(SpawnDetached(command));
}

std::string TWindowCommands::RawDatabaseUrl(const std::string& databaseName) {
  std::string url = TSettings::Get()->databaseUrl;
  if (url.empty() || url.back() != '/') url += '/';
  return url + "_utils/#database/" + EncodeUrlComponent(databaseName, false) + "/_all_docs";
}

void TWindowCommands::OpenInBrowser(const std::string& what) {
  if (what != "raw_database") return;
  const std::string database = FOptions.currentJobDatabase ? FOptions.currentJobDatabase() : std::string();
  FDesktop.OpenWithDefault(RawDatabaseUrl(database));
}

std::string TWindowCommands::GetLocalIP() const { return TApp::LocalIP(); }

}  // namespace vel
