// The hot folder: the native functions of this family.
#include <stdexcept>

#include "shell/commands/Commands.h"
#include "shell/commands/Families.h"
#include "shell/service/ReportServer.h"

namespace vel::cmd {

namespace {

TReportServer& Server(TNativeCall& call) {
  // Throwing here ends the handler; DispatchNative turns it into the page's last error and an
  // undefined result.
  if (!call.Services().reportServer) throw std::runtime_error("no command service");
  return *call.Services().reportServer;
}

// A missing argument reads as false. The row expects a Boolean, so any other type of value fails
// the call.
TNativeResult StartWatch(TNativeCall& call) { return Server(call).StartWatch(call.Boolean(0)); }

TNativeResult GetReportsQueue(TNativeCall& call) { return Server(call).GetReportsQueue(); }

TNativeResult GetNewIndexDoc(TNativeCall& call) { return Server(call).GetNewIndexDoc(); }

}  // namespace

std::span<const TNativeBinding> IntakeBindings() {
  // Static storage keeps the returned span valid.
  static const TNativeBinding kBindings[] = {
      {"StartWatch", StartWatch}, {"GetReportsQueue", GetReportsQueue}, {"GetNewIndexDoc", GetNewIndexDoc}};
  return kBindings;
}

}  // namespace vel::cmd
