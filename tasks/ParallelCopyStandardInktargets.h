#pragma once
// Fills the embedded ink targets ("inks") of a target set ("TargetsetId")
// with the standard colours of "velmora-colors" (process inks, paper,
// overprints and greys), each with the target set's ids and its display
// colour, and saves the target set into the target-set database. Answers
// "done"; standard colours the colour database lacks are left out and named
// in "missing".
#include <chrono>
#include <string>
#include <vector>

#include "tasks/ParallelBase.h"

namespace vel {

class TParallelCopyStandardInktargets : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(15); }

  // The ids of the standard colours in "velmora-colors", in order.
  static const std::vector<std::string>& StandardColourIds();

 private:
  std::string FTargetsetId;
};

}  // namespace vel
