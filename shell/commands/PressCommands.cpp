// Presses, auto-match and aliases: the native functions of this family.
#include <stdexcept>

#include "shell/commands/Commands.h"
#include "shell/commands/Families.h"
#include "shell/service/ReportServer.h"

namespace vel::cmd {

namespace {

// Runs before the arguments are read, as C++17 evaluates the object of a member call first, so
// without a service the handler throws before touching them.
TReportServer& Server(TNativeCall& call) {
  if (!call.Services().reportServer) throw std::runtime_error("no command service");
  return *call.Services().reportServer;
}

// The second argument, the press's name before the edit, is of no use.
TNativeResult SavePress(TNativeCall& call) { return Server(call).SavePress(call.Text(0)); }
// The save handlers return what the service answers, so the page gets a result from a save instead
// of the bare end of the call.
TNativeResult SaveAutoMatch(TNativeCall& call) { return Server(call).SaveAutoMatch(call.Text(0)); }
TNativeResult SaveAliasDoc(TNativeCall& call) { return Server(call).SaveAliasDoc(call.Text(0)); }
TNativeResult SaveAliasExtDoc(TNativeCall& call) { return Server(call).SaveAliasExtDoc(call.Text(0)); }
TNativeResult SaveTargetsetAliasDoc(TNativeCall& call) { return Server(call).SaveTargetsetAliasDoc(call.Text(0)); }
// The three reads take nothing from the page; the service alone settles which document comes back.
TNativeResult GetAliasDoc(TNativeCall& call) { return Server(call).GetAliasDoc(); }
TNativeResult GetAliasExtDoc(TNativeCall& call) { return Server(call).GetAliasExtDoc(); }
TNativeResult GetTargetsetAliasDoc(TNativeCall& call) { return Server(call).GetTargetsetAliasDoc(); }

}  // namespace

std::span<const TNativeBinding> PressBindings() {
  // The returned span holds a pointer and a length, so the array has to outlive the call.
  static const TNativeBinding kBindings[] = {
      {"SavePress", SavePress},       {"SaveAutoMatch", SaveAutoMatch},
      {"SaveAliasDoc", SaveAliasDoc}, {"SaveAliasExtDoc", SaveAliasExtDoc},
      {"SaveTargetsetAliasDoc", SaveTargetsetAliasDoc}, {"GetAliasDoc", GetAliasDoc},
      {"GetAliasExtDoc", GetAliasExtDoc}, {"GetTargetsetAliasDoc", GetTargetsetAliasDoc}};
  return kBindings;
}

}  // namespace vel::cmd
