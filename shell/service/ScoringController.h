#pragma once
// The scoring state of the current job for the page: the per-sheet scoring
// rows of the measurements list, the colorimetric rows of the report and the
// newest score sheet documents. The controller drives the job's scoring data
// module (tasks/CDMScoringHandler.h) and turns its results into state and
// page messages. Main thread only; the module's work runs on its own threads
// and its results arrive on the main loop.
//
// While a job is loading (from InitializeJob or PointAtJob until the
// module's "done") both row getters answer [], so the page never shows the
// previous job's rows after a switch. Results that name another job database
// than the current one ("db_name") are ignored.
#include <functional>
#include <memory>
#include <string>

#include "common/Json.h"
#include "shell/service/PageEvents.h"
#include "tasks/CouchDataModule.h"
#include "tasks/MainLoop.h"

namespace vel {

class IScoringController {
 public:
  virtual ~IScoringController() = default;
  // Starts loading the scoring rows of the job database jobDB.
  virtual void InitializeJob(const std::string& jobDB) = 0;
  virtual TJson GetMeasurementsData() const = 0;
  virtual TJson GetColorimetricData() const = 0;
  virtual TJson GetCurrentScoringDocs() const = 0;
  // Scores the sheets of numbers with these documents.
  virtual void RecalculateMeasurements(const TJson& numbers, const TJson& press, const TJson& scoring,
                                       const TJson& inktargets, bool scca) = 0;
  // Rebuilds the job's production report with the scoring document.
  virtual void RegenerateProduction(const TJson& scoring) = 0;
  // Points the module at a job database and working folder without a run.
  virtual void InitializeForReports(const std::string& dbName, const std::string& workingFolder) = 0;
};

using IScoringControllerPtr = std::shared_ptr<IScoringController>;

class TScoringController : public IScoringController {
 public:
  // Makes the scoring module with the controller's result handler.
  using TModuleFactory = std::function<ICouchDataModulePtr(TCouchCallback handler)>;
  // The command service's handler of an "updated" result: (the result's
  // "error", the result).
  using TUpdatedCallback = std::function<void(bool isError, const TJson& data)>;

  // The scoring module of the task kit, its results handled on mainLoop
  // (nullptr: the default main loop).
  static TModuleFactory ScoringModule(std::shared_ptr<IMainLoop> mainLoop = nullptr);

  TScoringController(IPageEvents& page, TUpdatedCallback onUpdated, const TModuleFactory& makeModule);
  TScoringController(const TScoringController&) = delete;
  TScoringController& operator=(const TScoringController&) = delete;

  void InitializeJob(const std::string& jobDB) override;
  // InitializeJob in two steps, for a caller that lets other reads of the
  // job go first: PointAtJob changes the state as InitializeJob does (the
  // getters answer [] from here on) without starting the module's run;
  // ReloadJob starts that run, unless the controller has been pointed at
  // another job meanwhile (that job's own ReloadJob follows).
  void PointAtJob(const std::string& jobDB);
  void ReloadJob(const std::string& jobDB);
  TJson GetMeasurementsData() const override;
  TJson GetColorimetricData() const override;
  TJson GetCurrentScoringDocs() const override { return FscoringDocs; }
  void RecalculateMeasurements(const TJson& numbers, const TJson& press, const TJson& scoring, const TJson& inktargets,
                               bool scca) override;
  void RegenerateProduction(const TJson& scoring) override;
  void InitializeForReports(const std::string& dbName, const std::string& workingFolder) override;

  // The module's result (its "error" value and the result object).
  void HandleScoringResult(bool isError, const TJson& data);

  bool IsLoadingData() const { return FisLoadingData; }
  const std::string& CurrentJob() const { return FcurrentJob; }

 private:
  // The result's rows of that name; [] when it has none.
  static TJson Rows(const TJson& data, const char* name);
  // True when the result names a job database other than the current one.
  bool IsForeign(const TJson& data) const;

  ICouchDataModulePtr FcdmHandler;
  bool FisLoadingData = false;
  TJson FmeasurementsData = TJson::array();
  TJson FcolorimetricData = TJson::array();
  TJson FscoringDocs = TJson::array();
  std::string FcurrentJob;

  IPageEvents& FPage;
  TUpdatedCallback FOnUpdated;
  // Cleared when the controller goes, so that a late module result is not
  // handled by a freed controller.
  std::shared_ptr<TScoringController*> FSelf;
};

}  // namespace vel
