// CTP export: the native functions of this family.
#include <stdexcept>

#include "shell/commands/Commands.h"
#include "shell/commands/Families.h"
#include "shell/service/ReportServer.h"

namespace vel::cmd {

namespace {

// Throws when the call carries no report server, so the handlers below can use the reference
// without a null test of their own.
TReportServer& Server(TNativeCall& call) {
  if (!call.Services().reportServer) throw std::runtime_error("no command service");
  return *call.Services().reportServer;
}

TNativeResult ExportCTP(TNativeCall& call) {
  Server(call).ExportCTP(call.Text(0));
  return std::nullopt;
}

TNativeResult GetCTPSaveStats(TNativeCall& call) { return Server(call).GetCTPSaveStats(); }

TNativeResult GetCTPResults(TNativeCall& call) { return Server(call).GetCTPResults(); }

TNativeResult GetCTPLogs(TNativeCall& call) { return Server(call).GetCTPLogs(); }

// The flag is argument 0 and the number argument 1; both go on unchanged, so any range check is
// left to the service.
TNativeResult StartAutoCTP(TNativeCall& call) {
  Server(call).StartAutoCTP(call.Boolean(0), call.Integer(1));
  return std::nullopt;
}

}  // namespace

// Pairs each name with its handler. The array is static since the span doesn't own its rows, and a
// local array would leave the caller with dangling ones.
std::span<const TNativeBinding> CtpBindings() {
  static const TNativeBinding kBindings[] = {{"ExportCTP", ExportCTP},
                                             {"GetCTPSaveStats", GetCTPSaveStats},
                                             {"GetCTPResults", GetCTPResults},
                                             {"GetCTPLogs", GetCTPLogs},
                                             {"StartAutoCTP", StartAutoCTP}};
  return kBindings;
}

}  // namespace vel::cmd
