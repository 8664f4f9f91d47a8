#include <stdexcept>

#include "shell/commands/Commands.h"
#include "shell/host/IHostServer.h"

namespace vel::cmd {

namespace {
IHostServer& Host(TNativeCall& call) {
  if (!call.Services().hostServer) throw std::runtime_error("no host server");
  return *call.Services().hostServer;
}
}  // namespace

TNativeResult GetAppVersion(TNativeCall& call) { return Host(call).GetAppVersion(); }

TNativeResult QuitApp(TNativeCall& call) {
  // Returns at once: the host server closes the window a little later.
  Host(call).QuitApp();
  return std::nullopt;
}

}  // namespace vel::cmd
