#pragma once
// Reads target-set JSON files ("FileNames": the paths, one per line) and
// prepares their target sets and ink targets for the user's confirmation:
// new ids, the display colour of each ink target, the backing of the
// measuring instrument ("Instrument": its document as JSON) for a target set
// copied out of a job. Stores nothing. Answers "done" with "targetsets"
// (name -> target set), "inktargets" (name -> its ink targets) and
// "different_backing": true when a target set's backing is not the
// instrument's. A target set whose id is taken gets "duplicate_name": true.
#include <chrono>

#include "tasks/ParallelBase.h"

namespace vel {

class TParallelImportTargetset : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(15); }
};

}  // namespace vel
