// The current job's make-ready, production and last measurement times.
#include "shell/service/CurrentJobTimes.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "common/Str.h"
#include "tests/support/LocaleGuard.h"

namespace vel {
namespace {

// Checks the minutes and the time text worked out from a job's status document and its measured
// sheets. ISO texts become dates through At, and Sheets builds the state machine that supplies the
// last measurement. Durations are whole minutes, with -1 where none can be given, while an
// unreadable measurement time gives an empty text.
TDateTime At(const char* iso) { return TStr::GetDateFromISO(iso); }

// The distance has no sign and seconds are cut off, not rounded: 23:50:30 to 01:10:00 the next day
// is 79 minutes 30 seconds and gives 79.
TEST(CurrentJobTimes, WholeMinutesEitherOrder) {
  const struct {
    const char* from;
    const char* to;
    std::int64_t minutes;
  } cases[] = {
      {"2024-05-21T08:00:00", "2024-05-21T08:00:59.999", 0},
      {"2024-05-21T08:00:00", "2024-05-21T08:01:00", 1},
      {"2024-05-21T08:01:00", "2024-05-21T08:00:00", 1},
      {"2024-05-21T08:00:00", "2024-05-21T10:30:59", 150},
      {"2024-05-22T01:10:00", "2024-05-21T23:50:30", 79},
  };
  for (const auto& c : cases) EXPECT_EQ(WholeMinutesBetween(At(c.from), At(c.to)), c.minutes) << c.from << " " << c.to;
}

// A state machine whose last measurement was taken at `last` (none when
// empty).
TJobStateMachine Sheets(const char* last) {
  TJobStateMachine machine("%m/%d/%y", "%H:%M:%S");
  // An earlier sheet precedes `last`, so the results show that the latest one counts: for a job
  // created at 08:00, a last sheet at 10:00 gives 120 minutes, not 10.
  machine.AddMeasurement(1, "Front", "2024-05-21T08:10:00", false);
  if (*last) machine.AddMeasurement(2, "Front", last, false);
  return machine;
}

// Make-ready runs from creation to production start, production from there to the last sheet:
// 08:00:00, 09:45:30 and 10:00:00 give 105 and 14. With no start, make-ready runs to the last
// sheet instead. An unreadable start does not fall back like that; both times are then -1.
TEST(CurrentJobTimes, MakeReadyAndProductionTime) {
  const struct {
    const char* name;
    const char* created;
    const char* productionStart;
    const char* lastSheet;
    std::int64_t makeReady;
    std::int64_t production;
  } cases[] = {
      {"in production", "2024-05-21T08:00:00", "2024-05-21T09:45:30", "2024-05-21T10:00:00", 105, 14},
      {"make-ready only: up to the last sheet", "2024-05-21T08:00:00", "", "2024-05-21T10:00:00", 120, -1},
      {"last sheet before the production start", "2024-05-21T08:00:00", "2024-05-21T09:45:00", "2024-05-21T09:00:00",
       105, 45},
      {"unreadable creation", "21.05.2024", "2024-05-21T09:45:00", "2024-05-21T10:00:00", -1, 15},
      {"unreadable production start", "2024-05-21T08:00:00", "soon", "2024-05-21T10:00:00", -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TJobStatusDoc status;
    status.created = c.created;
    status.production_started_at = c.productionStart;
    const TJobStateMachine machine = Sheets(c.lastSheet);
    EXPECT_EQ(GetMakeReadyTime(status, machine), c.makeReady);
    EXPECT_EQ(GetProductionTime(status, machine), c.production);
  }
}

TEST(CurrentJobTimes, LastMeasurementTimeInTheInterfaceFormats) {
  const struct {
    const char* locale;
    const char* expected;
  } locales[] = {
      {"de_DE.UTF-8", "21.05.24 14:07:32"},
      {"en_US.UTF-8", "05/21/24 02:07:32 PM"},
  };
  for (const auto& l : locales) {
    SCOPED_TRACE(l.locale);
    test::LocaleGuard guard(LC_ALL, l.locale);
    // A locale that is not installed fails the test, since the expected texts depend on it.
    ASSERT_TRUE(guard.Available());
    TJobStatusDoc status;
    status.last_measurement_time = "2024-05-21T14:07:32Z";
    EXPECT_EQ(GetLastMeasurementTime(status), l.expected);
    for (const char* unreadable : {"", "yesterday"}) {
      status.last_measurement_time = unreadable;
      EXPECT_EQ(GetLastMeasurementTime(status), "");
    }
  }
}

}  // namespace
}  // namespace vel
