#include "common/Str.h"

#include <fmt/format.h>
#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include "common/EmbeddedResources.h"
#include "common/Encoding.h"
#include "common/Rounding.h"

namespace vel {

namespace {

// strftime conversions of the C library's date and time formats, written the
// way the page's date pickers expect (d, M, y, h, m, s letters).
std::string FromStrftime(std::string_view f) {
  std::string out;
  for (size_t i = 0; i < f.size(); ++i) {
    // A lone "%" at the very end has no conversion letter and is copied as it stands.
    if (f[i] != '%' || i + 1 == f.size()) {
      out += f[i];
      continue;
    }
    // Modifiers and padding flags are skipped, so "%-d" gives the same "dd" as "%d".
    char c = f[++i];
    while ((c == 'E' || c == 'O' || c == '-' || c == '_' || c == '0') && i + 1 < f.size()) c = f[++i];
    switch (c) {
      case 'd': out += "dd"; break;
      case 'e': out += "d"; break;
      case 'm': out += "MM"; break;
      case 'y': out += "yy"; break;
      case 'Y': out += "yyyy"; break;
      case 'b': case 'h': out += "MMM"; break;
      case 'B': out += "MMMM"; break;
      case 'a': out += "ddd"; break;
      case 'A': out += "dddd"; break;
      case 'D': out += "MM/dd/yy"; break;
      case 'F': out += "yyyy-MM-dd"; break;
      case 'H': out += "HH"; break;
      case 'k': out += "H"; break;
      case 'I': out += "hh"; break;
      case 'l': out += "h"; break;
      case 'M': out += "mm"; break;
      case 'S': out += "ss"; break;
      case 'p': case 'P': out += "AMPM"; break;
      case 'r': out += "hh:mm:ss AMPM"; break;
      case 'T': out += "HH:mm:ss"; break;
      case 'R': out += "HH:mm"; break;
      case '%': out += '%'; break;
      // An unlisted conversion adds nothing, but the literal text around it stays: "%H:%M %Z"
      // gives "HH:mm " with the blank.
      default: break;
    }
  }
  return out;
}

// The search goes on after the inserted text, so replacing "/" by "/" ends. from must not be
// empty: it would match at every position and the loop would not stop.
void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
    s.replace(pos, from.size(), to);
}

std::string Upper(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string SplitAndJoinCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  size_t i = 0;
  while (i < text.size()) {
    size_t j = i;
    while (j < text.size() && text[j] != '\r' && text[j] != '\n') ++j;
    out.append(text.substr(i, j - i));
    out += "\r\n";
    // Steps over the LF of a CR LF pair so that the pair counts as one line end. A last line
    // without an end gets one, and empty text stays empty.
    if (j < text.size() && text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ++j;
    i = j + 1;
  }
  return out;
}

// Reads at most count digits and moves i past them, even when there are fewer. The result is how
// many were read, so callers compare it with the count they need: "24-" with count 4 gives 2 and
// value 24.
int Digits(std::string_view s, size_t& i, int count, int& value) {
  value = 0;
  int n = 0;
  while (n < count && i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
    value = value * 10 + (s[i] - '0');
    ++i;
    ++n;
  }
  return n;
}

}  // namespace

// For example "%d.%m.%Y" becomes "dd.MM.yyyy", the separator is "." and the result is
// "DD.MM.YYYY", or "DD.MM.YY" in the short version.
std::string TStr::GetDateFormat(bool longVersion) {
  std::string fmt = FromStrftime(nl_langinfo(D_FMT));
  // The date separator is the first character that is not a format letter.
  char sep = '/';
  for (char c : fmt)
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      sep = c;
      break;
    }
  ReplaceAll(fmt, "/", std::string(1, sep));
  fmt = Upper(fmt);
  // Has to follow Upper: before it the year is still "yyyy" and would not match.
  if (!longVersion) ReplaceAll(fmt, "YYYY", "YY");
  return fmt;
}

std::string TStr::GetTimeFormat() {
  std::string fmt = FromStrftime(nl_langinfo(T_FMT));
  if (fmt.find("AMPM") != std::string::npos) return "T";
  std::replace(fmt.begin(), fmt.end(), 'h', 'H');
  return fmt;
}

