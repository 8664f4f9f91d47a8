#pragma once
// Turns one scan file of an existing job into the job's processed
// measurement ("measurement_" + sheet number) and score sheet ("scoring_" +
// sheet number), and moves the job's status on to the newest sheet. Answers
// with one "done" that carries what the owner needs, or with an error.
//
// Parameters: "DB" (job database, required), "Scan" (scan text, required),
// "ScanType" ("xml" or "svf"), "FilePath", "JobName".
#include <chrono>
#include <memory>
#include <string>

#include "tasks/ParallelBase.h"

namespace vel {

class TScoringCalculator;

class TParallelCreateMeasurement : public TParallelBase {
 public:
  TParallelCreateMeasurement();
  ~TParallelCreateMeasurement() override;

  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(15); }

 private:
  [[noreturn]] void Fail(const std::string& errorId);

  std::string FDBName;
  std::string FScanType;
  std::string FWorkingFolder;
  std::string FRawScan;
  TJson FInktargets = TJson::object();
  TJson FAliases = TJson::object();
  std::unique_ptr<TScoringCalculator> FScoringCalculator;
};

}  // namespace vel
