/*
 * Converts between calendar dates and day numbers held in a double, and supplies the current time
 * in that form. Encoding and decoding use DaysFromCivil and CivilFromDays, which count from
 * 1970-01-01, and shift by kDelphiEpochDays to the stored epoch. Now and NowUTC take an instant
 * from TClock::Current, split it with the C library and encode the parts. The clock source is
 * shared by the whole process under clockMutex, and TFixedClockGuard replaces it.
 */
#include "common/DateTime.h"

#include <chrono>
#include <cmath>
#include <ctime>
#include <mutex>
#include <stdexcept>

namespace vel {

namespace {
constexpr int64_t kDelphiEpochDays = -25569;  // 1899-12-30 relative to 1970-01-01
constexpr int64_t kMsPerDay = 86400000;

bool IsLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int DaysInMonth(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}
}  // namespace

// Counts years from March, so that a leap day comes last in its year. 1970-01-01 is thus day 306
// of year 1969: era 4, yoe 369, doe 135080, and 4 * 146097 + 135080 - 719468 = 0.
int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  // Division truncates towards zero, so negative years are lowered first: -1 falls in era -1 with
  // yoe 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out the leap days: the last day of an era, 146096, gives 145999 / 365 =
  // 399 instead of 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(y + (month <= 2));
}

TDateTime EncodeDateTime(const DateTimeParts& p) {
  // The month is checked before the day because DaysInMonth uses it as a table index.
  if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > DaysInMonth(p.year, p.month) || p.hour < 0 ||
      p.hour > 23 || p.minute < 0 || p.minute > 59 || p.second < 0 || p.second > 59 || p.millisecond < 0 ||
      p.millisecond > 999)
    throw std::invalid_argument("invalid date or time");
  const int64_t days = DaysFromCivil(p.year, p.month, p.day) - kDelphiEpochDays;
  const double frac =
      ((p.hour * 60.0 + p.minute) * 60.0 + p.second) * 1000.0 + p.millisecond;
  // Before the epoch the fraction counts forwards from the day as well, as
  // the stored format defines it: -1.25 is 1899-12-29 06:00.
  return days >= 0 ? days + frac / kMsPerDay : days - frac / kMsPerDay;
}

DateTimeParts DecodeDateTime(TDateTime value) {
  DateTimeParts p;
  // NaN and infinity give the default parts, 1899-12-30 00:00, as they have no integer day number.
  if (!std::isfinite(value)) return p;
  double whole = std::trunc(value);
  // The size of the fraction is the time of day for negative values too: -1.25 gives 21600000 ms,
  // which is 06:00.
  int64_t ms = std::llround(std::fabs(value - whole) * kMsPerDay);
  int64_t days = static_cast<int64_t>(whole);
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += value >= 0 ? 1 : -1;
  }
  CivilFromDays(days + kDelphiEpochDays, p.year, p.month, p.day);
  p.millisecond = static_cast<int>(ms % 1000);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.hour = static_cast<int>(ms / 3600000);
  return p;
}

std::tm ToTm(const DateTimeParts& p) {
  std::tm tm{};
  tm.tm_year = p.year - 1900;
  tm.tm_mon = p.month - 1;
  tm.tm_mday = p.day;
  tm.tm_hour = p.hour;
  tm.tm_min = p.minute;
  tm.tm_sec = p.second;
  tm.tm_isdst = -1;
  return tm;
}

// A leap second, 60 in tm_sec, is lowered to 59 because EncodeDateTime would throw for it.
static TDateTime FromTm(const std::tm& tm, int ms) {
  DateTimeParts p{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                  tm.tm_sec > 59 ? 59 : tm.tm_sec, ms};
  return EncodeDateTime(p);
}

namespace {
std::mutex clockMutex;
TClock::Source clockSource;
}  // namespace

std::chrono::system_clock::time_point TClock::Current() {
  TClock::Source source;
  {
    std::lock_guard lock(clockMutex);
    // The source is copied under the lock but called after its release, so a slow source does not
    // hold up other threads.
    source = clockSource;
  }
  return source ? source() : std::chrono::system_clock::now();
}

void TClock::SetSource(Source source) {
  std::lock_guard lock(clockMutex);
  clockSource = std::move(source);
}

TFixedClockGuard::TFixedClockGuard(std::chrono::system_clock::time_point at)
    : FMs(std::make_shared<std::atomic<long long>>(
          std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count())) {
  // The lambda shares ownership of the counter, so a copy of the source taken by Current still
  // works after the guard is gone.
  auto ms = FMs;
  TClock::SetSource([ms] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(ms->load())); });
}

TFixedClockGuard::~TFixedClockGuard() { TClock::SetSource(nullptr); }

void TFixedClockGuard::Advance(std::chrono::milliseconds by) { *FMs += by.count(); }

void TFixedClockGuard::Set(std::chrono::system_clock::time_point at) {
  *FMs = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
}

TDateTime Now() {
  using namespace std::chrono;
  // One reading serves both the seconds and the milliseconds, so they belong to the same instant.
  const auto now = TClock::Current();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  localtime_r(&t, &tm);
  return FromTm(tm, static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000));
}

TDateTime NowUTC() {
  using namespace std::chrono;
  const auto now = TClock::Current();
  const std::time_t t = system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return FromTm(tm, static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000));
}

}  // namespace vel
