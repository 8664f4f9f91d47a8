/*
 * Keeps the measured sheets of a job as parallel records: number lists per side and for both
 * sides, and JSON maps keyed by the number's decimal text. Initialize fills them from a stored
 * list and AddMeasurement adds one sheet; both parse the time stamp first and derive the display
 * texts through FormatDisplay. The raw time stamp stays in FFullStatus, where the time queries
 * parse it again. The vectors serve navigation and the duplicate check, while the JSON arrays,
 * which ResetArrays empties separately, serve the last number and the count. A side's state
 * follows from its OK-sheet and production numbers, where 0 means none.
 */
#include "tasks/JobStateMachine.h"

#include <fmt/format.h>
#include <langinfo.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <limits>

#include "common/Str.h"

namespace vel {

namespace {

const char* const kFront = "Front";
const char* const kBack = "Back";

std::string Key(int number) { return std::to_string(number); }

// The locale's AM or PM text ("AM"/"PM" when the locale has none).
std::string AmPmText(int hour) {
  const char* text = nl_langinfo(hour < 12 ? AM_STR : PM_STR);
  if (text && *text) return text;
  return hour < 12 ? "AM" : "PM";
}

// Raises only the text to upper case, so word itself must be given in capitals. The subtraction is
// unsigned, so at must not lie beyond the end of format.
bool MatchesAt(const std::string& format, std::size_t at, std::string_view word) {
  if (format.size() - at < word.size()) return false;
  for (std::size_t k = 0; k < word.size(); ++k)
    if (std::toupper(static_cast<unsigned char>(format[at + k])) != word[k]) return false;
  return true;
}

// The locale's own time text (its time format, as strftime writes it).
std::string LocaleTimeText(const DateTimeParts& p) {
  const std::tm tm = ToTm(p);
  char buffer[128];
  // strftime returns 0 when the text does not fit; the string built from n is then empty and the
  // undefined buffer content is not read.
  const std::size_t n = std::strftime(buffer, sizeof buffer, nl_langinfo(T_FMT), &tm);
  return std::string(buffer, n);
}

std::string LocaleName(nl_item item) {
  // The text belongs to the C library and a later call may overwrite it, so it is copied into a
  // string at once.
  const char* text = nl_langinfo(item);
  return text ? text : "";
}

// Writes a date-time by a display format in the letters the date and time
// format helpers use, in any letter case: d/dd/ddd/dddd day, m/mm/mmm/mmmm
// month (minutes right after an hour), yy/yyyy year, h/hh hour (on the
// 12-hour clock when an AM/PM marker is present), n/nn minutes, s/ss seconds,
// z/zzz milliseconds, t the locale's time, AM/PM, AMPM and A/P markers, text
// in quotes as it is; every other character stands for itself.
std::string FormatDisplay(const std::string& format, TDateTime value) {
  const DateTimeParts p = DecodeDateTime(value);
  // Changed byte by byte, so an index into upper is the same index into format. Letters are
  // recognised in upper, while text passed through is taken from format and keeps its case.
  std::string upper = format;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The whole format is searched before anything is written, because the hour usually stands
  // before its marker: in "h:nn AM/PM" the h must already know that 15 is written as 3.
  const bool twelveHour = upper.find("AM/PM") != std::string::npos || upper.find("AMPM") != std::string::npos ||
                          upper.find("A/P") != std::string::npos;
  // Hours 0 and 12 both give 12; 13 gives 1 and 23 gives 11.
  const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
  static const nl_item kDays[] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  static const nl_item kAbDays[] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
  static const nl_item kMonths[] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                    MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  static const nl_item kAbMonths[] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                      ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  // Day of the week, Sunday = 0 (1970-01-01 was a Thursday).
  const int weekday = static_cast<int>(((DaysFromCivil(p.year, p.month, p.day) % 7) + 11) % 7);

  std::string out;
  // Decides whether an M means minutes. Separators, quoted text and AM/PM markers leave it
  // unchanged.
  char lastLetter = 0;
  std::size_t i = 0;
  while (i < format.size()) {
    const char c = upper[i];
    if (c == '"' || c == '\'') {
      // Only the same quote character closes the text, so the other kind may stand inside it.
      // Without a closing quote the rest of the format is copied and i lands on the end, which
      // ends the loop.
      const std::size_t end = format.find(format[i], i + 1);
      const std::size_t stop = end == std::string::npos ? format.size() : end;
      out.append(format, i + 1, stop - i - 1);
      i = stop == format.size() ? stop : stop + 1;
      continue;
    }
    // The markers mix letters and cannot be read as a run of one letter, so they are matched
    // before the run is counted. An A that starts none of them is copied alone.
    if (c == 'A') {
      if (MatchesAt(upper, i, "AM/PM")) {
        out += AmPmText(p.hour);
        i += 5;
      } else if (MatchesAt(upper, i, "AMPM")) {
        out += AmPmText(p.hour);
        i += 4;
      } else if (MatchesAt(upper, i, "A/P")) {
        // The case of the marker's first letter sets that of the result: at 15 hours "a/p" gives
        // "p" and "A/P" gives "P".
        out += p.hour < 12 ? (format[i] == 'a' ? "a" : "A") : (format[i] == 'a' ? "p" : "P");
        i += 3;
      } else {
        out += format[i++];
      }
      continue;
    }
    std::size_t run = 1;
    while (i + run < format.size() && upper[i + run] == c) ++run;
    switch (c) {
      case 'D':
        if (run == 1)
          out += std::to_string(p.day);
        else if (run == 2)
          out += fmt::format("{:02d}", p.day);
        else if (run == 3)
          out += LocaleName(kAbDays[weekday]);
        else
          out += LocaleName(kDays[weekday]);
        break;
      case 'M':
        // In "HH:mm:ss" at 14:05:09 the colon leaves lastLetter at H, so mm gives 05. In
        // "DD.MM.YY" the letter before is D, so MM gives the month.
        if (lastLetter == 'H') {
          out += run == 1 ? std::to_string(p.minute) : fmt::format("{:02d}", p.minute);
        } else if (run == 1) {
          out += std::to_string(p.month);
        } else if (run == 2) {
          out += fmt::format("{:02d}", p.month);
        } else if (run == 3) {
          out += LocaleName(kAbMonths[p.month - 1]);
        } else {
          out += LocaleName(kMonths[p.month - 1]);
        }
        break;
      case 'Y':
        // Adding 100 before the second remainder keeps the two digits non-negative for a negative
        // year: -5 becomes 95. 2024 gives 24.
        out += run <= 2 ? fmt::format("{:02d}", ((p.year % 100) + 100) % 100) : fmt::format("{:04d}", p.year);
        break;
      case 'H': {
        const int hour = twelveHour ? hour12 : p.hour;
        out += run == 1 ? std::to_string(hour) : fmt::format("{:02d}", hour);
        break;
      }
      case 'N':
        out += run == 1 ? std::to_string(p.minute) : fmt::format("{:02d}", p.minute);
        break;
      case 'S':
        out += run == 1 ? std::to_string(p.second) : fmt::format("{:02d}", p.second);
        break;
      case 'Z':
        // 7 milliseconds give "7" for z and zz, and "007" from zzz on.
        out += run < 3 ? std::to_string(p.millisecond) : fmt::format("{:03d}", p.millisecond);
        break;
      case 'T':
        out += LocaleTimeText(p);
        break;
      default:
        out.append(format, i, run);
        break;
    }
    if (std::isalpha(static_cast<unsigned char>(c))) lastLetter = c;
    i += run;
  }
  return out;
}

// The member "name" of a list row's value as a whole number; 0 when it is
// missing or no number.
int IntMember(const TJson& value, const char* name) {
  const auto it = value.find(name);
  if (it == value.end() || !it->is_number()) return 0;
  const double number = it->get<double>();
  // Checked before the cast, because converting a double outside the range of int is undefined. As
  // a negated condition the test also turns NaN into 0. A fraction is cut off: 12.7 gives 12.
  if (!(number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())) return 0;
  return static_cast<int>(number);
}

std::string TextMember(const TJson& value, const char* name) {
  const auto it = value.find(name);
  if (it == value.end() || !it->is_string()) return "";
  return it->get<std::string>();
}

}  // namespace

TJobStateMachine::TJobStateMachine(std::string dateFormat, std::string timeFormat)
    : FDateFormat(std::move(dateFormat)), FTimeFormat(std::move(timeFormat)) {}

std::string TJobStateMachine::DateText(TDateTime value) const { return FormatDisplay(FDateFormat, value); }

std::string TJobStateMachine::TimeText(TDateTime value) const { return FormatDisplay(FTimeFormat, value); }

// The lists and maps of the job before are dropped, then filled in the order of the rows. The last
// numbers go back to 0 as well, so SetLastNumbers has to be called after this, not before.
void TJobStateMachine::Initialize(TJson& measurementsArray, const TJobStatusDoc& statusDoc) {
  FFrontOKSheetNumber = static_cast<int>(statusDoc.ok_sheet_number_front);
  FFrontProductionNumber = static_cast<int>(statusDoc.production_number_front);
  FBackOKSheetNumber = static_cast<int>(statusDoc.ok_sheet_number_back);
  FBackProductionNumber = static_cast<int>(statusDoc.production_number_back);

  FFrontArray = TJson::array();
  FBackArray = TJson::array();
  FNumbersFront.clear();
  FNumbersBack.clear();
  FNumbersAll.clear();
  FLastFront = FLastBack = 0;
  FFullStatus = TJson::object();
  FSideStatus = TJson::object();
  FTimeStatus = TJson::object();
  FInlineStatus = TJson::object();
  FDateStatus = TJson::object();
  FDeletedStatus = TJson::object();

  if (!measurementsArray.is_array()) return;
  for (TJson& row : measurementsArray) {
    if (!row.is_object() || !row.contains("value") || !row["value"].is_object()) continue;
    TJson& value = row["value"];
    const int n = IntMember(value, "n");
    const std::string s = TextMember(value, "s");
    const std::string ts = TextMember(value, "ts");
    // IntMember and TextMember give 0 and empty text for a missing member and for one of the wrong
    // type, so this one test covers both.
    if (n == 0 || s.empty() || ts.empty()) continue;
    TDateTime at;
    try {
      // Parsed before the row is touched, so a skipped row keeps its "ts" and enters no list or
      // map.
      at = TStr::GetDateFromISO(ts);
    } catch (const EConvertError& e) {
      // One bad row must not keep the rest of the job from loading.
      spdlog::warn("Measurement {} skipped: {}", n, e.what());
      continue;
    }
    // The raw time stamp lives on in the copy ts, which goes into FFullStatus below.
    value.erase("ts");
    value["d"] = DateText(at);
    value["t"] = TimeText(at);
    if (s == kFront) {
      // Overwritten by each accepted row of this side, so the last one in the list remains the
      // current sheet.
      FCurrentFront = n;
      FFrontArray.push_back(n);
      FNumbersFront.push_back(n);
    } else if (s == kBack) {
      FCurrentBack = n;
      FBackArray.push_back(n);
      FNumbersBack.push_back(n);
    }
    FNumbersAll.push_back(n);
    const std::string key = Key(n);
    FFullStatus[key] = ts;
    FSideStatus[key] = s;
    FTimeStatus[key] = value["t"];
    FInlineStatus[key] = IntMember(value, "i");
    FDateStatus[key] = value["d"];
    // Only deleted numbers get an entry; a missing key means not deleted. The number stays in the
    // lists and is still counted.
    if (IntMember(value, "ws") == -1) FDeletedStatus[key] = true;
  }
}

TJson TJobStateMachine::AddMeasurement(int number, const std::string& side, const std::string& timestamp,
                                       bool isInline) {
  TJson row = TJson::object();
  if (number == 0 || timestamp.empty() || (side != kFront && side != kBack)) return row;
  // Searches both sides at once, so a number taken on the front cannot be added on the back. This
  // check and the parsing below come before any change, so a refused measurement leaves lists and
  // maps as they were.
  if (std::find(FNumbersAll.begin(), FNumbersAll.end(), number) != FNumbersAll.end()) return row;
  TDateTime at;
  try {
    at = TStr::GetDateFromISO(timestamp);
  } catch (const EConvertError& e) {
    spdlog::warn("Measurement {} not added: {}", number, e.what());
    return row;
  }

  if (side == kFront) {
    FFrontArray.push_back(number);
    FNumbersFront.push_back(number);
    FCurrentFront = number;
  } else {
    FBackArray.push_back(number);
    FNumbersBack.push_back(number);
    FCurrentBack = number;
  }
  FNumbersAll.push_back(number);

  const std::string date = DateText(at), time = TimeText(at);
  // Carries the display texts and not the raw time stamp, like the rows that Initialize leaves
  // behind.
  row = {{"n", number}, {"s", side}, {"d", date}, {"t", time}, {"i", isInline ? 1 : 0}};
  const std::string key = Key(number);
  FFullStatus[key] = timestamp;
  FSideStatus[key] = side;
  FTimeStatus[key] = time;
  FInlineStatus[key] = isInline ? 1 : 0;
  FDateStatus[key] = date;
  return row;
}

// The number vectors and the maps stay: duplicates are still refused and navigation still works,
// while MeasurementsCount drops to 0 and LastFront and LastBack fall back on the numbers from
// SetLastNumbers.
void TJobStateMachine::ResetArrays() {
  FFrontArray = TJson::array();
  FBackArray = TJson::array();
}

void TJobStateMachine::SetLastNumbers(int lastFront, int lastBack) {
  FLastFront = lastFront;
  FLastBack = lastBack;
}

// Initialize and AddMeasurement store a time stamp only after it has parsed. Text written through
// FullStatus() has no such check, and GetDateFromISO throws EConvertError on text it cannot parse.
TDateTime TJobStateMachine::MeasurementTime(int number) const {
  const auto it = FFullStatus.find(Key(number));
  if (it == FFullStatus.end() || !it->is_string() || it->get<std::string>().empty()) return Now();
  return TStr::GetDateFromISO(it->get<std::string>());
}

// Goes by arrival and does not compare time stamps, so an earlier one may stand further back in
// the list.
TDateTime TJobStateMachine::GetFirstMeasurementTime() const {
  return FNumbersAll.empty() ? Now() : MeasurementTime(FNumbersAll.front());
}

TDateTime TJobStateMachine::GetLastMeasurementTime() const {
  return FNumbersAll.empty() ? Now() : MeasurementTime(FNumbersAll.back());
}

int TJobStateMachine::GetMeasurementNumberDelta(int currentNumber, int delta, const std::string& fixedSide) const {
  const std::vector<int>* list = nullptr;
  if (fixedSide == kFront)
    list = &FNumbersFront;
  else if (fixedSide == kBack)
    list = &FNumbersBack;
  else if (fixedSide.empty())
    list = &FNumbersAll;
  // An empty list must leave here: the upper bound of the clamp below would be -1, under its lower
  // bound 0.
  if (!list || list->empty()) return currentNumber;
  const auto found = std::find(list->begin(), list->end(), currentNumber);
  // An unknown number counts as standing just before the list. With the list 4, 7, 9, number 7 and
  // delta 5 give 1 + 5 = 6, clamped to 2, so 9. An unknown number with delta 1 gives -1 + 1 = 0,
  // so 4.
  const long index = found == list->end() ? -1 : static_cast<long>(found - list->begin());
  const long position = std::clamp(index + delta, 0L, static_cast<long>(list->size()) - 1);
  return (*list)[static_cast<std::size_t>(position)];
}

// A side other than "Front" and "Back" changes nothing.
void TJobStateMachine::RegisterOKSheet(int number, const std::string& side) {
  if (side == kFront)
    FFrontOKSheetNumber = number;
  else if (side == kBack)
    FBackOKSheetNumber = number;
}

// 0 stands for no OK sheet, which GetProductionState relies on.
void TJobStateMachine::ClearOKSheet(const std::string& side) { RegisterOKSheet(0, side); }

void TJobStateMachine::RegisterPrint(int number, const std::string& side) {
  if (side == kFront)
    FFrontProductionNumber = number;
  else if (side == kBack)
    FBackProductionNumber = number;
}

void TJobStateMachine::ClearPrint(const std::string& side) { RegisterPrint(0, side); }

// False for a number on the back as well as for an unknown one.
bool TJobStateMachine::IsNumberOnFront(int number) const {
  return std::find(FNumbersFront.begin(), FNumbersFront.end(), number) != FNumbersFront.end();
}

void TJobStateMachine::DeleteMeasurement(int) {}

int TJobStateMachine::LastFront() const { return FFrontArray.empty() ? FLastFront : FFrontArray.back().get<int>(); }

int TJobStateMachine::LastBack() const { return FBackArray.empty() ? FLastBack : FBackArray.back().get<int>(); }

int TJobStateMachine::MeasurementsCount() const { return static_cast<int>(FFrontArray.size() + FBackArray.size()); }

// One of the two numbers is enough: 0 + 12 gives "Print", 0 + 0 gives "MakeReady". A side other
// than "Front" is answered with the numbers of the back.
std::string TJobStateMachine::GetProductionState(const std::string& side) const {
  const int sum =
      side == kFront ? FFrontOKSheetNumber + FFrontProductionNumber : FBackOKSheetNumber + FBackProductionNumber;
  return sum != 0 ? "Print" : "MakeReady";
}

std::string TJobStateMachine::ProductionStatus() const {
  TJson status = TJson::object();
  status["front_ok_sheet_number"] = FFrontOKSheetNumber;
  status["front_production_number"] = FFrontProductionNumber;
  status["front_status"] = GetProductionState(kFront);
  status["back_ok_sheet_number"] = FBackOKSheetNumber;
  status["back_production_number"] = FBackProductionNumber;
  status["back_status"] = GetProductionState(kBack);
  return WriteJson(status);
}

const TFieldTable<TJobStateMachine>& TJobStateMachine::Fields() {
  using S = TJobStateMachine;
  // Built once, on the first call, and shared by all instances, since it holds member pointers and
  // not values. The quoted names belong to the serialised form, so renaming one changes that form.
  static const TFieldTable<S> table(
      Field("FFrontArray", &S::FFrontArray), Field("FBackArray", &S::FBackArray), Field("FFullStatus", &S::FFullStatus),
      Field("FTimeStatus", &S::FTimeStatus), Field("FInlineStatus", &S::FInlineStatus),
      Field("FDateStatus", &S::FDateStatus), Field("FSideStatus", &S::FSideStatus),
      Field("FDeletedStatus", &S::FDeletedStatus), Field("FFrontOKSheetNumber", &S::FFrontOKSheetNumber),
      Field("FFrontProductionNumber", &S::FFrontProductionNumber), Field("FBackOKSheetNumber", &S::FBackOKSheetNumber),
      Field("FBackProductionNumber", &S::FBackProductionNumber), Field("FCurrentFront", &S::FCurrentFront),
      Field("FCurrentBack", &S::FCurrentBack), Field("FLastFront", &S::FLastFront), Field("FLastBack", &S::FLastBack),
      Field("FVisibleFront", &S::FVisibleFront), Field("FVisibleBack", &S::FVisibleBack),
      Field("FNumbersFront", &S::FNumbersFront), Field("FNumbersBack", &S::FNumbersBack),
      Field("FNumbersAll", &S::FNumbersAll), Field("FDateFormat", &S::FDateFormat),
      Field("FTimeFormat", &S::FTimeFormat));
  return table;
}

TJson TJobStateMachine::AsJSONObject() const { return ToJson(*this); }

std::string TJobStateMachine::AsJSON(bool ident, bool /*universalTime: no date-time fields*/) const {
  const TJson object = AsJSONObject();
  // The indented form uses two spaces and escapes non-ASCII characters, so its text is plain
  // ASCII.
  return ident ? object.dump(2, ' ', true) : WriteJson(object);
}

}  // namespace vel
