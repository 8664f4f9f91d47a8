#include "convert/Text.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace vel::qdc {

static char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
static char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::string ToUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = Upper(c);
  return r;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && EqualsNoCase(s.substr(0, prefix.size()), prefix);
}

int32_t ReadInt(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  int64_t v = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    v = v * 10 + (s[i] - '0');
    if (v > std::numeric_limits<int32_t>::max()) {  // saturate instead of overflowing
      v = std::numeric_limits<int32_t>::max() + int64_t{negative};
      break;
    }
  }
  return static_cast<int32_t>(negative ? -v : v);
}

double ReadDouble(std::string_view s) {
  const char* p = s.data();
  const char* const e = p + s.size();
  while (p < e && IsBlank(*p)) ++p;
  if (p < e && *p == '+' && !(p + 1 < e && p[1] == '-')) ++p;
  const char* const number = p;

  // Plain decimals ("-12.345") with at most 15 digits: the digits as an exact
  // integer divided by an exact power of ten, which rounds correctly, so the
  // result equals that of a full parse. Anything else goes to the full parser.
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const bool negative = p < e && *p == '-';
  if (negative) ++p;
  uint64_t mantissa = 0;  // wraps harmlessly past 19 digits: such texts take the full parser
  const char* const digitsStart = p;
  while (p < e && static_cast<unsigned char>(*p - '0') < 10) mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
  std::ptrdiff_t digits = p - digitsStart, decimals = 0;
  if (p < e && *p == '.') {
    const char* const fraction = ++p;
    while (p < e && static_cast<unsigned char>(*p - '0') < 10)
      mantissa = mantissa * 10 + static_cast<unsigned>(*p++ - '0');
    decimals = p - fraction;
    digits += decimals;
  }
  const bool exponentLike =
      p < e && (*p == 'e' || *p == 'E' || *p == 'x' || *p == 'X' || *p == 'p' || *p == 'P');
  if (digits > 0 && digits <= 15 && !exponentLike) {
    const double v = static_cast<double>(static_cast<int64_t>(mantissa)) / kPowers[decimals];
    return negative ? -v : v;
  }
  double v = 0;
  auto [ptr, ec] = std::from_chars(number, e, v, std::chars_format::general);
  (void)ptr;
  return ec == std::errc() ? v : 0.0;
}

namespace {

// Writes the two decimal digits of v (below 100) before p; the new start.
char* PutTwoDigits(char* p, unsigned v) {
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  p -= 2;
  p[0] = kPairs[2 * v];
  p[1] = kPairs[2 * v + 1];
  return p;
}

}  // namespace

char* WriteFixed(char* out, double value, int decimals) {
  // Fast path for moderate values. Below 2^52 every halfway point k + 0.5 of
  // the scaled value is representable, so rounding the binary product never
  // crosses one: a product clearly not at a halfway point rounds to the same
  // integer as the exact decimal value.
  static constexpr double kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  if (decimals >= 0 && decimals <= 6 && std::fabs(value) < 1e9) {
    const double scaled = std::fabs(value) * kScale[decimals];
    uint64_t digits = static_cast<uint64_t>(scaled);               // the integer part
    const double fraction = scaled - static_cast<double>(digits);  // exact
    if (std::fabs(fraction - 0.5) > 1e-6) {
      if (fraction > 0.5) ++digits;
      // The digits from the right into a small buffer, then to out.
      char buf[32];
      char* p = buf + sizeof buf;
      int left = decimals;
      if (digits <= UINT32_MAX) {  // the usual case: cheaper 32-bit arithmetic
        uint32_t d = static_cast<uint32_t>(digits);
        for (; left >= 2; left -= 2, d /= 100) p = PutTwoDigits(p, d % 100);
        if (left) {
          *--p = static_cast<char>('0' + d % 10);
          d /= 10;
        }
        if (decimals > 0) *--p = '.';
        for (; d >= 100; d /= 100) p = PutTwoDigits(p, d % 100);
        if (d >= 10)
          p = PutTwoDigits(p, d);
        else
          *--p = static_cast<char>('0' + d);
      } else {
        for (; left > 0; --left, digits /= 10) *--p = static_cast<char>('0' + digits % 10);
        if (decimals > 0) *--p = '.';
        do {
          *--p = static_cast<char>('0' + digits % 10);
          digits /= 10;
        } while (digits);
      }
      if (std::signbit(value)) *--p = '-';
      const std::size_t n = static_cast<std::size_t>(buf + sizeof buf - p);
      std::memcpy(out, p, n);
      return out + n;
    }
  }
  auto [ptr, ec] = std::to_chars(out, out + kMaxFixedLength, value, std::chars_format::fixed, decimals);
  return ec == std::errc() ? ptr : out;
}

