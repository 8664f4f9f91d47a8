// Report printing: the native functions of this family.
#include "common/Str.h"
#include "shell/commands/Commands.h"
#include "shell/commands/Families.h"
#include "shell/service/ReportServer.h"

namespace vel::cmd {

namespace {

// Throws EGeneralError where the sibling families throw std::runtime_error; code that catches by
// type has to allow for that.
TReportServer& Server(TNativeCall& call) {
  if (!call.Services().reportServer) throw EGeneralError("no command service");
  return *call.Services().reportServer;
}

// Ends without a value for the page, as CancelPrint does; the outcome of the printing is not
// reported through this call.
TNativeResult PrintReports(TNativeCall& call) {
  Server(call).PrintReports(call.Text(0));
  return std::nullopt;
}

TNativeResult CancelPrint(TNativeCall& call) {
  Server(call).CancelPrint();
  return std::nullopt;
}

TNativeResult GetPrinters(TNativeCall& call) {
  // Starts as an explicit array so that an empty printer list reaches the page as an empty array
  // and not as null.
  TJson names = TJson::array();
  for (const std::string& name : Server(call).GetPrinters()) names.push_back(name);
  return names;
}

TNativeResult SendTestMail(TNativeCall& call) { return Server(call).SendTestMail(call.Text(0)); }

TNativeResult GetMailState(TNativeCall& call) { return Server(call).GetMailState(); }

TNativeResult RemoveMailPassword(TNativeCall& call) { return Server(call).RemoveMailPassword(); }

}  // namespace

std::span<const TNativeBinding> PrintBindings() {
  // Static storage keeps the entries alive for the span handed out below.
  static const TNativeBinding kBindings[] = {{"PrintReports", PrintReports},
                                             {"CancelPrint", CancelPrint},
                                             {"GetPrinters", GetPrinters},
                                             {"SendTestMail", SendTestMail},
                                             {"GetMailState", GetMailState},
                                             {"RemoveMailPassword", RemoveMailPassword}};
  return kBindings;
}

}  // namespace vel::cmd
