#pragma once
// Turns the measured sheets of one or more jobs into per-ink averages for
// plate-making calibration: mean DeltaE, density, CIELAB and printed tone
// value per tone position of each process ink. Writes into "velmora-ctp-export"
// one export document per press and target set (replaced on every export)
// and one log document per run, which the schedule's selection looks up.
//
// Parameters: "Raw" (required; JSON object job database -> measurement
// numbers, jobs taken in key order; an empty array stands for every
// measurement of the job that is not deleted), "Screening", "UseRemoteDB" (a Boolean;
// absent reads as false), "RemoteIP" (when not empty every read and write
// goes to that workstation's server), "AutoConfig" (the schedule entry that
// started the run: "press", "targetset", "deltaE", "density",
// "min_measurements"; absent for a manual export, which accepts every value).
// The final status carries "export_status" ("data_exported" or
// "insufficient_data") and "inks" (every ink met, each true).
#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tasks/ParallelBase.h"

namespace vel {

inline constexpr const char* kCtpExportDB = "velmora-ctp-export";

class TParallelExportCTP : public TParallelBase {
 public:
  void Start() override;
  std::chrono::milliseconds EndPause() const override { return std::chrono::milliseconds(15); }

 private:
  // One job's tone rows: (sheet, unit) -> position -> {sum, count}.
  struct TToneSums {
    double sum = 0;
    double count = 0;
  };
  using TJobTones = std::map<std::pair<std::int64_t, std::int64_t>, std::map<double, TToneSums>>;

  [[noreturn]] void Fail(const std::string& errorId);
  void ReadParameters();
  void ExportJob(const std::string& job, const std::vector<std::int64_t>& numbers, TJson& exportDoc,
                 TJson& aggregate, TJson& inkSet, TJson& inkUnits);
  void WriteDocuments(TJson& exportDoc, const TJson& aggregate, const TJson& inkUnits);

  // Ink name -> printing-unit number (1-based) of the job's press.
  TJson GetPressInkUnits(const TJson& press) const;
  // Colour id -> ink target row value of the job's process inks.
  TJson GetInkTargetsByColor(const std::string& job);
  // The keyed, grouped statistics of a view: its rows.
  TJson PostGroupedView(const std::string& job, const std::string& view, const TJson& keys);
  // Every tone row of the job's sheets, read once for all inks.
  TJobTones ReadJobTones(const std::string& job);
  bool IsValueAccepted(const std::string& ink, std::int64_t measurementNumber, const std::string& kind,
                       double target, double value) const;
  void ExcludeMeasurement(const std::string& ink, std::int64_t measurementNumber);
  // The ink summaries over all jobs; fills FUniqueJobs.
  TJson AggregateInks(const TJson& aggregate);

  TJson FAutoModeConfig = TJson::object();
  TJson FRaw = TJson::object();
  std::string FScreening;
  // Ink -> measurement numbers whose DeltaE was rejected, for the current job.
  std::map<std::string, std::set<std::int64_t>> FExcludedMeasurements;
  std::vector<std::string> FUniqueJobs;
  std::vector<std::string> FAllJobs;
  // Job and measurement number of every sheet whose density passed for an
  // ink (a pair: "job1" + "12" and "job11" + "2" are different sheets).
  std::set<std::pair<std::string, std::int64_t>> FTotalMeasurements;
};

}  // namespace vel
