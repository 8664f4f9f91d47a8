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
  // The body; Start reports what it lets escape.
  void Run();
  // Ends the body after an error was reported; called while a failure is
  // handled, it marks the status "unreachable" when that failure means the
  // database could not be reached.
  [[noreturn]] void Fail(const std::string& errorId);
  // The stored document of that id in the job's database; null when none.
  TJson StoredDocument(const std::string& id);

  std::string FDBName;
  std::string FScanType;
  std::string FWorkingFolder;
  std::string FRawScan;
  TJson FInktargets = TJson::object();
  TJson FAliases = TJson::object();
  std::unique_ptr<TScoringCalculator> FScoringCalculator;
};

}  // namespace vel
