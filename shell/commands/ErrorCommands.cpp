/*
 * Passes the page's own error reports to the shared error channel and reads the last error back;
 * without a channel the handlers throw, which fails the call.
 */
#include "shell/commands/Commands.h"
#include "shell/commands/ErrorChannel.h"

#include <stdexcept>

namespace vel::cmd {

namespace {
TErrorChannel& Errors(TNativeCall& call) {
  if (!call.Services().errors) throw std::runtime_error("no error channel");
  return *call.Services().errors;
}
}  // namespace

TNativeResult RaiseError(TNativeCall& call) {
  Errors(call).RaiseError(call.Text(0), call.Text(1));
  return std::nullopt;
}

TNativeResult GetLastError(TNativeCall& call) { return Errors(call).GetLastError(); }

}  // namespace vel::cmd
