/*
 * Fills the services the native functions reach, then builds the bridge server from the native
 * table and those services, and last registers its script, which needs the finished server.
 */
#include "shell/host/BridgeHost.h"

#include "shell/commands/RevealFile.h"
#include "shell/host/Chrome.h"

namespace vel {

TBridgeHost::TBridgeHost(TChrome& chrome, IHostServer& hostServer, TErrorChannel& errors,
                         std::function<bool()> isWatchActive)
    : FErrors(errors) {
  FServices.hostServer = &hostServer;
  FServices.errors = &FErrors;
  FServices.isWatchActive = std::move(isWatchActive);
  FServices.revealFile = RevealFile;
  FServer = std::make_unique<TBridgeServer>(NativeTable(), FServices);
  chrome.RegisterExtension(FServer->Script());
}

}  // namespace vel
