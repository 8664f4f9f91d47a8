/*
 * Hands job names and calculation inputs to the scoring module as named parameters, and turns the
 * results it sends back into stored rows and page broadcasts. Opening a job raises a loading flag,
 * and the getters answer with empty arrays until a "done" result of that job lowers it. Results
 * come in through one callback, which looks at the error flag first and then at the status text.
 * On "done" and "updated", rows that name another job do not replace the stored ones.
 */
#include "shell/service/ScoringController.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <utility>

#include "tasks/CDMScoringHandler.h"

namespace vel {

TScoringController::TModuleFactory TScoringController::ScoringModule(std::shared_ptr<IMainLoop> mainLoop) {
  // The main loop is captured by value, so the factory shares ownership of it and can be called
  // later.
  return [mainLoop](TCouchCallback handler) { return TCDMScoringHandler::Create("", std::move(handler), mainLoop); };
}

TScoringController::TScoringController(IPageEvents& page, TUpdatedCallback onUpdated,
                                       const TModuleFactory& makeModule)
    : FPage(page), FOnUpdated(std::move(onUpdated)), FSelf(std::make_shared<TScoringController*>(this)) {
  // The module holds only a weak reference to FSelf, which is released with the controller. A
  // result that arrives afterwards cannot be locked and is dropped.
  FcdmHandler = makeModule([self = std::weak_ptr<TScoringController*>(FSelf)](bool isError, const TJson& data) {
    if (const auto controller = self.lock()) (*controller)->HandleScoringResult(isError, data);
  });
}

void TScoringController::InitializeJob(const std::string& jobDB) {
  PointAtJob(jobDB);
  FcdmHandler->ReloadData();
}

void TScoringController::PointAtJob(const std::string& jobDB) {
  // The old rows may stay in memory when the same job is opened again, but the flag hides them
  // from the getters until the new run is done.
  FisLoadingData = true;
  if (jobDB != FcurrentJob) {
    FmeasurementsData = TJson::array();
    FcolorimetricData = TJson::array();
  }
  // The current job is set first: results of the new run already name it.
  FcurrentJob = jobDB;
  FcdmHandler->SetNewParams("DB", jobDB);
}

void TScoringController::ReloadJob(const std::string& jobDB) {
  // A reload asked for a job that is no longer open would point the module away from the current
  // one, so it is only logged. Unlike PointAtJob, a reload leaves the loading flag alone and the
  // present rows stay visible.
  if (jobDB != FcurrentJob) {
    spdlog::info("The scores of {} are not reloaded: the current job is {}", jobDB, FcurrentJob);
    return;
  }
  // Set again: a sheet filed meanwhile points the module at its own job.
  FcdmHandler->SetNewParams("DB", jobDB);
  FcdmHandler->ReloadData();
}

TJson TScoringController::GetMeasurementsData() const {
  return FisLoadingData ? TJson::array() : FmeasurementsData;
}

TJson TScoringController::GetColorimetricData() const {
  return FisLoadingData ? TJson::array() : FcolorimetricData;
}

void TScoringController::RecalculateMeasurements(const TJson& numbers, const TJson& press, const TJson& scoring,
                                                 const TJson& inktargets, bool scca) {
  FcdmHandler->SetNewParams("Press", WriteJson(press));
  FcdmHandler->SetNewParams("Scoring", WriteJson(scoring));
  FcdmHandler->SetNewParams("Inktargets", WriteJson(inktargets));
  // The flag travels as text, "-1" for true and "0" for false.
  FcdmHandler->SetNewParams("SCCA", scca ? "-1" : "0");
  // Last: this key starts the run with the values set above.
  FcdmHandler->SetNewParams("Numbers", WriteJson(numbers));
}

void TScoringController::RegenerateProduction(const TJson& scoring) {
  FcdmHandler->SetNewParams("Production", WriteJson(scoring));
}

void TScoringController::InitializeForReports(const std::string& dbName, const std::string& workingFolder) {
  // Neither FcurrentJob nor the loading flag changes here, so a result that names this database
  // counts as foreign unless it is also the current job.
  FcdmHandler->SetNewParams("DB", dbName);
  FcdmHandler->SetNewParams("Folder", workingFolder);
}

TJson TScoringController::Rows(const TJson& data, const char* name) {
  const auto it = data.find(name);
  // A missing member or one that is no array gives an empty array, so the stored rows are always
  // arrays.
  return it != data.end() && it->is_array() ? *it : TJson::array();
}

bool TScoringController::IsForeign(const TJson& data) const {
  const auto it = data.find("db_name");
  // A result without a db_name text counts as the current job's and is accepted.
  return it != data.end() && it->is_string() && it->get<std::string>() != FcurrentJob;
}

void TScoringController::HandleScoringResult(bool isError, const TJson& data) {
  if (!data.is_object()) {
    spdlog::error("The scoring module sent no result object: {}", WriteJson(data));
    return;
  }
  if (isError) {
    const auto status = data.find("status");
    // The status may be missing, text or another JSON value; each form becomes a string for the
    // message. The stored rows are left as they were.
    FPage.RaiseError("Error loading job score",
                     status == data.end() ? std::string()
                     : status->is_string() ? status->get<std::string>()
                                           : WriteJson(*status));
    return;
  }
  const std::string status = data.value("status", TJson()).is_string() ? data["status"].get<std::string>() : "";
  if (status == "done") {
    if (IsForeign(data)) {
      spdlog::info("Dropped the scoring rows of {}: the current job is {}", data["db_name"].dump(), FcurrentJob);
      return;
    }
    // The flag and both row sets change before the broadcast, so a page that asks at once on
    // "report:updated" gets the new rows.
    FisLoadingData = false;
    FmeasurementsData = Rows(data, "measurements");
    FcolorimetricData = Rows(data, "colorimetric");
    FPage.Broadcast("report:updated");
  } else if (status == "progress") {
    FscoringDocs = Rows(data, "new_scoring_docs");
    FPage.Broadcast("refetch:scores");
    // Intermediate progress updates only the scoring documents. The rows and the new job score
    // follow with the message that has scores_done set to true.
    if (data.value("scores_done", TJson(false)) == TJson(true)) {
      FmeasurementsData = Rows(data, "measurements");
      FcolorimetricData = Rows(data, "colorimetric");
      FPage.Broadcast("report:updated");
      FPage.Broadcast("recalculating:score:0");
      const TJson total = data.value("total", TJson(0));
      const TJson totalColor = data.value("total_color", TJson(""));
      // A total of 87 with the colour "green" is sent as "newjobscore:87:green". A total that is
      // no number counts as 0, and a colour that is no text is written as JSON.
      FPage.Broadcast(fmt::format("newjobscore:{}:{}", total.is_number() ? total.get<long long>() : 0LL,
                                  totalColor.is_string() ? totalColor.get<std::string>() : WriteJson(totalColor)));
    }
  } else if (status == "updated") {
    // Another job's rows never replace the current job's; its result still
    // goes to the service, which files a scanned sheet's scores under its
    // hot folder whichever job is open.
    if (IsForeign(data)) {
      spdlog::info("The updated scoring of {} is not the current job's ({})", data["db_name"].dump(), FcurrentJob);
    } else {
      FmeasurementsData = Rows(data, "measurements");
      FcolorimetricData = Rows(data, "colorimetric");
      FPage.Broadcast("refetch:scores");
      FPage.Broadcast("report:updated");
    }
    // Runs after the rows are replaced, so the receiver sees the new state. An error here is a
    // member of the result itself, separate from isError, which has already returned above.
    if (FOnUpdated) FOnUpdated(data.value("error", TJson(false)) == TJson(true), data);
  }
}

}  // namespace vel
