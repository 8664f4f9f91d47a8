#pragma once
// Date-times as the stored documents keep them: days (and fractions of a day)
// since 1899-12-30 00:00, without a time zone.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>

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

// The parts as a C time structure (daylight saving left to the C library),
// for strftime and the locale's formats.
std::tm ToTm(const DateTimeParts& p);

// Days since 1970-01-01 of a civil date, and back (proleptic Gregorian).
int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(int64_t days, int& year, int& month, int& day);

// The local time of this machine, and UTC. Both read the process clock
// below, so tests can fix the time instead of sleeping to the next second.
TDateTime Now();
TDateTime NowUTC();

// The process clock: the system clock unless a test set a fixed or stepping
// source. Safe from any thread.
class TClock {
 public:
  using Source = std::function<std::chrono::system_clock::time_point()>;
  static std::chrono::system_clock::time_point Current();
  // Replaces the source; an empty function restores the system clock.
  static void SetSource(Source source);
};

// Sets the clock to a fixed instant for its lifetime (tests); Advance moves it.
class TFixedClockGuard {
 public:
  explicit TFixedClockGuard(std::chrono::system_clock::time_point at);
  ~TFixedClockGuard();
  TFixedClockGuard(const TFixedClockGuard&) = delete;
  TFixedClockGuard& operator=(const TFixedClockGuard&) = delete;
  void Advance(std::chrono::milliseconds by);
  void Set(std::chrono::system_clock::time_point at);

 private:
  std::shared_ptr<std::atomic<long long>> FMs;
};

}  // namespace vel
