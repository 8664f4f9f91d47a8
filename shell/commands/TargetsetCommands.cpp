// Target sets: the native functions of this family. The reads, imports and
// the ink-target save go to the command service's target-set controller; the
// object reloads and the task commands to the service itself.
#include <stdexcept>
#include <string>

#include "shell/TargetsetsController.h"
#include "shell/commands/Commands.h"
#include "shell/commands/Families.h"
#include "shell/service/ReportServer.h"

namespace vel::cmd {

namespace {

// Also guards the handlers that go through Controller(), since that helper starts here.
TReportServer& Server(TNativeCall& call) {
  if (!call.Services().reportServer) throw std::runtime_error("no command service");
  return *call.Services().reportServer;
}

// Looked up anew for each call and not stored, so the handlers hold no controller of their own
// between calls.
ITargetsetsController& Controller(TNativeCall& call) { return Server(call).TargetsetsController(); }

TNativeResult GetInktarget(TNativeCall& call) { return Controller(call).GetInktarget(call.Text(0), call.Text(1)); }

TNativeResult GetTargetsets(TNativeCall& call) { return Controller(call).GetTargetsets(); }

TNativeResult GetSpotTargetsets(TNativeCall& call) { return Controller(call).GetSpotTargetsets(); }

// Object(0) is used where the controller wants a JSON object; the page script sends that kind of
// argument as its text.
TNativeResult ImportCGATS(TNativeCall& call) {
  Controller(call).ImportCGATS(call.Object(0));
  return std::nullopt;
}

TNativeResult ImportTargetsetsFromPreinstalled(TNativeCall& call) {
  Controller(call).ImportFromPreinstalled(call.Object(0));
  return std::nullopt;
}

TNativeResult GetPreinstalledTargetsets(TNativeCall& call) { return Controller(call).GetPreinstalledTargetsets(); }

TNativeResult ImportFromMeasurement(TNativeCall& call) {
  // The page gives the second argument as an integer while the controller takes text, so 12 is
  // passed on as "12".
  Controller(call).ImportFromMeasurement(call.Text(0), std::to_string(call.Integer(1)), call.Object(2));
  return std::nullopt;
}

TNativeResult SaveInktarget(TNativeCall& call) {
  Controller(call).SaveInktarget(call.Text(0));
  return std::nullopt;
}

// Unlike its neighbours, this read gets a value that WriteJson has to turn into the answer first.
TNativeResult GetInktargets(TNativeCall& call) { return WriteJson(Controller(call).GetInktargets(call.Text(0))); }

TNativeResult GetSpotInktargets(TNativeCall& call) {
  return Controller(call).GetSpotInktargets(call.Text(0), call.Text(1));
}

// Three texts, then a Boolean at position 3; the texts could be swapped without a compile error,
// so their order matters.
TNativeResult DeleteTargetset(TNativeCall& call) {
  Controller(call).DeleteTargetset(call.Text(0), call.Text(1), call.Text(2), call.Boolean(3));
  return std::nullopt;
}

// The page's call ends once the file is written (or the dialog cancelled);
// the written file is then shown in the file manager.
TNativeResult ExportAndRevealTargetset(TNativeCall& call) {
  TReportServer& server = Server(call);
  const std::string name = call.Text(0);
  // Comes after the service and the name have been fetched, so a missing service throws before the
  // call is deferred.
  TNativeAnswer answer = call.Defer();
  // Copied out because the callback may run after this handler has returned, when call can no
  // longer be used.
  auto reveal = call.Services().revealFile;
  server.ExportTargetset(name, [answer, reveal](const std::string& path) {
    // An empty path means there is no written file to show. The test of reveal lets the export
    // work where no revealFile service is set.
    if (!path.empty() && reveal) reveal(path);
    // Runs for an empty path too; without it the page script would go on asking for the answer
    // after a cancelled dialog.
    answer.Value(std::nullopt);
  });
  // The deferred answer ends the page's call, not this return value.
  return std::nullopt;
}

TNativeResult CalculateVisualDNDPC(TNativeCall& call) { return Controller(call).CalculateVisualDNDPC(call.Real(0)); }

TNativeResult GetPaperNDPC(TNativeCall& call) { return Controller(call).GetPaperNDPC(call.Text(0)); }

// Goes to the service itself, not to the controller, and gives the page no value such as the
// clone's name.
TNativeResult CloneTargetset(TNativeCall& call) {
  Server(call).CloneTargetset(call.Text(0));
  return std::nullopt;
}

// Not deferred, unlike the export above: the page's call ends when the service's method returns,
// and no picked file goes back as its result.
TNativeResult PickTargetsetFileForImport(TNativeCall& call) {
  Server(call).PickTargetsetFileForImport();
  return std::nullopt;
}

TNativeResult GetPendingImport(TNativeCall& call) { return Server(call).GetPendingImport(call.Text(0)); }

// The three texts are passed on in the page's order, and no value tells the page whether anything
// was deleted.
TNativeResult DeleteConfigObject(TNativeCall& call) {
  Server(call).DeleteConfigObject(call.Text(0), call.Text(1), call.Text(2));
  return std::nullopt;
}

}  // namespace

std::span<const TNativeBinding> TargetsetBindings() {
  // The string is the name bound for the page and may differ from the function's: ExportTargetset
  // is bound to ExportAndRevealTargetset. The array is static because the returned span points
  // into it.
  static const TNativeBinding kBindings[] = {
      {"GetInktarget", GetInktarget},
      {"GetTargetsets", GetTargetsets},
      {"GetSpotTargetsets", GetSpotTargetsets},
      {"ImportCGATS", ImportCGATS},
      {"ImportTargetsetsFromPreinstalled", ImportTargetsetsFromPreinstalled},
      {"GetPreinstalledTargetsets", GetPreinstalledTargetsets},
      {"ImportFromMeasurement", ImportFromMeasurement},
      {"SaveInktarget", SaveInktarget},
      {"GetInktargets", GetInktargets},
      {"GetSpotInktargets", GetSpotInktargets},
      {"DeleteTargetset", DeleteTargetset},
      {"ExportTargetset", ExportAndRevealTargetset},
      {"CalculateVisualDNDPC", CalculateVisualDNDPC},
      {"GetPaperNDPC", GetPaperNDPC},
      {"CloneTargetset", CloneTargetset},
      {"GetPendingImport", GetPendingImport},
      {"DeleteConfigObject", DeleteConfigObject},
      {"PickTargetsetFileForImport", PickTargetsetFileForImport},
  };
  return kBindings;
}

}  // namespace vel::cmd
