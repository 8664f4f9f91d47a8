#pragma once
// The page bridge of the program: the error channel, what the native
// functions reach, and the bridge server whose `host` script the browser host
// injects into the program's pages. Made once the browser host and the host
// server exist; goes before them. Main thread.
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
  TBridgeHost(TChrome& chrome, IHostServer& hostServer, std::function<bool()> isWatchActive);

  TErrorChannel& Errors() { return FErrors; }
  TBridgeServer& Server() { return *FServer; }

 private:
  TErrorChannel FErrors;
  TNativeServices FServices;
  std::unique_ptr<TBridgeServer> FServer;
};

}  // namespace vel
