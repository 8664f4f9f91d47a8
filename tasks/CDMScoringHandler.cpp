#include "tasks/CDMScoringHandler.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "tasks/CDMScoringWorker.h"
#include "tasks/TaskValue.h"

namespace vel {

std::shared_ptr<ICouchDataModule> TCDMScoringHandler::Create(const std::string& jobDB, TCouchCallback callback,
                                                             std::shared_ptr<IMainLoop> mainLoop) {
  std::shared_ptr<TCDMScoringHandler> module(new TCDMScoringHandler(jobDB, std::move(callback), std::move(mainLoop)));
  module->StartTask("");
  return module;
}

TCDMScoringHandler::TCDMScoringHandler(std::string jobDB, TCouchCallback callback,
                                       std::shared_ptr<IMainLoop> mainLoop)
    : TCouchDataModuleBase(std::move(callback), std::move(mainLoop)), FJobDB(std::move(jobDB)) {}

void TCDMScoringHandler::ReloadData() { StartTask(""); }

void TCDMScoringHandler::SetNewParams(const std::string& paramKey, const std::string& paramValue) {
  // JSON inputs are parsed here so that unreadable text fails at the caller.
  if (paramKey == "DB") {
    if (paramValue != FJobDB) FJobRuns.clear();
    FJobDB = paramValue;
  } else if (paramKey == "Inktargets") {
    FInktargets = TJson::parse(paramValue);
  } else if (paramKey == "Press") {
    FPress = TJson::parse(paramValue);
  } else if (paramKey == "Scoring") {
    FScoring = TJson::parse(paramValue);
  } else if (paramKey == "Folder") {
    FFolder = paramValue;
  } else if (paramKey == "SCCA") {
    FSCCA = TTaskValue(paramValue).AsBoolean();
  } else if (paramKey == "Numbers") {
    TJson numbers = TJson::parse(paramValue);
    FNumbersForProcessing = numbers.is_array() ? std::move(numbers) : TJson::array();
    StartTask("process");
  } else if (paramKey == "Production") {
    FScoring = TJson::parse(paramValue);
    StartTask("production");
  }
}

void TCDMScoringHandler::StartTask(const std::string& taskName) {
  RunTask(std::make_shared<scoringmodule::TParallelWorker>(), {{"DatabaseName", FJobDB},
                                                               {"Numbers", WriteJson(FNumbersForProcessing)},
                                                               {"Press", WriteJson(FPress)},
                                                               {"Inktargets", WriteJson(FInktargets)},
                                                               {"Scoring", WriteJson(FScoring)},
                                                               {"TaskName", taskName},
                                                               {"Folder", FFolder},
                                                               {"SCCA", FSCCA}});
  std::erase_if(FJobRuns, [](const std::weak_ptr<TTaskControl>& run) { return run.expired(); });
  FJobRuns.push_back(FTask);
}

void TCDMScoringHandler::HandleTaskMessage(TTaskControl& task, const TJson& result) {
  // Runs overlap and a job switch does not stop the previous job's runs: a
  // message of another job than the current one, or of a run started before
  // the switch (the same job again after A, B, A), is not this job's result.
  const auto db = result.find("db_name");
  const bool thisJobsRun = std::any_of(FJobRuns.begin(), FJobRuns.end(), [&task](const auto& run) {
    const auto started = run.lock();
    return started.get() == &task;
  });
  if (db == result.end() || !db->is_string() || db->get<std::string>() != FJobDB || !thisJobsRun) {
    spdlog::info("Scoring module: a result of {} dropped, the current job is {}",
                 db != result.end() ? db->dump() : "no job", FJobDB);
    return;
  }
  // The last run stays set, so every run's messages reach the owner.
  if (!FTask || !FCallback) return;
  const auto error = result.find("error");
  FCallback(error != result.end() && error->is_boolean() && error->get<bool>(), result);
}

}  // namespace vel
