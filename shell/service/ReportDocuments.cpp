#include "shell/service/ReportDocuments.h"

#include <spdlog/spdlog.h>

#include "couch/CouchErrors.h"

namespace vel {

TJson GetReportDoc(ICouchDB& couch, const std::string& jobDB) {
  try {
    return couch.GetDocument(jobDB, "report");
  } catch (const std::exception& e) {
    // A job without a report yet shows an empty one.
    spdlog::info("No report document in {}: {}", jobDB, e.what());
    return TJson::object();
  }
}

TJson GetSheetReport(ICouchDB& couch, const std::string& jobDB, int number) {
  couch.StartQuery();
  return couch.GetShow(jobDB, "job", "measurement_report", "measurement_" + std::to_string(number));
}

TJson GetSheetScoring(ICouchDB& couch, const std::string& jobDB, int number, IPageEvents& page) {
  const std::string id = "scoring_" + std::to_string(number);
  try {
    return couch.GetDocument(jobDB, id);
  } catch (const ECouchError_NotFound&) {
    return TJson::object();  // the sheet has not been scored
  } catch (const std::exception& e) {
    spdlog::error("Score sheet {} of {} not read: {}", id, jobDB, e.what());
    page.RaiseError("Error loading sheet report", e.what());
    return TJson::object();
  }
}

}  // namespace vel
