#include "tasks/ParallelLoadCurrentJob.h"

#include <spdlog/spdlog.h>

#include <tuple>

#include "common/Str.h"
#include "couch/CouchErrors.h"
#include "documents/DesignInstall.h"
#include "tasks/JobDatabases.h"
#include "tasks/JobInktargets.h"
#include "tasks/ParallelLoadJobs.h"

namespace vel {

namespace {

constexpr const char* kCtpExportDB = "velmora-ctp-export";

// A view key element as the page looks it up: a whole number in decimal,
// any other number with a dot, text as it is.
std::string KeyText(const TJson& element) {
  if (element.is_number_integer() || element.is_number_unsigned()) return std::to_string(element.get<std::int64_t>());
  if (element.is_number()) return FloatToDotString(element.get<double>(), 0);
  if (element.is_string()) return element.get<std::string>();
  return WriteJson(element);
}

// The document, or {} when the database has no such document.
TJson DocumentOrEmpty(ICouchDB& couch, const std::string& db, const std::string& id) {
  try {
    return couch.GetDocument(db, id);
  } catch (const ECouchError_NotFound&) {
    return TJson::object();
  }
}

// One "times" entry per row of the view "job"/"measurements", in view
// order: "n: date time", or "n: time" when the date is the one of the row
// before. A row without a readable time stamp is left out, as the job's
// sheet list leaves it out.
TJson SheetTimes(const TJson& rows, const std::string& dateFormat, const std::string& timeFormat) {
  TJson times = TJson::array();
  std::string previousDate;
  for (const TJson& row : rows) {
    const TJson& value = row.at("value");
    const std::string number = KeyText(value.at("n"));
    const auto stamp = value.find("ts");
    std::string date, time;
    try {
      if (stamp == value.end() || !stamp->is_string()) throw EConvertError("no time stamp");
      std::tie(date, time) = TParallelLoadJobs::DisplayDateTime(stamp->get<std::string>(), dateFormat, timeFormat);
    } catch (const EConvertError& e) {
      // One damaged measurement must not keep the job from loading.
      spdlog::warn("Measurement {} has no readable time stamp: {}", number, e.what());
      continue;
    }
    times.push_back(date == previousDate ? number + ": " + time : number + ": " + date + " " + time);
    previousDate = date;
  }
  return times;
}

// The rows of "job"/"print_lab" (per unit the sums of L, a and b and their
// count) as unit -> [L, a, b] averages.
TJson PrintLabAverages(const TJson& rows) {
  TJson averages = TJson::object();
  for (const TJson& row : rows) {
    const TJson& sums = row.at("value");
    const double count = sums.at(3).get<double>();
    // A unit without a counted patch has no average (and no row, as the view
    // is written); dividing would give numbers JSON cannot carry.
    if (!(count > 0)) continue;
    averages[KeyText(row.at("key").at(0))] = TJson::array(
        {sums.at(0).get<double>() / count, sums.at(1).get<double>() / count, sums.at(2).get<double>() / count});
  }
  return averages;
}

// The rows of "job"/"dotgain_avg" grouped by their tint (second key
// element): tint -> [row, ...].
TJson DotgainByTint(const TJson& rows) {
  TJson byTint = TJson::object();
  for (const TJson& row : rows) {
    TJson& list = byTint[KeyText(row.at("key").at(1))];
    if (list.is_null()) list = TJson::array();
    list.push_back(row);
  }
  return byTint;
}

}  // namespace

TJson TParallelLoadCurrentJob::JobView(const std::string& view,
                                       std::initializer_list<std::pair<const char*, const char*>> query) {
  FCouch->StartQuery();
  for (const auto& [name, value] : query) FCouch->AddQueryParam(name, value);
  return FCouch->GetView(FDB, "job", view);
}

void TParallelLoadCurrentJob::UpgradeJobDesign() {
  try {
    // Saved over the stored revision: deleting first would leave the job
    // without any of its views when the save then fails.
    if (!InstallDesignDocument(*FCouch, FDB, TDesignDoc::CreateJobDesign())) return;
    TDesignDoc g7 = TDesignDoc::CreateG7Design();
    try {
      g7._rev = FCouch->GetDesignDocument(FDB, "g7").value("_rev", std::string());
    } catch (const std::exception&) {
      // No stored copy that could be read: saved as a new document.
      g7._rev.clear();
    }
    TJson doc = ToJson(g7);
    FCouch->SaveDocument(FDB, doc);
  } catch (const std::exception& e) {
    SetError(std::string("Error upgrading job design document ") + e.what());
  }
}

void TParallelLoadCurrentJob::Start() {
  const TTaskParameters& params = Parameters();
  ReRootAtRemote(FCouch, params["RemoteHost"].AsString());
  if (!params.Exists("JobName")) {
    SetError("parameters-invalid");
    return;
  }
  const std::string jobName = params["JobName"].AsString();
  const std::string indexDB =
      params.Exists("IndexDB") && !params["IndexDB"].AsString().empty() ? params["IndexDB"].AsString() : kJobsIndexDB;

  FDateFormat = TStr::GetDateFormat(false);
  FTimeFormat = TStr::GetTimeFormat();
  TJson indexDoc;
  // Only what is not there is "not found"; any other failure (a database
  // that cannot be reached) is told as it is.
  try {
    indexDoc = FCouch->GetDocument(indexDB, jobName);
    FDB = indexDoc.at("db_name").get<std::string>();
  } catch (const ECouchError_NotFound&) {
    SetError("Job index document not found");
    return;
  } catch (const TJson::exception&) {
    SetError("Job index document not found");
    return;
  } catch (const std::exception& e) {
    SetError(e.what());
    return;
  }
  try {
    FCouch->GetDatabaseInfo(FDB);
  } catch (const ECouchError_NotFound&) {
    SetError("Job database not found for " + jobName);
    return;
  } catch (const ECouchError_BadRequest&) {  // no name a database can have
    SetError("Job database not found for " + jobName);
    return;
  } catch (const std::exception& e) {
    SetError(e.what());
    return;
  }
  currentStatus["index"] = indexDoc;

  UpgradeJobDesign();
  try {
    LoadJob();
  } catch (const std::exception& e) {
    if (NoErrors()) throw;
    // The upgrade's error was the answer: the owner hears of the load once.
    spdlog::warn("Job {} could not be loaded after its design upgrade failed: {}", jobName, e.what());
  }
}

void TParallelLoadCurrentJob::LoadJob() {
  FCouch->RefreshStaleView(FDB, "job", "inktargets");

  currentStatus["jobstatus"] = FCouch->GetDocument(FDB, "status");
  currentStatus["press"] = FCouch->GetDocument(FDB, "press");
  currentStatus["targetset"] = FCouch->GetDocument(FDB, "targetset");
  currentStatus["scoring_doc"] = DocumentOrEmpty(*FCouch, FDB, "scoring");

  const TJson inktargets = LoadJobInktargets(*FCouch, FDB);
  currentStatus["inktargets"] = inktargets.value("inktargets", TJson::object());
  currentStatus["paper_target"] = inktargets.value("paper_target", TJson::object());

  currentStatus["times"] = SheetTimes(JobView("measurements", {}), FDateFormat, FTimeFormat);

  currentStatus["deltae"] = JobView("deltae_avg", {{"reduce", "true"}, {"group", "true"}});
  currentStatus["density_avg"] = JobView("density_avg", {{"group", "true"}});
  currentStatus["print_lab"] = PrintLabAverages(JobView("print_lab", {{"group_level", "1"}}));
  currentStatus["dotgain"] = DotgainByTint(JobView("dotgain_avg", {{"reduce", "true"}, {"group", "true"}}));
  currentStatus["overprints"] = JobView("overprints_avg", {{"reduce", "true"}, {"group", "true"}});
  currentStatus["midtone"] = JobView("midtone_avg", {{"reduce", "true"}, {"group", "true"}});
  currentStatus["colorimetric"] = TJson::array();

  currentStatus["report_available"] = FCouch->IsDocumentAvailable(FDB, "report");
  try {
    currentStatus["ctp_results"] = FCouch->GetDocument(kCtpExportDB, "results");
  } catch (const std::exception&) {
    // The CTP export has not run on this workstation: nothing to show.
    currentStatus["ctp_results"] = TJson::object();
  }
  // After a failed design upgrade the error was the answer.
  SetStatus("done");
}

}  // namespace vel
