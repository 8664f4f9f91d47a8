/*
 * Works out the report's durations and the last measurement's display text from the status
 * document and the state machine. Both durations go through WholeMinutesBetween and catch
 * unreadable times here, so that a bad timestamp costs the report one value and a logged warning,
 * not an exception.
 */
#include "shell/service/CurrentJobTimes.h"

#include <spdlog/spdlog.h>

#include <cmath>

#include "common/Str.h"
#include "tasks/ParallelLoadJobs.h"

namespace vel {

std::int64_t WholeMinutesBetween(TDateTime a, TDateTime b) {
  // Through whole milliseconds, so that a day fraction just below a full
  // minute does not lose that minute.
  const auto ms = static_cast<std::int64_t>(std::llround(std::fabs(b - a) * 86400000.0));
  // The division drops started minutes. A difference of 0.0006944444 days is 59999.996 ms, which
  // rounds to 60000 and gives 1; cutting it to 59999 would give 0.
  return ms / 60000;
}

std::int64_t GetMakeReadyTime(const TJobStatusDoc& status, const TJobStateMachine& machine) {
  try {
    const TDateTime created = TStr::GetDateFromISO(status.created);
    const TDateTime end = status.production_started_at.empty() ? machine.GetLastMeasurementTime()
                                                               : TStr::GetDateFromISO(status.production_started_at);
    return WholeMinutesBetween(created, end);
  } catch (const std::exception& e) {
    spdlog::warn("No make-ready time for job {}: {}", status.name, e.what());
    return -1;
  }
}

std::int64_t GetProductionTime(const TJobStatusDoc& status, const TJobStateMachine& machine) {
  // Checked before parsing, so a job that has not started production logs no warning.
  if (status.production_started_at.empty()) return -1;
  try {
    return WholeMinutesBetween(TStr::GetDateFromISO(status.production_started_at),
                               machine.GetLastMeasurementTime());
  } catch (const std::exception& e) {
    spdlog::warn("No production time for job {}: {}", status.name, e.what());
    return -1;
  }
}

std::string GetLastMeasurementTime(const TJobStatusDoc& status) {
  // An unset time is normal and returns quietly; only a text that cannot be read is logged.
  if (status.last_measurement_time.empty()) return "";
  try {
    const auto [date, time] = TParallelLoadJobs::DisplayDateTime(status.last_measurement_time,
                                                                 TStr::GetDateFormat(false), TStr::GetTimeFormat());
    return date + " " + time;
  } catch (const std::exception& e) {
    spdlog::warn("Unreadable last measurement time of job {}: {}", status.name, e.what());
    return "";
  }
}

}  // namespace vel