std::string TStr::GetISODate(TDateTime date, bool keepMS) {
  const DateTimeParts p = DecodeDateTime(date);
  std::string s = fmt::format("{:04d}-{:02d}-{:02d}T{:02d}:{:02d}:{:02d}", p.year, p.month, p.day, p.hour,
                              p.minute, p.second);
  if (keepMS) s += fmt::format(".{:03d}", p.millisecond);
  return s;
}

TDateTime TStr::GetDateFromISO(std::string_view text) {
  // Quotes the text as it was passed in, including blanks that s no longer has.
  auto fail = [&]() -> EConvertError {
    return EConvertError("'" + std::string(text) + "' is not a valid ISO 8601 date-time");
  };
  std::string_view s = text;
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  size_t i = 0;
  DateTimeParts p;
  bool negativeYear = false;
  if (i < s.size() && s[i] == '-') {
    negativeYear = true;
    ++i;
  }
  // The order inside the condition matters: Digits moves i, and i is compared with the length
  // before s[i++] reads a character. A five-digit year fails because its fifth digit stands where
  // "-" is expected.
  if (Digits(s, i, 4, p.year) != 4 || i >= s.size() || s[i++] != '-' || Digits(s, i, 2, p.month) != 2 ||
      i >= s.size() || s[i++] != '-' || Digits(s, i, 2, p.day) != 2)
    throw fail();
  if (negativeYear) p.year = -p.year;
  int offsetMinutes = 0;
  // The time is optional, and so are its seconds and their fraction, but an hour needs its
  // minutes.
  if (i < s.size() && (s[i] == 'T' || s[i] == 't')) {
    ++i;
    if (Digits(s, i, 2, p.hour) != 2 || i >= s.size() || s[i++] != ':' || Digits(s, i, 2, p.minute) != 2)
      throw fail();
    if (i < s.size() && s[i] == ':') {
      ++i;
      if (Digits(s, i, 2, p.second) != 2) throw fail();
      if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        int frac = 0, n = 0;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
          // Cuts to milliseconds instead of rounding: ".1239" gives 123. Further digits are still
          // consumed so that i reaches the zone.
          if (n < 3) frac = frac * 10 + (s[i] - '0');
          ++n;
          ++i;
        }
        if (n == 0) throw fail();
        // Fills up short fractions: ".5" has frac 5 and n 1, and two rounds make it 500.
        for (int k = n; k < 3; ++k) frac *= 10;
        p.millisecond = frac;
      }
    }
    // 24:00:00 means the end of the day and becomes its last millisecond, so the date does not
    // move to the next day.
    if (p.hour == 24 && p.minute == 0 && p.second == 0 && p.millisecond == 0) p.hour = 23, p.minute = 59,
                                                                                 p.second = 59, p.millisecond = 999;
  }
  if (i < s.size()) {
    if (s[i] == 'Z' || s[i] == 'z') {
      ++i;
    } else if (s[i] == '+' || s[i] == '-') {
      const int sign = s[i++] == '-' ? -1 : 1;
      int hh = 0, mm = 0;
      if (Digits(s, i, 2, hh) != 2) throw fail();
      if (i < s.size() && s[i] == ':') ++i;
      // The minutes may be missing: "+05" ends here and counts as 300 minutes, while "+05:30" and
      // "+0530" both give 330.
      if (i < s.size() && Digits(s, i, 2, mm) != 2) throw fail();
      if (hh > 14 || mm > 59) throw fail();
      // The sign is kept for the subtraction at the end: 12:00 with "+05:30" has offset 330 and
      // becomes 06:30 UTC.
      offsetMinutes = sign * (hh * 60 + mm);
    }
  }
  // Leftover characters, such as text after the "Z", reject the whole input.
  if (i != s.size()) throw fail();
  TDateTime value;
  // What EncodeDateTime rejects with std::invalid_argument reaches the caller as EConvertError,
  // like any other malformed text.
  try {
    value = EncodeDateTime(p);
  } catch (const std::invalid_argument&) {
    throw fail();
  }
  // Local time = UTC + offset.
  return value - offsetMinutes / 1440.0;
}

std::string TStr::ReadTextResource(std::string_view name) {
  const auto data = FindEmbeddedResource(name);
  if (!data) throw EGeneralError("Resource " + std::string(name) + " not found");
  std::string_view bytes = *data;
  std::string text;
  // The marks are tested before IsValidUtf8 because EF BB BF is itself valid UTF-8 and would
  // otherwise stay at the front of the text.
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
    text = bytes.substr(3);
  else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE")
    text = Utf16ToUtf8(bytes.substr(2), false);
  else if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF")
    text = Utf16ToUtf8(bytes.substr(2), true);
  else if (IsValidUtf8(bytes))
    text = bytes;
  else
    text = Windows1252ToUtf8(bytes);
  return SplitAndJoinCrLf(text);
}

