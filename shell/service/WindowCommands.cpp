/*
 * Carries out the page's window and desktop commands through GTK, the monitor store, the process
 * list and the default browser. Window calls are skipped without a window, but a monitor choice is
 * still stored. The keyboard start first looks for a running instance, both by program name and as
 * a script under an interpreter, and remembers the process it starts for the next call.
 */
#include "shell/service/WindowCommands.h"

#include <spdlog/spdlog.h>

#include <signal.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "common/App.h"
#include "common/ChildProcess.h"
#include "common/Settings.h"
#include "couch/UrlEncoding.h"
#include "shell/host/Chrome.h"

namespace vel {

namespace {

// A process runs the script of that name: its second argument (the first
// is the interpreter) ends in the name.
bool IsScriptRunning(const std::string& name) {
  // With the error code, a /proc that cannot be opened gives an empty loop and the answer false
  // instead of an exception.
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream in(entry.path() / "cmdline", std::ios::binary);
    if (!in) continue;
    const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t first = line.find('\0');
    // Arguments in cmdline are separated by NUL bytes. Text without one, such as the empty cmdline
    // of a kernel thread, has no second argument to check.
    if (first == std::string::npos) continue;
    const std::size_t second = line.find('\0', first + 1);
    // For "/usr/bin/python3", NUL, "/usr/bin/onboard", NUL, first is 16 and second is 33, so 16
    // characters from position 17 are taken. Without a second NUL the rest of the line is the
    // script.
    const std::string script = line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
    if (!script.empty() && std::filesystem::path(script).filename() == name) return true;
  }
  return false;
}

}  // namespace

TWindowCommands::TWindowCommands(GtkWindow* window, const TDesktop& desktop, IActiveMonitorStore& monitorStore,
                                 TOptions options)
    : FWindow(window), FDesktop(desktop), FMonitorStore(monitorStore), FOptions(std::move(options)) {}

void TWindowCommands::SetActiveMonitor(int monitorIndex) {
  if (FWindow) TChrome::SetFullScreen(FWindow, monitorIndex);
  // Repositioning passes the configured index itself, so it moves the window without writing the
  // store.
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
  // The one started last is reaped when it ends, so a signal 0 finds it only
  // while it runs.
  const bool ours = FKeyboard > 0 && ::kill(FKeyboard, 0) == 0;
  // The test for a process id above 0 matters: kill with id 0 addresses the caller's own process
  // group and would succeed before any keyboard was started.
  if (ours || TApp::IsProcessRunning(processName) || IsScriptRunning(processName)) {
    spdlog::info("on-screen keyboard {} already runs", processName);
    return;
  }
  ChildCommand command;
  command.argv = {program};
  FKeyboard = SpawnDetached(command);
  // An ended child that nobody reaps stays a zombie, which signal 0 still finds; the keyboard
  // could then not be started again.
  ReapInBackground(FKeyboard);
}

std::string TWindowCommands::RawDatabaseUrl(const std::string& databaseName) {
  std::string url = TSettings::Get()->databaseUrl;
  // The empty test must come first, as back() on an empty string is undefined.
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
