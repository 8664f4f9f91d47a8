#pragma once
// Date-times as the stored documents keep them: days (and fractions of a day)
// since 1899-12-30 00:00, without a time zone.
#include <cstdint>

namespace vel {

using TDateTime = double;

struct DateTimeParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

// Throws std::invalid_argument for a date or time that does not exist.
TDateTime EncodeDateTime(const DateTimeParts& p);
// Splits a date-time into its parts (rounded to the nearest millisecond).
DateTimeParts DecodeDateTime(TDateTime value);

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);

// The local time of this machine, and UTC.
TDateTime Now();
TDateTime NowUTC();

}  // namespace vel