std::string TStr::ReadUnicodeSafe(const std::string& filePath) {
  std::ifstream in(filePath, std::ios::binary);
  if (!in) throw EGeneralError("Error reading file " + filePath + ": " + std::strerror(errno));
  std::ostringstream ss;
  ss << in.rdbuf();
  // Tests the file stream and not ss: for an empty file the insertion sets the fail state of ss,
  // yet that is no read error and gives "".
  if (in.bad()) throw EGeneralError("Error reading file " + filePath + ": " + std::strerror(errno));
  std::string bytes = ss.str();
  if (IsValidUtf8(bytes)) return bytes;
  // Without a zero byte this is npos, and substr then takes the whole text.
  const size_t zero = bytes.find('\0');
  return Windows1252ToUtf8(std::string_view(bytes).substr(0, zero));
}

namespace {

// Where the first XML declaration "<?xml ...?>" of the source begins and
// where it ends (after "?>"); npos, npos when there is none.
std::pair<size_t, size_t> FindXMLDeclaration(std::string_view source) {
  // The blank at the end keeps "<?xml-stylesheet" from matching.
  static constexpr std::string_view kOpen = "<?xml ";
  for (size_t pos = source.find(kOpen); pos != std::string_view::npos; pos = source.find(kOpen, pos + 1)) {
    // The declaration may not run over a line end.
    const size_t close = source.find("?>", pos + kOpen.size());
    const size_t newline = source.find('\n', pos + kOpen.size());
    // No "?>" after this opening means none after a later one either, so the search stops. A line
    // end before the "?>" rules out this opening alone.
    if (close == std::string_view::npos) break;
    if (newline != std::string_view::npos && newline < close) continue;
    return {pos, close + 2};
  }
  return {std::string_view::npos, std::string_view::npos};
}

// The source without the part [begin, end), in one allocation.
std::string WithoutPart(std::string_view source, size_t begin, size_t end) {
  std::string out;
  out.reserve(source.size() - (end - begin));
  out.append(source.substr(0, begin));
  out.append(source.substr(end));
  return out;
}

}  // namespace

std::string TStr::CleanXML(std::string_view source) {
  const auto [begin, end] = FindXMLDeclaration(source);
  if (begin == std::string_view::npos) return std::string(source);
  return WithoutPart(source, begin, end);
}

// The result points into source or into buffer, so both must outlive it. buffer is written just
// when text stands before the declaration.
std::string_view TStr::CleanXMLView(std::string_view source, std::string& buffer) {
  const auto [begin, end] = FindXMLDeclaration(source);
  if (begin == std::string_view::npos) return source;
  // With <?xml version="1.0"?><a/> the declaration spans 0 to 21, and the view starts at "<a/>".
  if (begin == 0) return source.substr(end);
  buffer = WithoutPart(source, begin, end);
  return buffer;
}

// Checks the grammar by hand first and converts afterwards, because from_chars by itself would
// also take "inf" and "nan". out is left alone when the result is false.
bool ParseDotNumber(std::string_view s, double& out) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  // from_chars accepts no leading "+", so it is taken off here.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // Grammar: [-] digits [. digits] [e [+-] digits], with at least one digit
  // before the exponent. No "inf", "nan" or hexadecimal.
  size_t i = 0, mantissaDigits = 0;
  if (i < s.size() && s[i] == '-') ++i;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++mantissaDigits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++mantissaDigits;
  }
  // Digits on both sides of the dot count together: "5." and ".5" pass, "." and "-" do not.
  if (mantissaDigits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t expDigits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++expDigits;
    if (expDigits == 0) return false;
  }
  if (i != s.size()) return false;
  std::string buf(s);  // from_chars takes no '+' in the exponent? it does; but not a trailing '.'
  if (!buf.empty() && buf.back() == '.') buf.pop_back();
  double v = 0;
  auto [ptr, ec] = std::from_chars(buf.data(), buf.data() + buf.size(), v);
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as 0, overflow is not a number we can use.
    if (std::fabs(v) < 1.0) v = 0;
    else return false;
  } else if (ec != std::errc() || ptr != buf.data() + buf.size()) {
    return false;
  }
  out = v;
  return true;
}

