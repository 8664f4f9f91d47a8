#pragma once
// Writes the CIELAB aims and tolerances of a CxF3 job template ("FileName")
// over the ink targets of an existing target set ("OverTargetset", its name)
// in "velmora-targetsets": only ink targets the target set has are changed,
// none is created. Objects whose L, a or b is no number leave their aim as
// it was and are answered in "skipped".
#include <chrono>
#include <string>

#include "tasks/ParallelBase.h"

namespace vel {

class TParallelImportCXFJobTemplate : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(1000); }

 private:
  std::string FFilePath;
  std::string FTargetset;
};

}  // namespace vel
