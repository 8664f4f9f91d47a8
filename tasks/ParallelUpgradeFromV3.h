#pragma once
// The data upgrade task: brings data of an older installation up to date, one
// named step after another, and reports each ("starting" with the step's name
// under "starting", then "step-finished"), so the page can show the progress.
// Steps run in a fixed order, each only when its name is in the "Tasks"
// parameter (compared ignoring case). The one step with work of its own,
// "targetsets", copies the target sets and their ink targets from the
// central database into the target-set database and marks the configuration
// document ("DocId") with "upgraded_targetsets_moved". The first failure ends
// the step list with one error; otherwise "done" follows the last step.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "tasks/ParallelBase.h"

namespace vel {

class TParallelUpgradeFromV3 : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(500); }

  // The step names in the order they run; the last one only waits (for
  // trying out the page).
  static const std::vector<std::string>& StepNames();
  // A step list as delimited text: commas and blanks separate names, a name
  // in double quotes may hold both ("" stands for one quote).
  static std::vector<std::string> SplitTaskNames(std::string_view text);

 private:
  void RunStep(const std::string& step);
  void MoveTargetsets();

  std::string configDocId;
};

}  // namespace vel
