/*
 * Holds the list of functions the page can call and joins it with the handlers of the twelve
 * families. In the constant kNativeRows a row has its own handler, the NotBuilt placeholder or
 * none. The first NativeTable call makes BoundTable copy the list, put in the handlers of the
 * family bindings and throw if a binding does not fit; later calls return the same array.
 * FindNativeRow searches a table for a name, and DispatchNative runs the handler it gets. A row
 * left on NotBuilt fails with an error, a row without a handler just answers undefined.
 */
#include "shell/commands/NativeTable.h"

#include <array>
#include <stdexcept>
#include <string>

#include "shell/commands/Commands.h"
#include "shell/commands/Families.h"

namespace vel {

namespace {

// In the order of the page script; functions this system added follow the
// page script's (the target-set file import, the settings page's test mail).
// Two names have no command
// (GetActivePress, GetInkCalibrationCurve): their calls return undefined.
// GetTargetsets and SaveInktarget belong to the target-set controller.
constexpr std::array<TNativeRow, 146> kNativeRows = {{
    {"RaiseError", "name, content", "ss", TResultKind::None, cmd::RaiseError},
    {"PerformV3Upgrade", "", "", TResultKind::Boolean, cmd::NotBuilt},
    {"GetInktarget", "targetsetId, colorId", "ss", TResultKind::JsonObjectText, cmd::NotBuilt},
    {"GetTargetsets", "", "", TResultKind::JsonObjectText, cmd::NotBuilt},
    {"GetSpotTargetsets", "", "", TResultKind::JsonObjectText, cmd::NotBuilt},
    {"ImportCGATS", "params", "o", TResultKind::None, cmd::NotBuilt},
    {"ImportTargetsetsFromPreinstalled", "params", "o", TResultKind::None, cmd::NotBuilt},
    {"GetPreinstalledTargetsets", "", "", TResultKind::JsonArrayText, cmd::NotBuilt},
    {"ImportFromMeasurement", "job_db, number, params", "sio", TResultKind::None, cmd::NotBuilt},
    {"SaveInktarget", "payload", "s", TResultKind::None, cmd::NotBuilt},
    {"GetInktargets", "id", "s", TResultKind::Text, cmd::NotBuilt},
    {"GetSpotInktargets", "id, spotName", "ss", TResultKind::JsonObjectText, cmd::NotBuilt},
    {"DeleteTargetset", "name, id, rev, isSpot", "sssb", TResultKind::None, cmd::NotBuilt},
    {"ExportTargetset", "name", "s", TResultKind::None, cmd::ExportTargetset},
    {"CalculateVisualDNDPC", "x", "d", TResultKind::Real, cmd::NotBuilt},
    {"GetPaperNDPC", "targetset", "s", TResultKind::Real, cmd::NotBuilt},
    {"GetAppName", "", "", TResultKind::Text, cmd::GetAppName},
    {"SetWidth", "w, h", "ii", TResultKind::None, cmd::NotBuilt},
    {"TestAnything", "", "", TResultKind::None, cmd::NotBuilt},
    {"GetAppVersion", "", "", TResultKind::Text, cmd::GetAppVersion},
    {"GetLanguage", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetPrinters", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetLastError", "", "", TResultKind::Text, cmd::GetLastError},
    {"CancelRemoteJobLoading", "", "", TResultKind::None, cmd::NotBuilt},
    {"GetConfigDoc", "", "", TResultKind::Text, cmd::NotBuilt},
    {"SaveConfigString", "s1, s2", "ss", TResultKind::None, cmd::NotBuilt},
    {"GetAutoMatch", "", "", TResultKind::Text, cmd::NotBuilt},
    {"ReadRemoteAppTypeFromINI", "", "", TResultKind::Text, cmd::ReadRemoteAppTypeFromINI},
    {"GetReportsWithScoringSheet", "s", "s", TResultKind::Text, cmd::NotBuilt},
    {"GetPDFConfig", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetHelpPage", "route", "s", TResultKind::Text, cmd::NotBuilt},
    {"SavePDFConfig", "s", "s", TResultKind::None, cmd::NotBuilt},
    {"GetScoring", "", "", TResultKind::Text, cmd::NotBuilt},
    {"SaveAutoMatch", "doc", "s", TResultKind::Text, cmd::NotBuilt},
    {"GetTimeFormat", "", "", TResultKind::Text, cmd::GetTimeFormat},
    {"GetDateFormat", "", "", TResultKind::Text, cmd::GetDateFormat},
    {"CheckNeededTargetsetSetup", "", "", TResultKind::Boolean, cmd::NotBuilt},
    {"GetAverages", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetReportDoc", "", "", TResultKind::Text, cmd::NotBuilt},
    {"CloneTargetset", "payload", "s", TResultKind::None, cmd::NotBuilt},
    {"BrowseForImageFile", "s", "s", TResultKind::Text, cmd::NotBuilt},
    {"CloneScoring", "payload", "s", TResultKind::None, cmd::NotBuilt},
    {"GetAllMeasurements", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetJobScoringDoc", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetHostIP", "", "", TResultKind::Text, cmd::GetHostIP},
    {"ExportJob", "name", "s", TResultKind::None, cmd::NotBuilt},
    {"ConfirmAction", "actionType, payload", "ss", TResultKind::None, cmd::NotBuilt},
    {"GetReportsScoring", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetReportsDeltaE", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetAliasDoc", "", "", TResultKind::Text, cmd::NotBuilt},
    {"CancelPrint", "", "", TResultKind::None, cmd::NotBuilt},
    {"GetAliasExtDoc", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetJobsTrendData", "b", "b", TResultKind::Text, cmd::NotBuilt},
    {"GetTargetsetAliasDoc", "", "", TResultKind::Text, cmd::NotBuilt},
    {"DeleteJobs", "s", "s", TResultKind::None, cmd::NotBuilt},
    {"GetPermissionForAdmin", "", "", TResultKind::Boolean, cmd::NotBuilt},
    {"SaveTargetset", "s", "s", TResultKind::Text, cmd::NotBuilt},
    {"MinimizeApp", "", "", TResultKind::None, cmd::NotBuilt},
    {"GetRemoteNumberOfDocsExpected", "", "", TResultKind::Integer, cmd::NotBuilt},
    {"ImportJob", "", "", TResultKind::None, cmd::NotBuilt},
    {"GetNumberOfDocsInDB", "db", "s", TResultKind::Integer, cmd::NotBuilt},
    {"GetLocalIP", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetProductionTime", "", "", TResultKind::Integer, cmd::NotBuilt},
    {"GetReportsQueue", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetReportsOverall", "", "", TResultKind::Text, cmd::NotBuilt},
    {"SetLanguage", "code", "s", TResultKind::None, cmd::NotBuilt},
    {"SaveJobFilter", "name, data", "ss", TResultKind::Text, cmd::NotBuilt},
    {"DeleteJobFilter", "name", "s", TResultKind::Text, cmd::NotBuilt},
    {"OpenInBrowser", "s", "s", TResultKind::None, cmd::NotBuilt},
    {"ExportCTP", "s", "s", TResultKind::None, cmd::NotBuilt},
    {"SetScoring", "s, s1", "ss", TResultKind::None, cmd::NotBuilt},
    {"GetJobIndexDoc", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetLabSpaceRGB", "l, a, b, scale", "dddi", TResultKind::Text, cmd::NotBuilt},
    {"GetActivePrinter", "", "", TResultKind::Text, cmd::NotBuilt},
    {"StartCentralSync", "", "", TResultKind::None, cmd::NotBuilt},
    {"SaveScoringDoc", "s, b", "sb", TResultKind::Text, cmd::NotBuilt},
    {"ImportSpots", "targesetId, density1, density2, deltae1, deltae2, tvi_curve, overwrite, density_filter", "sddddsbs", TResultKind::None, cmd::NotBuilt},
    {"ExportSpotsCXF", "s", "s", TResultKind::None, cmd::NotBuilt},
    {"GetTVICurves", "targetsetId", "s", TResultKind::Text, cmd::NotBuilt},
    {"GetCTPSaveStats", "", "", TResultKind::Text, cmd::NotBuilt},
    {"RecheckJobSyncStatus", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetJobTargetset", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetReportsMeasurementTimes", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetCTPLogs", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetJobsStats", "", "", TResultKind::Text, cmd::GetJobsStats},
    {"StartAutoCTP", "b1, i2", "bi", TResultKind::None, cmd::NotBuilt},
    {"GetCTPResults", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetPendingImport", "what", "s", TResultKind::Text, cmd::NotBuilt},
    {"ExportScoring", "s", "s", TResultKind::None, cmd::NotBuilt},
    {"GetAllSides", "", "", TResultKind::Text, cmd::NotBuilt},
    {"DeleteSpot", "s", "s", TResultKind::None, cmd::NotBuilt},
    {"GetDotgainAverages", "n", "i", TResultKind::Text, cmd::NotBuilt},
    {"ShowOSK", "", "", TResultKind::None, cmd::NotBuilt},
    {"SaveConfigDoc", "s", "s", TResultKind::Text, cmd::NotBuilt},
    {"SaveAutoStartWatch", "b", "b", TResultKind::None, cmd::NotBuilt},
    {"GetCurrentJobName", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetReportsDotgain", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetReportsColorimetric", "", "", TResultKind::JsonArrayText, cmd::NotBuilt},
    {"PrintReports", "s", "s", TResultKind::None, cmd::NotBuilt},
    {"GetSheetScoring", "nr, id", "is", TResultKind::Text, cmd::NotBuilt},
    {"GetSheetReport", "nr", "i", TResultKind::Text, cmd::NotBuilt},
    {"SaveAliasDoc", "s", "s", TResultKind::Text, cmd::NotBuilt},
    {"SaveAliasExtDoc", "s", "s", TResultKind::Text, cmd::NotBuilt},
    {"SaveTargetsetAliasDoc", "s", "s", TResultKind::Text, cmd::NotBuilt},
    {"GetReportsOverprints", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetReportsMidtone", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetNewIndexDoc", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetCurrentInktargets", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetMakeReadyTime", "", "", TResultKind::Integer, cmd::NotBuilt},
    {"StartWatch", "b", "b", TResultKind::Boolean, cmd::NotBuilt},
    {"IsWatchActive", "", "", TResultKind::Boolean, cmd::IsWatchActive},
    {"GetCurrentDoc", "", "", TResultKind::Text, cmd::NotBuilt},
    {"ProperDate", "s", "s", TResultKind::Text, cmd::NotBuilt},
    {"ProperDateTime", "s", "s", TResultKind::Text, cmd::NotBuilt},
    {"SavePress", "s, originalName", "ss", TResultKind::Text, cmd::NotBuilt},
    {"GetStandardColors", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetLastMeasurementTime", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetOKSheetDensity", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetReportsRaw", "", "", TResultKind::Text, cmd::NotBuilt},
    {"BrowseForConfigFolder", "s", "s", TResultKind::Text, cmd::NotBuilt},
    {"SetActiveMonitor", "index", "i", TResultKind::None, cmd::NotBuilt},
    {"GetLastScanParams", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetActivePress", "", "", TResultKind::None, nullptr},
    {"GetFreshSpot", "name, channel, tvi_curve, all_curves, targetsetName", "sssss", TResultKind::Text, cmd::NotBuilt},
    {"DeleteConfigObject", "s1, s2, s3", "sss", TResultKind::None, cmd::NotBuilt},
    {"ImportScoring", "", "", TResultKind::None, cmd::NotBuilt},
    {"GetReportsPrintLAB", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetMeasurementsScoring", "", "", TResultKind::JsonArrayText, cmd::NotBuilt},
    {"SaveSpotTargetset", "raw", "s", TResultKind::Text, cmd::NotBuilt},
    {"GetPress", "name", "s", TResultKind::Text, cmd::NotBuilt},
    {"GetSpotDoc", "id", "s", TResultKind::Text, cmd::NotBuilt},
    {"GetAnyConfigDoc", "id", "s", TResultKind::Text, cmd::NotBuilt},
    {"GetCurrentJob", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetReportsDensityAvg", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetInkCalibrationCurve", "targetsetId, inkId", "", TResultKind::None, nullptr},
    {"ImportData", "what, custom", "ss", TResultKind::None, cmd::NotBuilt},
    {"LoadJob", "what", "s", TResultKind::None, cmd::NotBuilt},
    {"SaveJobListSort", "field, direction", "si", TResultKind::None, cmd::NotBuilt},
    {"GetInitErrors", "", "", TResultKind::None, cmd::GetInitErrors},
    {"QuitApp", "", "", TResultKind::None, cmd::QuitApp},
    {"GetPresses", "", "", TResultKind::Text, cmd::NotBuilt},
    {"GetJobs", "", "", TResultKind::Text, cmd::NotBuilt},
    // Opens the target-set controller's file dialog for a CGATS or CxF
    // job-template file; the page then hears "import:cgats:" + the name.
    {"PickTargetsetFileForImport", "", "", TResultKind::None, cmd::NotBuilt},
    // The settings page's mail: the test mail starts at once and answers
    // the mail state ({"password_stored", "test": {"state", "answer",
    // "password_kept"}}); its end is announced as "testmail:done". Removing
    // the stored password answers the same state.
    {"SendTestMail", "settings", "s", TResultKind::JsonObjectText, cmd::NotBuilt},
    {"GetMailState", "", "", TResultKind::JsonObjectText, cmd::NotBuilt},
    {"RemoveMailPassword", "", "", TResultKind::JsonObjectText, cmd::NotBuilt},
}};

// The rows with the handlers of every command family.
std::array<TNativeRow, kNativeRows.size()> BoundTable() {
  // A copy is needed because kNativeRows is constexpr and cannot be changed. Only handlers are
  // replaced; the result kinds stay as listed, so a handler must return a value that fits the kind
  // in its row. For example, StartWatch is listed as Boolean with NotBuilt and ends up as Boolean
  // with the handler from IntakeBindings.
  std::array<TNativeRow, kNativeRows.size()> table = kNativeRows;
  // One flag per row, at the same index, starting false. The handler itself cannot show whether a
  // row is taken, as unbound rows already hold NotBuilt, which is not null. The flags cover the
  // family bindings only: a row such as GetAppName, which names its handler in the list, starts
  // unflagged too.
  std::array<bool, kNativeRows.size()> bound{};
  using TFamily = std::span<const TNativeBinding> (*)();
  // A new family has to be added to this list; without that its rows stay on NotBuilt and its
  // commands raise an error when called. The order of the families makes no difference to the
  // finished table, since a second binding for a row throws instead of replacing the first. It
  // only decides which wrong binding is reported.
  for (TFamily family : {cmd::JobBindings, cmd::ObjectBindings, cmd::TargetsetBindings, cmd::IntakeBindings,
                         cmd::PrintBindings, cmd::CtpBindings, cmd::SpotBindings, cmd::ScoringBindings,
                         cmd::ConfigBindings, cmd::PressBindings, cmd::JobArchiveBindings, cmd::DesktopBindings}) {
    for (const TNativeBinding& binding : family()) {
      // The table's size is one past the last index and stands for not found. The test below
      // checks it first, before table[at] or bound[at] is read, so a misspelt name throws instead
      // of reading beyond the arrays. With 146 rows, 146 means no match, while RaiseError gives 0
      // and PerformV3Upgrade 1.
      size_t at = table.size();
      // The scan runs to the end and keeps the last match, while FindNativeRow returns the first.
      // Both agree as long as names are unique, so a new row must not repeat a name: the handler
      // would go to the later row and calls would reach the earlier one. The comparison is exact,
      // including upper and lower case.
      for (size_t i = 0; i < table.size(); ++i)
        if (table[i].name == binding.name) at = i;
      // A name with no command stays without one; a name is bound once.
      if (at == table.size() || !table[at].handler || !binding.handler || bound[at])
        throw std::logic_error("no native function to bind: " + std::string(binding.name));
      // Reached only when the row exists and had a handler, the binding has one too, and no
      // earlier binding took the row. A binding for GetActivePress, listed with nullptr, would
      // already have thrown; its row must first name a handler such as NotBuilt before a family
      // can bind it.
      table[at].handler = binding.handler;
      // From here on another binding of the same name throws, whether it comes from the same
      // family or a later one.
      bound[at] = true;
    }
  }
  return table;
}

}  // namespace

// Builds the table on the first call and returns a view of it on each call. The local static is
// initialised once even when several threads arrive together. If BoundTable throws, the exception
// reaches the caller, the static stays uninitialised and the next call tries again. The bindings
// are checked at that first call, so a wrong one shows up only once something asks for the table.
std::span<const TNativeRow> NativeTable() {
  static const std::array<TNativeRow, kNativeRows.size()> kNativeTable = BoundTable();
  // The span points into the static array, so rows found through it stay valid after this call.
  // Deferred answers rely on that: their state keeps a reference to the row and reads its result
  // kind when the value arrives.
  return kNativeTable;
}

// Returns a pointer into the caller's table, not a copy, so the table must outlive it and any
// answer made from the row. The search is linear: in the full table RaiseError is found at the
// first comparison, RemoveMailPassword at the 146th.
const TNativeRow* FindNativeRow(std::span<const TNativeRow> table, std::string_view name) {
  for (const auto& row : table)
    if (row.name == name) return &row;
  // Null means an unknown name, and the caller must test for it before using the row.
  // DispatchNative does, and treats it like a row with a null handler.
  return nullptr;
}

}  // namespace vel
