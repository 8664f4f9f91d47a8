/*
 * Answers page calls from constants, settings, date formats and service callbacks, without the
 * command service; NotBuilt is the placeholder for rows that no family binds.
 */
#include <stdexcept>

#include "shell/commands/Commands.h"
#include "shell/commands/NativeTable.h"
#include "common/Str.h"
#include "tasks/TaskSettings.h"

namespace vel::cmd {

TNativeResult GetAppName(TNativeCall&) { return "QDReport"; }

TNativeResult GetHostIP(TNativeCall&) {
  const std::string remote = TTaskSettings::RemoteHost();
  return remote.empty() ? std::string("127.0.0.1") : remote;
}

TNativeResult IsWatchActive(TNativeCall& call) {
  const auto& active = call.Services().isWatchActive;
  // An unset callback reads as a stopped watch, not as an error.
  return active ? active() : false;
}

TNativeResult ExportTargetset(TNativeCall& call) {
  auto& services = call.Services();
  if (!services.exportTargetset) throw std::runtime_error("no target-set controller");
  const std::string path = services.exportTargetset(call.Text(0));
  // With no path there is nothing to show; a missing revealFile skips only this step, the export
  // stands.
  if (!path.empty() && services.revealFile) services.revealFile(path);
  return std::nullopt;
}

TNativeResult GetTimeFormat(TNativeCall&) { return TStr::GetTimeFormat(); }

TNativeResult GetDateFormat(TNativeCall&) { return TStr::GetDateFormat(false); }

TNativeResult NotBuilt(TNativeCall& call) {
  throw std::runtime_error("the command " + std::string(call.Name()) + " is not available in this version");
}

}  // namespace vel::cmd
