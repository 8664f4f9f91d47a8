#pragma once
// The current job of the command service: stores the result of the
// current-job load and hands its parts to the page's report getters.
//
// A load result is mapped into a copy of the stored record, and the copy
// replaces the record only when every part mapped; a result that cannot be
// mapped throws EGeneralError ("Cannot parse press doc: " and the like) and
// leaves the stored job whole. Scoring rows of a result marked
// "append_to_list" and a previous paper target are carried over only when
// the result is of the same job database. Main thread only.
#include <cstdint>
#include <functional>
#include <string>

#include "common/Str.h"
#include "shell/service/CurrentJobStorage.h"
#include "tasks/JobStateMachine.h"

namespace vel {

// The units one side of a press prints with, as the report shows them.
struct TSideUnits {
  std::int32_t count = 0;
  TJson units = TJson::array();
};

class TCurrentJob {
 public:
  // The units of the press's side "Front" or "Back"; may throw.
  using TUnitsOfSide = std::function<TSideUnits(const TPressDoc& press, const std::string& side)>;

  // Keeps the job in `storage` (the command service's record, which its
  // other commands share).
  TCurrentJob(TReportCurrentJobStorage& storage, TUnitsOfSide unitsOfSide);

  // Stores a load result (the object of the current-job loading task), then
  // empties the state machine's sheet lists and gives it the status's last
  // sheet numbers. Throws EGeneralError when a part cannot be mapped; the
  // stored job and the state machine are then unchanged.
  void StoreJobData(const TJson& returnedJson, TJobStateMachine& stateMachine);

  const TReportCurrentJobStorage& Storage() const { return FStorage; }
  // For the command service's commands that keep their state in the record.
  TReportCurrentJobStorage& Storage() { return FStorage; }

  // The stored report parts as JSON text; "[]" or "{}" while unset.
  std::string GetReportsMeasurementTimes() const;
  std::string GetReportsDeltaE() const;
  std::string GetReportsDensityAvg() const;
  std::string GetReportsRaw() const;
  std::string GetReportsScoring() const;
  std::string GetReportsMidtone() const;
  std::string GetReportsOverprints() const;
  std::string GetReportsColorimetric() const;
  std::string GetReportsOverall() const;
  std::string GetReportsDotgain() const;
  std::string GetReportsPrintLAB() const;
  std::string GetCurrentInktargets() const;
  std::string GetAverages() const;
  std::string GetJobScoringDoc() const;
  std::string GetJobTargetset() const;
  std::string GetOKSheetDensity() const { return "{}"; }
  // Always {}: the CTP results of a load are not kept.
  std::string GetCTPResults() const { return "{}"; }

 private:
  // The record that the result makes of the stored one.
  TReportCurrentJobStorage Mapped(const TJson& result) const;

  TReportCurrentJobStorage& FStorage;
  TUnitsOfSide FUnitsOfSide;
};

}  // namespace vel
