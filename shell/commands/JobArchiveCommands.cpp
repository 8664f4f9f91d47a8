// Job archives and deletion: the native functions of this family.
#include <stdexcept>

#include "shell/commands/Commands.h"
#include "shell/commands/Families.h"
#include "shell/service/ReportServer.h"

namespace vel::cmd {

namespace {

TReportServer& Server(TNativeCall& call) {
  if (!call.Services().reportServer) throw std::runtime_error("no command service");
  return *call.Services().reportServer;
}

TNativeResult DeleteJobs(TNativeCall& call) {
  Server(call).DeleteJobs(call.Text(0));
  return std::nullopt;
}

TNativeResult ExportJob(TNativeCall& call) {
  TReportServer& server = Server(call);
  // Defer makes DispatchNative ignore the nullopt returned below; the page hears back when the
  // callback runs. The service is fetched first, so a missing one throws before the call is
  // deferred.
  const TNativeAnswer answer = call.Defer();
  // The answer is captured by value because the call object is gone once DispatchNative returns;
  // if the server drops the callback unrun, the last copy answers undefined.
  server.ExportJob(call.Text(0), [answer] { answer.Value(std::nullopt); });
  return std::nullopt;
}

TNativeResult ImportJob(TNativeCall& call) {
  TReportServer& server = Server(call);
  const TNativeAnswer answer = call.Defer();
  // Same path as ExportJob, but the page passes no argument.
  server.ImportJob([answer] { answer.Value(std::nullopt); });
  return std::nullopt;
}

TNativeResult GetJobsTrendData(TNativeCall& call) { return Server(call).GetJobsTrendData(call.Boolean(0)); }

}  // namespace

std::span<const TNativeBinding> JobArchiveBindings() {
  static const TNativeBinding kBindings[] = {{"DeleteJobs", DeleteJobs},
                                             {"ExportJob", ExportJob},
                                             {"ImportJob", ImportJob},
                                             {"GetJobsTrendData", GetJobsTrendData}};
  return kBindings;
}

}  // namespace vel::cmd
