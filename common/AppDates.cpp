// TApp: log file names and the date and time texts of scan files.
#include <charconv>
#include <optional>
#include <stdexcept>

#include <fmt/format.h>

#include "common/App.h"
#include "common/Str.h"

namespace vel {

namespace {

// Each separator closes a part, so empty parts are kept: "a//b" split at '/' gives "a", "" and
// "b", and an empty text gives one empty part. The date and time readers below count on this when
// they check the number of parts.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// A whole number written with digits only (blanks around it allowed).
std::optional<int> Number(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Nine digits at most stay below 1,000,000,000, so the value fits an int.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Parsing stops at the first character that is not a digit, so the end check refuses "12a".
  // from_chars accepts a minus sign, which is why "-5" needs its own test.
  if (ec != std::errc() || end != text.data() + text.size() || text.front() == '-') return std::nullopt;
  return value;
}

void RemoveFirst(std::string& text, std::string_view what) {
  if (const auto at = text.find(what); at != std::string::npos) text.erase(at, what.size());
}

}  // namespace

std::string TApp::LogFileName(const std::string& path, const std::string& logObject,
                              const std::string& extension) {
  return LogFileName(path, logObject, extension, Now());
}

// The zero-padded stamp makes names in one folder sort by time: 5 March 2024, 07:08:09.042 gives
// "20240305-070809-042_" before the log object. The extension comes without its dot.
std::string TApp::LogFileName(const std::string& path, const std::string& logObject,
                              const std::string& extension, TDateTime now) {
  const DateTimeParts t = DecodeDateTime(now);
  const std::string stamp = fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}-{:03}", t.year, t.month, t.day, t.hour,
                                        t.minute, t.second, t.millisecond);
  return fmt::format("{}/{}_{}.{}", path, stamp, logObject, extension);
}

std::string TApp::EnsureISODate(const std::string& dateStr) {
  // Two hyphens are enough to count as ISO; such a text is returned as it stands, without reading
  // its numbers.
  if (Split(dateStr, '-').size() == 3) return dateStr;
  const auto parts = Split(dateStr, '/');
  if (parts.size() != 3) return {};
  // The slash form is month first: "3/5/2024" is 5 March.
  const auto month = Number(parts[0]), day = Number(parts[1]), year = Number(parts[2]);
  // A date that cannot be read stays empty so that the reader can report it.
  if (!month || !day || !year || *year < 1 || *year > 9999) return {};
  // Month and day are not range-checked here; an invalid_argument from the encoding ends in the
  // same empty result as unreadable text.
  try {
    const TDateTime date = EncodeDateTime({*year, *month, *day, 0, 0, 0, 0});
    return TStr::GetISODate(date, false).substr(0, 11);
  } catch (const std::invalid_argument&) {
    return {};
  }
}

std::string TApp::Ensure24HoursTime(const std::string& timeStr) {
  const bool am = timeStr.find("AM") != std::string::npos;
  const bool pm = !am && timeStr.find("PM") != std::string::npos;
  // Without a marker the time counts as 24-hour already and is returned unchanged.
  if (!am && !pm) return timeStr;
  std::string text = timeStr;
  RemoveFirst(text, am ? " AM" : " PM");
  const auto parts = Split(text, ':');
  // Hours, minutes and seconds are all required; parts after the third are ignored.
  if (parts.size() < 3) return {};
  auto hour = Number(parts[0]);
  const auto minute = Number(parts[1]), second = Number(parts[2]);
  if (!hour || !minute || !second) return {};
  int h = *hour;
  if (am && h == 12) h = 0;        // 12:xx AM is just after midnight
  if (pm && h <= 11) h += 12;      // 12:xx PM is just after noon
  // "1:05:09 PM" arrives here with h = 13 and becomes "13:05:09".
  return fmt::format("{:02}:{:02}:{:02}", h, *minute, *second);
}

}  // namespace vel
