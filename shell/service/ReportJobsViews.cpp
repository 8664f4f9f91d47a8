// The command service: views of the current job, its report data and the
// texts the page shows of it.
#include <spdlog/spdlog.h>

#include <exception>

#include "common/KnownFolders.h"
#include "common/Str.h"
#include "shell/service/CurrentJobTimes.h"
#include "shell/service/JobTexts.h"
#include "shell/service/JobUnits.h"
#include "shell/service/ReportDocuments.h"
#include "shell/service/ReportServer.h"
#include "shell/service/ReportSwatches.h"

namespace vel {

namespace {

// Only a null is replaced; a value of another type passes through unchanged, so the page finds an
// object where the job has none yet.
TJson OrEmptyObject(const TJson& value) { return value.is_null() ? TJson::object() : value; }
TJson OrEmptyArray(const TJson& value) { return value.is_null() ? TJson::array() : value; }

}  // namespace

// Collects the current job from two sources: FStorage holds the job's documents and units, and the
// state machine supplies the sheet numbers, times, dates and deletions. No database is asked here,
// so the text shows what the service holds at this moment.
std::string TReportServer::GetCurrentJob() {
  TJson press = ToJson(FStorage.pressDoc);
  // The ink targets go out twice, here inside the press and again as a member of the job, with a
  // null turned into an empty object in both places.
  press["inktargets"] = OrEmptyObject(FStorage.inktargets);
  // The page reads the members in this order.
  TJson job = TJson::object();
  job["index"] = ToJson(FStorage.indexDoc);
  job["status"] = ToJson(FStorage.statusDoc);
  job["press"] = press;
  job["unitsFront"] = OrEmptyArray(FStorage.unitsFront);
  job["unitsBack"] = OrEmptyArray(FStorage.unitsBack);
  job["unitsFrontCount"] = FStorage.unitsFrontCount;
  job["unitsBackCount"] = FStorage.unitsBackCount;
  job["numbersFront"] = FJobStateMachine->FrontArray();
  job["numbersBack"] = FJobStateMachine->BackArray();
  job["targetset"] = ToJson(FStorage.targetset);
  job["inktargets"] = OrEmptyObject(FStorage.inktargets);
  job["mTime"] = FJobStateMachine->TimeStatus();
  job["mDate"] = FJobStateMachine->DateStatus();
  job["mDeleted"] = FJobStateMachine->DeletedStatus();
  job["scoring"] = ToJson(FStorage.scoring);
  return WriteJson(job);
}

std::string TReportServer::GetAllSides() { return WriteJson(FJobStateMachine->SideStatus()); }

std::string TReportServer::GetAllMeasurements() { return WriteJson(FJobStateMachine->FullStatus()); }

// The vel:: prefix is needed: inside the class the plain name would find this method, not the free
// function.
TJson TReportServer::BuildUnitsList(const std::string& side) const { return vel::BuildUnitsList(FStorage.pressDoc, side); }

// A sheet number above 0 names a sheet report; 0 or less names the production report, with its own
// template and time. Printing calls this too, after the PDF is made, so what it throws appears
// there as a saving error.
std::string TReportServer::BuildReportFileName(int sheetNumber) {
  TReportNameParts parts;
  parts.jobId = FStorage.indexDoc._id;
  parts.languageDoc = FDataStore.languageDoc;
  parts.sheetNumber = sheetNumber;
  std::string nameTemplate;
  if (sheetNumber > 0) {
    nameTemplate = FDataStore.configDoc.template_sheet_report;
    const TJson& full = FJobStateMachine->FullStatus();
    // The status is keyed by the sheet number as decimal text: sheet 12 is looked up as "12". A
    // missing entry, or one that is not text, throws, since the name would otherwise lack its
    // report time.
    const auto it = full.find(std::to_string(sheetNumber));
    if (it == full.end() || !it->is_string())
      throw EGeneralError("Sheet " + std::to_string(sheetNumber) + " is not measured in the current job");
    parts.reportTime = it->get<std::string>();
  } else {
    nameTemplate = FDataStore.configDoc.template_production_report;
    // A production report belongs to no single sheet, so it takes the time the job was created.
    parts.reportTime = FStorage.statusDoc.created;
  }
  return ReportFileName(nameTemplate, parts);
}

std::string TReportServer::GetJobIndexDoc() const { return WriteJson(ToJson(FStorage.indexDoc)); }

std::string TReportServer::GetLastScanParams() {
  try {
    // With no sheet measured yet the database is not asked. Otherwise the number becomes part of
    // the document id: sheet 7 reads "measurement_7".
    if (FStorage.statusDoc.most_recent_sheet <= 0) return "{}";
    return WriteJson(FCouch->GetShow(CurrentJobDB(), "job", "measurement_info",
                                     "measurement_" + std::to_string(FStorage.statusDoc.most_recent_sheet)));
  } catch (const std::exception& e) {
    // A failed read gives the same "{}" as a job without sheets; the reason goes only to the log.
    spdlog::info("No scan parameters of the newest sheet: {}", e.what());
    return "{}";
  }
}

std::string TReportServer::GetLanguage() const { return WriteJson(OrEmptyObject(FDataStore.languageDoc)); }

std::string TReportServer::GetHelpPage(const std::string& currentPage) const {
  return HelpPagePath(FDataStore.helpDocs, TKnownFolders::AppData() + "help/", FDataStore.configDoc.language,
                      currentPage);
}

std::string TReportServer::GetReportDoc() { return WriteJson(vel::GetReportDoc(*FCouch, CurrentJobDB())); }

std::string TReportServer::GetSheetReport(int number) {
  return WriteJson(vel::GetSheetReport(*FCouch, CurrentJobDB(), number));
}

std::string TReportServer::GetSheetScoring(int number) {
  return WriteJson(vel::GetSheetScoring(*FCouch, CurrentJobDB(), number, *FJobsPage));
}

std::string TReportServer::GetReportsWithScoringSheet(const std::string& sheetId) {
  const std::string db = CurrentJobDB();
  // The scoring document is read from the job's database here, not taken from FStorage.scoring,
  // while the status passed on below is the one held in memory.
  const auto scoring = FromJson<TScoringDoc>(FCouch->GetDocument(db, "scoring"));
  return WriteJson(scoring.CalculateScoreAndColor(FStorage.statusDoc, sheetId, db, *FCouch).rawArray);
}

std::string TReportServer::GetDotgainAverages(int number) {
  return WriteJson(vel::GetDotgainAverages(*FCouch, CurrentJobDB(), number));
}

std::int64_t TReportServer::GetMakeReadyTime() { return vel::GetMakeReadyTime(FStorage.statusDoc, *FJobStateMachine); }

std::int64_t TReportServer::GetProductionTime() {
  return vel::GetProductionTime(FStorage.statusDoc, *FJobStateMachine);
}

std::string TReportServer::GetLastMeasurementTime() const { return vel::GetLastMeasurementTime(FStorage.statusDoc); }

}  // namespace vel
