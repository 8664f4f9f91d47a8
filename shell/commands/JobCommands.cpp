// Jobs list, current job loading, its views and report getters: the native functions of this family.
#include <stdexcept>

#include "shell/commands/Commands.h"
#include "shell/commands/Families.h"
#include "shell/service/JobTexts.h"
#include "shell/service/ReportServer.h"
#include "shell/service/ReportSwatches.h"

namespace vel::cmd {

namespace {

TReportServer& Server(TNativeCall& call) {
  // Every handler here but ProperDate, ProperDateTime and GetLabSpaceRGB passes through this
  // check, so those three work without a command service.
  if (!call.Services().reportServer) throw std::runtime_error("no command service");
  return *call.Services().reportServer;
}

// The page asks as soon as it is shown, also while the start-up still waits
// for the database: before the controller exists no job has scores, the same
// answer as while the scores load.
template <TJson (IScoringController::*Getter)() const>
TNativeResult Scores(TNativeCall& call) {
  // Read once, so the null test and the getter call below see the same controller.
  const auto controller = Server(call).ScoringController();
  if (!controller) return TJson::array();
  // The outer parentheses are needed: a call binds tighter than the member-pointer operator.
  return ((*controller).*Getter)();
}

// A getter of the current job's stored report data.
template <std::string (TCurrentJob::*Getter)() const>
TNativeResult Stored(TNativeCall& call) {
  // The getter returns a string, and the rows bound to Stored are all of kind Text, so
  // ResultToWire passes it on unchanged instead of quoting it as JSON a second time.
  return (Server(call).CurrentJob().*Getter)();
}

TNativeResult LoadJob(TNativeCall& call) {
  // Not deferred: the page gets undefined as soon as this returns, so the answer carries no
  // outcome unless the server throws, which becomes the page's last error.
  Server(call).LoadJob(call.Text(0));
  return std::nullopt;
}

TNativeResult SetScoring(TNativeCall& call) {
  Server(call).SetScoring(call.Text(0), call.Text(1));
  return std::nullopt;
}

TNativeResult CancelRemoteJobLoading(TNativeCall& call) {
  Server(call).CancelRemoteJobLoading();
  return std::nullopt;
}

// These getters hand the server's value straight on. Their rows are of kind Text: a string goes
// out as it is, another JSON value as its written text.
TNativeResult GetJobs(TNativeCall& call) { return Server(call).GetJobs(); }
TNativeResult GetCurrentJob(TNativeCall& call) { return Server(call).GetCurrentJob(); }
TNativeResult GetAllSides(TNativeCall& call) { return Server(call).GetAllSides(); }
TNativeResult GetAllMeasurements(TNativeCall& call) { return Server(call).GetAllMeasurements(); }
TNativeResult GetJobIndexDoc(TNativeCall& call) { return Server(call).GetJobIndexDoc(); }
TNativeResult GetCurrentJobName(TNativeCall& call) { return Server(call).GetCurrentJobName(); }
TNativeResult GetLastScanParams(TNativeCall& call) { return Server(call).GetLastScanParams(); }
TNativeResult GetLanguage(TNativeCall& call) { return Server(call).GetLanguage(); }
TNativeResult GetHelpPage(TNativeCall& call) { return Server(call).GetHelpPage(call.Text(0)); }
// The vel:: prefix is needed: inside cmd the plain name finds this handler, which takes a call and
// not a string.
TNativeResult ProperDate(TNativeCall& call) { return vel::ProperDate(call.Text(0)); }
TNativeResult ProperDateTime(TNativeCall& call) { return vel::ProperDateTime(call.Text(0)); }

// The row is of kind JsonArrayText, so the empty array given before the controller exists reaches
// the page as the text [].
TNativeResult GetMeasurementsScoring(TNativeCall& call) {
  return Scores<&IScoringController::GetMeasurementsData>(call);
}
TNativeResult GetReportsColorimetric(TNativeCall& call) {
  return Scores<&IScoringController::GetColorimetricData>(call);
}

TNativeResult GetReportDoc(TNativeCall& call) { return Server(call).GetReportDoc(); }
TNativeResult GetSheetReport(TNativeCall& call) { return Server(call).GetSheetReport(call.Integer(0)); }
TNativeResult GetSheetScoring(TNativeCall& call) { return Server(call).GetSheetScoring(call.Integer(0)); }
TNativeResult GetReportsWithScoringSheet(TNativeCall& call) {
  return Server(call).GetReportsWithScoringSheet(call.Text(0));
}
TNativeResult GetDotgainAverages(TNativeCall& call) { return Server(call).GetDotgainAverages(call.Integer(0)); }

// The rows of this and GetProductionTime are of kind Integer: a value that is no number fails the
// call, and a fraction is cut off. GetLastMeasurementTime is a Text row.
TNativeResult GetMakeReadyTime(TNativeCall& call) { return Server(call).GetMakeReadyTime(); }
TNativeResult GetProductionTime(TNativeCall& call) { return Server(call).GetProductionTime(); }
TNativeResult GetLastMeasurementTime(TNativeCall& call) { return Server(call).GetLastMeasurementTime(); }

TNativeResult GetLabSpaceRGB(TNativeCall& call) {
  // Written to text here already; the row is of kind Text, so the string passes unchanged. The
  // three reals also accept the texts NaN, Infinity and -Infinity, while a missing one reads as
  // 0.0.
  return WriteJson(vel::GetLabSpaceRGB(call.Real(0), call.Real(1), call.Real(2), call.Integer(3)));
}

}  // namespace

// Each name must match a row that has a handler and may be bound only once over all families, or
// BoundTable throws. A handler left out of this list leaves its row on NotBuilt.
std::span<const TNativeBinding> JobBindings() {
  // Static, because the returned span only points at this array; a plain local would be gone
  // before BoundTable reads it.
  static const TNativeBinding kBindings[] = {
      {"LoadJob", LoadJob},
      {"SetScoring", SetScoring},
      {"CancelRemoteJobLoading", CancelRemoteJobLoading},
      {"GetJobs", GetJobs},
      {"GetCurrentJob", GetCurrentJob},
      {"GetAllSides", GetAllSides},
      {"GetAllMeasurements", GetAllMeasurements},
      {"GetJobIndexDoc", GetJobIndexDoc},
      {"GetCurrentJobName", GetCurrentJobName},
      {"GetLastScanParams", GetLastScanParams},
      {"GetLanguage", GetLanguage},
      {"GetHelpPage", GetHelpPage},
      {"ProperDate", ProperDate},
      {"ProperDateTime", ProperDateTime},
      {"GetMeasurementsScoring", GetMeasurementsScoring},
      {"GetReportsColorimetric", GetReportsColorimetric},
      {"GetReportsMeasurementTimes", Stored<&TCurrentJob::GetReportsMeasurementTimes>},
      {"GetReportsDeltaE", Stored<&TCurrentJob::GetReportsDeltaE>},
      {"GetReportsDensityAvg", Stored<&TCurrentJob::GetReportsDensityAvg>},
      {"GetReportsRaw", Stored<&TCurrentJob::GetReportsRaw>},
      {"GetReportsScoring", Stored<&TCurrentJob::GetReportsScoring>},
      {"GetReportsMidtone", Stored<&TCurrentJob::GetReportsMidtone>},
      {"GetReportsOverprints", Stored<&TCurrentJob::GetReportsOverprints>},
      {"GetReportsOverall", Stored<&TCurrentJob::GetReportsOverall>},
      {"GetReportsDotgain", Stored<&TCurrentJob::GetReportsDotgain>},
      {"GetReportsPrintLAB", Stored<&TCurrentJob::GetReportsPrintLAB>},
      {"GetCurrentInktargets", Stored<&TCurrentJob::GetCurrentInktargets>},
      {"GetAverages", Stored<&TCurrentJob::GetAverages>},
      {"GetJobScoringDoc", Stored<&TCurrentJob::GetJobScoringDoc>},
      {"GetJobTargetset", Stored<&TCurrentJob::GetJobTargetset>},
      {"GetOKSheetDensity", Stored<&TCurrentJob::GetOKSheetDensity>},
      {"GetReportDoc", GetReportDoc},
      {"GetSheetReport", GetSheetReport},
      {"GetSheetScoring", GetSheetScoring},
      {"GetReportsWithScoringSheet", GetReportsWithScoringSheet},
      {"GetDotgainAverages", GetDotgainAverages},
      {"GetMakeReadyTime", GetMakeReadyTime},
      {"GetProductionTime", GetProductionTime},
      {"GetLastMeasurementTime", GetLastMeasurementTime},
      {"GetLabSpaceRGB", GetLabSpaceRGB},
  };
  return kBindings;
}

}  // namespace vel::cmd
