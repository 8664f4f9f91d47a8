#pragma once
// The current job's times for the report: make-ready and production time in
// whole minutes and the last measurement's display date and time. Times in
// the status document are ISO 8601 texts.
#include <cstdint>
#include <string>

#include "common/DateTime.h"
#include "documents/JobStatusDoc.h"
#include "tasks/JobStateMachine.h"

namespace vel {

// The whole minutes between two moments, whichever comes first.
std::int64_t WholeMinutesBetween(TDateTime a, TDateTime b);

// From the job's creation to its production start, or to the last
// measurement when production has not started; -1 when a time is unreadable.
std::int64_t GetMakeReadyTime(const TJobStatusDoc& status, const TJobStateMachine& machine);
// From the production start to the last measurement; -1 before production
// or when a time is unreadable.
std::int64_t GetProductionTime(const TJobStatusDoc& status, const TJobStateMachine& machine);
// The last measurement's date and time in the interface's short date and
// time formats, joined by one blank; empty when unset or unreadable.
std::string GetLastMeasurementTime(const TJobStatusDoc& status);

}  // namespace vel
