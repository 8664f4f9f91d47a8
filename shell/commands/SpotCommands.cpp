// Spot colours: the native functions of this family.
#include <stdexcept>

#include "shell/commands/Commands.h"
#include "shell/commands/Families.h"
#include "shell/service/ReportServer.h"

namespace vel::cmd {

namespace {

// Throws instead of returning null, so the handlers can use the reference without a check of their
// own.
TReportServer& Server(TNativeCall& call) {
  if (!call.Services().reportServer) throw std::runtime_error("no command service");
  return *call.Services().reportServer;
}

TNativeResult GetFreshSpot(TNativeCall& call) {
  // All five arguments are text, so two swapped positions would still compile; the order has to
  // match the page's parameter list.
  return Server(call).GetFreshSpot(call.Text(0), call.Text(1), call.Text(2), call.Text(3), call.Text(4));
}

TNativeResult SaveSpotTargetset(TNativeCall& call) { return Server(call).SaveSpotTargetset(call.Text(0)); }

TNativeResult DeleteSpot(TNativeCall& call) {
  Server(call).DeleteSpot(call.Text(0));
  return std::nullopt;
}

// The dialog commands answer the page once the dialog was answered.
TNativeResult ImportSpots(TNativeCall& call) {
  TReportServer& server = Server(call);
  // Filled by position: 0 target set, 1 and 2 densities, 3 and 4 delta E, 5 curve, 6 overwrite, 7
  // density filter. A new argument in the middle shifts the indexes after it.
  TReportServer::TSpotImport import;
  import.targetsetId = call.Text(0);
  import.density1 = call.Real(1);
  import.density2 = call.Real(2);
  import.deltaE1 = call.Real(3);
  import.deltaE2 = call.Real(4);
  import.tviCurve = call.Text(5);
  import.overwrite = call.Boolean(6);
  import.densityFilter = call.Text(7);
  // Deferred after the service and the arguments have been fetched, so the call is not held back
  // before the import can start.
  TNativeAnswer answer = call.Defer();
  // The page gets no value; the callback just ends its wait, so the service has to call it for the
  // page to go on.
  server.ImportSpots(import, [answer] { answer.Value(std::nullopt); });
  return std::nullopt;
}

TNativeResult ExportSpotsCXF(TNativeCall& call) {
  TReportServer& server = Server(call);
  const std::string name = call.Text(0);
  // From here the page waits for the callback below, which holds its own copy of the answer.
  TNativeAnswer answer = call.Defer();
  server.ExportSpotsCXF(name, [answer] { answer.Value(std::nullopt); });
  return std::nullopt;
}

}  // namespace

std::span<const TNativeBinding> SpotBindings() {
  // Static, as the span returned does not own the entries.
  static const TNativeBinding kBindings[] = {{"GetFreshSpot", GetFreshSpot},
                                             {"SaveSpotTargetset", SaveSpotTargetset},
                                             {"DeleteSpot", DeleteSpot},
                                             {"ImportSpots", ImportSpots},
                                             {"ExportSpotsCXF", ExportSpotsCXF}};
  return kBindings;
}

}  // namespace vel::cmd
