#pragma once
// Stores one measured sheet's score under every scoring sheet of the system:
// the job design's show "measurement_scoring" scores the sheet's measurement
// once per scoring sheet, and each answer is kept in the scoring database as
// the document job database + "_" + sheet number + "_" + scoring sheet id.
// The answer for the selected scoring sheet is reported as "sheet_scoring".
//
// Parameters: "DBName" (job database), "Side", "Number" (sheet number),
// "Scoring" (JSON text of the selected scoring sheet), all required;
// "Inktargets" (JSON text), "MidtoneSpread" (real), "Timestamp".
#include <chrono>
#include <cstdint>
#include <string>

#include "tasks/ParallelBase.h"

namespace vel {

class TParallelSaveScoring : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(500); }

 private:
  [[noreturn]] void Fail(const std::string& errorId);

  std::string FDB;
  std::int64_t FNumber = 0;
  std::string FSide;
  std::string FTimestamp;
};

}  // namespace vel
