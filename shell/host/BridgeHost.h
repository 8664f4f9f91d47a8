#pragma once
// The page bridge of the program: what the native functions reach (the
// command service's error channel among them), and the bridge server whose
// `host` script the browser host injects into the program's pages. Made once
// the browser host and the command service exist; goes before them. Main
// thread.
#include <functional>
#include <memory>

#include "shell/commands/ErrorChannel.h"
#include "shell/commands/NativeCall.h"
#include "shell/host/BridgeServer.h"

namespace vel {

class TChrome;
class IHostServer;

class TBridgeHost {
 public:
  TBridgeHost(TChrome& chrome, IHostServer& hostServer, TErrorChannel& errors, std::function<bool()> isWatchActive);

  TErrorChannel& Errors() { return FErrors; }
  // Further services are set here before the page's first call.
  TNativeServices& Services() { return FServices; }
  TBridgeServer& Server() { return *FServer; }

 private:
  TErrorChannel& FErrors;
  TNativeServices FServices;
  std::unique_ptr<TBridgeServer> FServer;
};

}  // namespace vel
