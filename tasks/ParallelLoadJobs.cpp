#include "tasks/ParallelLoadJobs.h"

#include <spdlog/spdlog.h>

#include <tuple>

#include "common/Str.h"
#include "tasks/JobStateMachine.h"

namespace vel {

std::pair<std::string, std::string> TParallelLoadJobs::DisplayDateTime(const std::string& iso,
                                                                       const std::string& dateFormat,
                                                                       const std::string& timeFormat) {
  TStr::GetDateFromISO(iso);  // refuses what does not parse, with the reason
  // The job state machine owns the display formatting of sheet times: a
  // sheet added to an empty machine comes back with its date and time.
  TJobStateMachine display(dateFormat, timeFormat);
  const TJson row = display.AddMeasurement(1, "Front", iso, false);
  return {row.value("d", std::string()), row.value("t", std::string())};
}

TJson TParallelLoadJobs::JobRows(const TJson& rows, const std::string& dateFormat, const std::string& timeFormat) {
  TJson jobs = TJson::array();
  for (const TJson& row : rows) {
    const std::string id = row.value("id", std::string());
    if (id.starts_with("_design/")) continue;
    TJson job = row;
    std::string date, time;
    const TJson* doc = row.contains("doc") && row["doc"].is_object() ? &row["doc"] : nullptr;
    const TJson* stamp = doc && doc->contains("timestamp") ? &(*doc)["timestamp"] : nullptr;
    try {
      if (!stamp || !stamp->is_string()) throw EConvertError("no time stamp");
      std::tie(date, time) = DisplayDateTime(stamp->get<std::string>(), dateFormat, timeFormat);
    } catch (const EConvertError& e) {
      // One damaged index document must not hide the other jobs.
      spdlog::warn("Job {} of the jobs index has no readable time stamp: {}", id, e.what());
    }
    job["d"] = date;
    job["t"] = time;
    jobs.push_back(std::move(job));
  }
  return jobs;
}

void TParallelLoadJobs::Start() {
  const TTaskParameters& params = Parameters();
  FDateFormat = TStr::GetDateFormat(false);
  FTimeFormat = TStr::GetTimeFormat();
  ReRootAtRemote(FCouch, params["RemoteHost"].AsString());
  if (!params.Exists("DatabaseName")) {
    SetError("parameters-invalid");
    return;
  }
  FCouch->StartQuery();
  FCouch->AddQueryParam("include_docs", "true");
  const TJson rows = FCouch->GetAllDocs(params["DatabaseName"].AsString());
  // The owner that cancelled has gone and wants no list.
  if (IsCancelled()) return;
  ReportString(WriteJson(JobRows(rows, FDateFormat, FTimeFormat)));
}

}  // namespace vel
