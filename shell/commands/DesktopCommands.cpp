// The window and the desktop: the native functions of this family.
#include <stdexcept>

#include "common/App.h"
#include "shell/commands/Commands.h"
#include "shell/commands/Families.h"
#include "shell/service/ReportServer.h"
#include "shell/service/WindowCommands.h"

namespace vel::cmd {

namespace {

// The window commands are reached through the report server, so there are two ways to have none:
// no server, or a server without a window. Both end in the same exception.
TWindowCommands& Window(TNativeCall& call) {
  TReportServer* server = call.Services().reportServer;
  TWindowCommands* commands = server ? server->WindowCommands() : nullptr;
  if (!commands) throw std::runtime_error("no main window");
  return *commands;
}

TNativeResult SetActiveMonitor(TNativeCall& call) {
  Window(call).SetActiveMonitor(call.Integer(0));
  return std::nullopt;
}

TNativeResult MinimizeApp(TNativeCall& call) {
  Window(call).MinimizeApp();
  return std::nullopt;
}

// A keyboard program that cannot start is named with the reason.
TNativeResult ShowOSK(TNativeCall& call) {
  // Stands outside the try block, so a missing window leaves as an exception, while a failed start
  // is caught and reported below.
  TWindowCommands& window = Window(call);
  try {
    window.ShowOSK();
  } catch (const std::exception& e) {
    // The server pointer needs no test here, because Window has already thrown if it was null.
    // After the report the handler returns normally, with an empty result.
    call.Services().reportServer->RaiseError("The on-screen keyboard cannot be started", e.what());
  }
  return std::nullopt;
}

TNativeResult OpenInBrowser(TNativeCall& call) {
  Window(call).OpenInBrowser(call.Text(0));
  return std::nullopt;
}

// The workstation's address needs no window.
TNativeResult GetLocalIP(TNativeCall&) { return TApp::LocalIP(); }

TNativeResult TestAnything(TNativeCall&) { return std::nullopt; }

}  // namespace

// The span refers to the static array, which is built at the first call and shared by later ones.
std::span<const TNativeBinding> DesktopBindings() {
  static const TNativeBinding kBindings[] = {
      {"SetActiveMonitor", SetActiveMonitor}, {"MinimizeApp", MinimizeApp},   {"ShowOSK", ShowOSK},
      {"OpenInBrowser", OpenInBrowser},       {"GetLocalIP", GetLocalIP},     {"TestAnything", TestAnything},
  };
  return kBindings;
}

}  // namespace vel::cmd
