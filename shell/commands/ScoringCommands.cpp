// Scoring sheets: the native functions of this family.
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

// The second argument (reload the data) is read by the page's contract and
// of no use: the scoring family is always reloaded.
TNativeResult SaveScoringDoc(TNativeCall& call) { return Server(call).SaveScoringDoc(call.Text(0)); }

TNativeResult CloneScoring(TNativeCall& call) {
  Server(call).CloneScoring(call.Text(0));
  return std::nullopt;
}

TNativeResult ExportScoring(TNativeCall& call) {
  TReportServer& server = Server(call);
  const TNativeAnswer answer = call.Defer();
  server.ExportScoring(call.Text(0), [answer] { answer.Value(std::nullopt); });
  return std::nullopt;
}

TNativeResult ImportScoring(TNativeCall& call) {
  TReportServer& server = Server(call);
  const TNativeAnswer answer = call.Defer();
  server.ImportScoring([answer] { answer.Value(std::nullopt); });
  return std::nullopt;
}

TNativeResult ConfirmAction(TNativeCall& call) {
  Server(call).ConfirmAction(call.Text(0), call.Text(1));
  return std::nullopt;
}

}  // namespace

std::span<const TNativeBinding> ScoringBindings() {
  static const TNativeBinding kBindings[] = {{"SaveScoringDoc", SaveScoringDoc},
                                             {"CloneScoring", CloneScoring},
                                             {"ExportScoring", ExportScoring},
                                             {"ImportScoring", ImportScoring},
                                             {"ConfirmAction", ConfirmAction}};
  return kBindings;
}

}  // namespace vel::cmd
