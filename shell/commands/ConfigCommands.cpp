// Configuration and settings: the native functions of this family.
#include <stdexcept>

#include "shell/commands/Commands.h"
#include "shell/commands/Families.h"
#include "shell/service/ReportServer.h"

namespace vel::cmd {

namespace {

// Resolves the command service for the handlers of this family. The pointer is tested at every
// call, so a handler run without a service ends in an exception before it reads any argument or
// touches a null pointer.
TReportServer& Server(TNativeCall& call) {
  if (!call.Services().reportServer) throw std::runtime_error("no command service");
  return *call.Services().reportServer;
}

// Hands the service's own result back to the page, while the other save handlers here answer with
// an empty result.
TNativeResult SaveConfigDoc(TNativeCall& call) { return Server(call).SaveConfigDoc(call.Text(0)); }

TNativeResult SaveConfigString(TNativeCall& call) {
  Server(call).SaveConfigString(call.Text(0), call.Text(1));
  return std::nullopt;
}

TNativeResult SaveAutoStartWatch(TNativeCall& call) {
  Server(call).SaveAutoStartWatch(call.Boolean(0));
  return std::nullopt;
}

TNativeResult SaveJobListSort(TNativeCall& call) {
  Server(call).SaveJobListSort(call.Text(0), call.Integer(1));
  return std::nullopt;
}

TNativeResult GetCurrentDoc(TNativeCall& call) { return Server(call).GetCurrentDoc(); }

TNativeResult GetPDFConfig(TNativeCall& call) { return Server(call).GetPDFConfig(); }

TNativeResult SavePDFConfig(TNativeCall& call) {
  Server(call).SavePDFConfig(call.Text(0));
  return std::nullopt;
}

TNativeResult SetLanguage(TNativeCall& call) {
  Server(call).SetLanguage(call.Text(0));
  return std::nullopt;
}

// The path arrives through a callback, so the empty result returned here isn't the answer. The
// service is resolved before Defer, so a missing one raises while the call is still an ordinary
// one. The lambda holds its own copy of the answer, because the local one ends with this function.
TNativeResult BrowseForImageFile(TNativeCall& call) {
  TReportServer& server = Server(call);
  const TNativeAnswer answer = call.Defer();
  server.BrowseForImageFile(call.Text(0), [answer](const std::string& path) { answer.Value(TJson(path)); });
  return std::nullopt;
}

}  // namespace

// The table is static because the returned span only points at it and must stay valid after the
// return. The handlers have internal linkage, so a new one is reachable from outside only through
// a row here.
std::span<const TNativeBinding> ConfigBindings() {
  static const TNativeBinding kBindings[] = {{"SaveConfigDoc", SaveConfigDoc},
                                             {"SaveConfigString", SaveConfigString},
                                             {"SaveAutoStartWatch", SaveAutoStartWatch},
                                             {"SaveJobListSort", SaveJobListSort},
                                             {"GetCurrentDoc", GetCurrentDoc},
                                             {"GetPDFConfig", GetPDFConfig},
                                             {"SavePDFConfig", SavePDFConfig},
                                             {"SetLanguage", SetLanguage},
                                             {"BrowseForImageFile", BrowseForImageFile}};
  return kBindings;
}

}  // namespace vel::cmd
