#pragma once
// The scoring module of the current job: scores measured sheets, rebuilds the
// job's production report and its score in the jobs index, and reads the
// measurement list and colorimetric rows for the page (see
// tasks/CDMScoringWorker.h for the runs). The owner drives it with
// SetNewParams:
//   "DB", "Folder"                  the job database and working folder
//   "Press", "Inktargets", "Scoring" JSON documents for scoring
//   "SCCA"                          Boolean text ("-1"/"0"; a number other
//                                   than 0 is true)
//   "Numbers"                       JSON array of sheet numbers; starts a
//                                   "process" run
//   "Production"                    the scoring document; starts a
//                                   "production" run
// ReloadData starts a reload run every time, also while another run is
// active; runs may overlap and their messages reach the callback in arrival
// order. Messages of a run started before the last change of "DB" are
// dropped: a late answer of a previous job never reaches the owner as the
// current job's, also after switching back to the job of that run.
#include <memory>
#include <string>
#include <vector>

#include "tasks/CouchDataModule.h"

namespace vel {

class TCDMScoringHandler : public TCouchDataModuleBase {
 public:
  // Starts a reload run at once (it does nothing while jobDB is empty).
  // mainLoop: where results are handled (nullptr: the default main loop).
  static std::shared_ptr<ICouchDataModule> Create(const std::string& jobDB, TCouchCallback callback,
                                                  std::shared_ptr<IMainLoop> mainLoop = nullptr);

  TJson GetData() override { return TJson::object(); }
  void ReloadData() override;
  void SetNewParams(const std::string& paramKey, const std::string& paramValue) override;

 protected:
  void HandleTaskMessage(TTaskControl& task, const TJson& result) override;

 private:
  TCDMScoringHandler(std::string jobDB, TCouchCallback callback, std::shared_ptr<IMainLoop> mainLoop);
  // taskName: "", "process" or "production".
  void StartTask(const std::string& taskName);

  std::string FJobDB;
  // The runs started since "DB" last changed.
  std::vector<std::weak_ptr<TTaskControl>> FJobRuns;
  bool FSCCA = false;
  TJson FNumbersForProcessing = TJson::array();
  TJson FInktargets = TJson::object();
  TJson FPress = TJson::object();
  TJson FScoring = TJson::object();
  std::string FFolder;
};

}  // namespace vel
