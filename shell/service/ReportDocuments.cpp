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
  const std::string id = "measurement_" + std::to_string(number);
  couch.StartQuery();
  TJson report = couch.GetShow(jobDB, "job", "measurement_report", id);
  if (!report.is_object()) return report;
  // The solids' densities across the sheet, one per ink key, for the ink-key
  // bars of each unit ("inkKeys"; a negative value is an unstable patch).
  try {
    couch.StartQuery();
    couch.AddQueryParam("key", "Density");
    const TJson keyed = couch.GetShow(jobDB, "job", "measurement_data", id);
    for (const TJson& row : keyed.value("rows", TJson::array())) {
      const TJson key = row.value("key", TJson());
      if (!key.is_array() || key.size() < 2 || !key[1].is_number_integer() || !row.contains("value")) continue;
      const auto unit = report.find(std::to_string(key[1].get<int>()));
      if (unit != report.end() && unit->is_object()) (*unit)["inkKeys"] = row["value"];
    }
  } catch (const std::exception& e) {
    spdlog::warn("No ink-key densities of {} in {}: {}", id, jobDB, e.what());
  }
  return report;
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
