/*
 * Passes three page calls to the command service: GetInitErrors returns no value to the page, the
 * other two return the service's answer, and without a service each throws.
 */
#include <stdexcept>

#include "shell/commands/Commands.h"
#include "shell/service/ReportServer.h"

namespace vel::cmd {

namespace {
TReportServer& Server(TNativeCall& call) {
  if (!call.Services().reportServer) throw std::runtime_error("no command service");
  return *call.Services().reportServer;
}
}  // namespace

TNativeResult GetInitErrors(TNativeCall& call) {
  Server(call).GetInitErrors();
  return std::nullopt;
}

TNativeResult ReadRemoteAppTypeFromINI(TNativeCall& call) { return Server(call).ReadRemoteAppTypeFromINI(); }

TNativeResult GetJobsStats(TNativeCall& call) { return Server(call).GetJobsStats(); }

}  // namespace vel::cmd
