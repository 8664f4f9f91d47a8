// Object families, reference documents, small checks and the data upgrade: the native functions of this family.
#include <stdexcept>

#include "shell/commands/Commands.h"
#include "shell/commands/Families.h"
#include "shell/service/ReportServer.h"

namespace vel::cmd {

namespace {

// Each handler below that needs the command service gets it here on every call, so a pointer still
// unset when the page calls ends in an exception instead of a null dereference.
TReportServer& Server(TNativeCall& call) {
  if (!call.Services().reportServer) throw std::runtime_error("no command service");
  return *call.Services().reportServer;
}

TNativeResult PerformV3Upgrade(TNativeCall& call) { return Server(call).PerformV3Upgrade(); }

// The one-line handlers pass the service's return value straight back as the page's answer;
// Text(n) reads the page's argument at position n, counted from 0.
TNativeResult GetConfigDoc(TNativeCall& call) { return Server(call).GetConfigDoc(); }
TNativeResult GetAnyConfigDoc(TNativeCall& call) { return Server(call).GetAnyConfigDoc(call.Text(0)); }
TNativeResult GetSpotDoc(TNativeCall& call) { return Server(call).GetSpotDoc(call.Text(0)); }
TNativeResult GetAutoMatch(TNativeCall& call) { return Server(call).GetAutoMatch(); }
TNativeResult GetPresses(TNativeCall& call) { return Server(call).GetPresses(); }
TNativeResult GetScoring(TNativeCall& call) { return Server(call).GetScoring(); }
TNativeResult GetPress(TNativeCall& call) { return Server(call).GetPress(call.Text(0)); }
TNativeResult GetStandardColors(TNativeCall& call) { return Server(call).GetStandardColors(); }
TNativeResult GetTVICurves(TNativeCall& call) { return Server(call).GetTVICurves(call.Text(0)); }
TNativeResult SaveTargetset(TNativeCall& call) { return Server(call).SaveTargetset(call.Text(0)); }

// nullopt stands for a command without a result. It is reached once the service's method has
// returned without throwing, so the page learns nothing more than that the call ended.
TNativeResult ImportData(TNativeCall& call) {
  Server(call).ImportData(call.Text(0), call.Text(1));
  return std::nullopt;
}

TNativeResult SaveJobFilter(TNativeCall& call) { return Server(call).SaveJobFilter(call.Text(0), call.Text(1)); }
TNativeResult DeleteJobFilter(TNativeCall& call) { return Server(call).DeleteJobFilter(call.Text(0)); }
TNativeResult CheckNeededTargetsetSetup(TNativeCall& call) { return Server(call).CheckNeededTargetsetSetup(); }

TNativeResult RecheckJobSyncStatus(TNativeCall& call) { return Server(call).RecheckJobSyncStatus(); }
TNativeResult GetNumberOfDocsInDB(TNativeCall& call) { return Server(call).GetNumberOfDocsInDB(call.Text(0)); }
TNativeResult GetRemoteNumberOfDocsExpected(TNativeCall& call) {
  return Server(call).GetRemoteNumberOfDocsExpected();
}

// No state of the sync goes back to the page; the call ends as soon as the service's method
// returns.
TNativeResult StartCentralSync(TNativeCall& call) {
  Server(call).StartCentralSync();
  return std::nullopt;
}

// Static on the service class, so this handler skips Server() and answers even while no command
// service is set.
TNativeResult GetActivePrinter(TNativeCall&) { return TReportServer::GetActivePrinter(); }

// Answered when the user has chosen or cancelled.
TNativeResult BrowseForConfigFolder(TNativeCall& call) {
  // Fetched before Defer, so a missing service throws while the call is still an ordinary one.
  TReportServer& server = Server(call);
  const std::string initialPath = call.Text(0);
  TNativeAnswer answer = call.Defer();
  // The callback may run after this handler has returned, so it captures the answer by value and
  // nothing of the call or the locals.
  server.BrowseForConfigFolder(initialPath, [answer](const std::string& folder) { answer.Value(folder); });
  // This is not the page's result: the call is deferred, and the page script keeps asking for it
  // by call id until answer.Value supplies the folder.
  return std::nullopt;
}

TNativeResult SetWidth(TNativeCall& call) {
  Server(call).SetWidth(call.Integer(0), call.Integer(1));
  return std::nullopt;
}

TNativeResult GetPermissionForAdmin(TNativeCall& call) { return Server(call).GetPermissionForAdmin(); }

}  // namespace

std::span<const TNativeBinding> ObjectBindings() {
  // Static because the span merely points at the array; an automatic one would be gone by the time
  // the caller reads it.
  static const TNativeBinding kBindings[] = {
      {"PerformV3Upgrade", PerformV3Upgrade},
      {"GetConfigDoc", GetConfigDoc},
      {"GetAnyConfigDoc", GetAnyConfigDoc},
      {"GetSpotDoc", GetSpotDoc},
      {"GetAutoMatch", GetAutoMatch},
      {"GetPresses", GetPresses},
      {"GetScoring", GetScoring},
      {"GetPress", GetPress},
      {"GetStandardColors", GetStandardColors},
      {"GetTVICurves", GetTVICurves},
      {"SaveTargetset", SaveTargetset},
      {"ImportData", ImportData},
      {"SaveJobFilter", SaveJobFilter},
      {"DeleteJobFilter", DeleteJobFilter},
      {"CheckNeededTargetsetSetup", CheckNeededTargetsetSetup},
      {"RecheckJobSyncStatus", RecheckJobSyncStatus},
      {"GetNumberOfDocsInDB", GetNumberOfDocsInDB},
      {"GetRemoteNumberOfDocsExpected", GetRemoteNumberOfDocsExpected},
      {"StartCentralSync", StartCentralSync},
      {"GetActivePrinter", GetActivePrinter},
      {"BrowseForConfigFolder", BrowseForConfigFolder},
      {"SetWidth", SetWidth},
      {"GetPermissionForAdmin", GetPermissionForAdmin},
  };
  return kBindings;
}

}  // namespace vel::cmd
