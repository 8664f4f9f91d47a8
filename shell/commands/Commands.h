#pragma once
// The handlers of the native functions, by family. Each reads its arguments
// from the call and returns its value (see NativeTable.h); a failure is an
// exception, which the dispatch turns into the page's last error.
#include "shell/commands/NativeCall.h"

namespace vel::cmd {

// The error channel.
TNativeResult RaiseError(TNativeCall& call);
TNativeResult GetLastError(TNativeCall& call);

// The command service's core: start-up errors, remote program type and the
// jobs statistics.
TNativeResult GetInitErrors(TNativeCall& call);
TNativeResult ReadRemoteAppTypeFromINI(TNativeCall& call);
TNativeResult GetJobsStats(TNativeCall& call);

// The host server: version and ending the program.
TNativeResult GetAppVersion(TNativeCall& call);
TNativeResult QuitApp(TNativeCall& call);

// Answered by the bridge itself.
TNativeResult GetAppName(TNativeCall& call);
TNativeResult GetHostIP(TNativeCall& call);
TNativeResult IsWatchActive(TNativeCall& call);
TNativeResult ExportTargetset(TNativeCall& call);

// Date and time formats of the user's locale.
TNativeResult GetTimeFormat(TNativeCall& call);
TNativeResult GetDateFormat(TNativeCall& call);

// A command whose part of the program is not in this version: raises.
TNativeResult NotBuilt(TNativeCall& call);

}  // namespace vel::cmd
