#pragma once
// Copies a target set of the target-set database ("Source": its name) under
// a new name that is also its id ("Target"), with its ink targets: embedded
// ones ("inks") as they are, separate ink-target documents gathered into the
// clone's "inks". Saves the clone into the target-set database and answers
// "done"; an invalid new name or a source name that does not name exactly one
// target set ends in an error and writes nothing.
#include <chrono>

#include "tasks/ParallelBase.h"

namespace vel {

class TParallelCloneTargetset : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(15); }
};

}  // namespace vel