double TStr::ToDoubleSafe(double defaultValue) const {
  constexpr double kSentinel = -99999;
  std::string first = FStr;
  // Changes the first comma alone: "1,5" reads as 1.5, but "1,234,5" becomes "1.234,5", which
  // ParseDotNumber refuses.
  if (auto p = first.find(','); p != std::string::npos) first[p] = '.';
  double v;
  // A text that reads as the sentinel is not returned here; "-99999" goes on to the second
  // attempt, which does return it.
  if (ParseDotNumber(first, v) && v != kSentinel) return v;
  // Second attempt: the first "." as the decimal separator ","; a text that
  // still reads is one without separators at all, or the sentinel itself.
  std::string second = FStr;
  if (auto p = second.find('.'); p != std::string::npos) second[p] = ',';
  // A dot still present means several separators: "1.2.3" is now "1,2.3" and gives defaultValue.
  if (second.find('.') == std::string::npos) {
    if (auto p = second.find(','); p != std::string::npos) second[p] = '.';
    if (second.find(',') == std::string::npos && ParseDotNumber(second, v)) return v;
  }
  return defaultValue;
}

bool TStr::IsOneOf(std::initializer_list<std::string_view> list) const {
  return std::any_of(list.begin(), list.end(), [&](std::string_view e) { return e == FStr; });
}

bool TStr::IsOneOf(const std::vector<std::string>& list) const {
  return std::find(list.begin(), list.end(), FStr) != list.end();
}

bool TStr::IsCMYK() const { return IsOneOf({"black", "cyan", "magenta", "yellow"}); }

bool TStr::StartsWith(std::initializer_list<std::string_view> list) const {
  if (FStr.empty()) return false;
  // substr clips at the entry's end, so an entry shorter than this text cannot match: "cy" matches
  // "cyan", "cyanide" does not.
  return std::any_of(list.begin(), list.end(), [&](std::string_view e) { return e.substr(0, FStr.size()) == FStr; });
}

std::string TStr::RemoveLastChar() const {
  if (FStr.empty()) return FStr;
  // For the bytes 61 C3 A9 ("a" and an accented letter) n goes from 2 to 1, and "a" remains.
  size_t n = FStr.size() - 1;
  // Remove a whole UTF-8 character, not one byte of it.
  while (n > 0 && (static_cast<unsigned char>(FStr[n]) & 0xC0) == 0x80) --n;
  return FStr.substr(0, n);
}

void TStr::WriteUnicodeSafe(const std::string& filePath) const {
  std::ofstream out(filePath, std::ios::binary | std::ios::trunc);
  if (!out) throw EGeneralError("Error writing file " + filePath + ": " + std::strerror(errno));
  out.write(FStr.data(), static_cast<std::streamsize>(FStr.size()));
  // Closing before the check brings out errors that show up when the buffered bytes are flushed,
  // such as a full disk.
  out.close();
  if (!out) throw EGeneralError("Error writing file " + filePath + ": " + std::strerror(errno));
}

std::string FloatToDotString(double value, int decimals) {
  if (decimals > 0) value = RoundHalfEven(value, decimals);
  // Must come after the rounding, which can itself produce a negative zero, as from -0.001 with 2
  // decimals.
  if (value == 0) value = 0;  // no "-0"
  // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as "0.3".
  std::string s = fmt::format("{:.15g}", value);
  // Exponents as "1E-5", not "1e-05".
  if (auto e = s.find('e'); e != std::string::npos) {
    // "1e-05" splits into "1" and "-05" and becomes "1E-5"; "1e+20" loses its plus sign and
    // becomes "1E20".
    std::string mant = s.substr(0, e), exp = s.substr(e + 1);
    const bool neg = !exp.empty() && exp[0] == '-';
    if (!exp.empty() && (exp[0] == '-' || exp[0] == '+')) exp.erase(0, 1);
    while (exp.size() > 1 && exp[0] == '0') exp.erase(0, 1);
    s = mant + "E" + (neg ? "-" : "") + exp;
  }
  std::replace(s.begin(), s.end(), ',', '.');
  if (decimals == 2) {
    if (s.size() == 1)
      s += ".00";
    else if (s.size() == 3)
      s += "0";
  }
  return s;
}

}  // namespace vel