void AppendFixed(std::string& out, double value, int decimals) {
  char buf[kMaxFixedLength];
  out.append(buf, static_cast<std::size_t>(WriteFixed(buf, value, decimals) - buf));
}

char* WriteHundredthOfPlainFixed(char* out, std::string_view s) {
  // Exact: the product is within a few units of 2^-53 of d / 100 relative
  // (below 10^7), which has four decimals, far from any halfway point. The
  // point moves two digits left: "170.77" -> "1.7077", "12.34" -> "0.1234",
  // "5.00" -> "0.0500", "-0.01" -> "-0.0001".
  char* p = out;
  std::size_t i = 0;
  if (s[0] == '-') *p++ = s[i++];
  const std::size_t point = s.size() - 3;
  const std::size_t integerDigits = point - i;
  if (integerDigits > 2) {
    for (; i < point - 2; ++i) *p++ = s[i];
    *p++ = '.';
  } else {
    *p++ = '0';
    *p++ = '.';
    if (integerDigits == 1) *p++ = '0';
  }
  for (; i < point; ++i) *p++ = s[i];
  *p++ = s[point + 1];
  *p++ = s[point + 2];
  return p;
}

std::string FormatFixed(double value, int decimals) {
  std::string r;
  AppendFixed(r, value, decimals);
  return r;
}

void SplitFields(std::string_view s, char delimiter, std::vector<std::string_view>& parts) {
  parts.clear();
  if (s.empty()) return;
  const char* const begin = s.data();
  const char* const end = begin + s.size();
  const char* start = begin;
  while (const void* hit = std::memchr(start, delimiter, static_cast<std::size_t>(end - start))) {
    const char* at = static_cast<const char*>(hit);
    parts.push_back(Trim(std::string_view(start, static_cast<std::size_t>(at - start))));
    start = at + 1;
  }
  parts.push_back(Trim(std::string_view(start, static_cast<std::size_t>(end - start))));
}

std::vector<std::string_view> SplitFields(std::string_view s, char delimiter) {
  std::vector<std::string_view> parts;
  SplitFields(s, delimiter, parts);
  return parts;
}

std::vector<std::string_view> RemoveEmptyFields(const std::vector<std::string_view>& parts) {
  std::vector<std::string_view> r;
  r.reserve(parts.size());
  for (auto p : parts)
    if (!p.empty()) r.push_back(p);
  return r;
}

std::string Join(const std::vector<std::string_view>& parts, std::string_view separator) {
  std::string r;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) r += separator;
    r += parts[i];
  }
  return r;
}

std::string SanitizeName(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if ((c >= 33 && c <= 47) || (c >= 60 && c <= 64)) c = '-';
  return r;
}

std::string ChangeCase(std::string_view s, CaseMode mode) {
  std::string r(s);
  if (r.size() <= 1) return r;
  for (size_t i = 0; i < r.size(); ++i) {
    bool up = mode == CaseMode::Upper || (mode == CaseMode::Capitalised && i == 0);
    r[i] = up ? Upper(r[i]) : Lower(r[i]);
  }
  return r;
}

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
  std::string r;
  size_t start = 0;
  for (size_t p; (p = s.find(from, start)) != std::string_view::npos; start = p + from.size()) {
    r.append(s.substr(start, p - start));
    r.append(to);
  }
  r.append(s.substr(start));
  return r;
}

void AppendXmlEscaped(std::string& out, std::string_view s) {
  ForEachXmlEscapedPiece(s, [&out](std::string_view piece) { out += piece; });
}

std::string XmlEscape(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  AppendXmlEscaped(r, s);
  return r;
}

}  // namespace vel::qdc
