#include "convert/Text.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace vel::qdc {

std::string_view Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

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

namespace {

// Plain decimals ("-12.345") with at most 15 digits: the digits as an exact
// integer divided by an exact power of ten, which rounds correctly, so the
// result equals that of a full parse. False for anything else.
bool ReadPlainDecimal(std::string_view s, double& value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::size_t i = 0;
  const bool negative = i < s.size() && s[i] == '-';
  if (negative) ++i;
  int64_t mantissa = 0;
  int digits = 0, decimals = 0;
  bool point = false;
  for (; i < s.size(); ++i) {
    const char c = s[i];
    if (c >= '0' && c <= '9') {
      if (++digits > 15) return false;
      mantissa = mantissa * 10 + (c - '0');
      if (point) ++decimals;
    } else if (c == '.' && !point) {
      point = true;
    } else if (c == 'e' || c == 'E' || c == 'x' || c == 'X' || c == 'p' || c == 'P') {
      return false;  // exponents and the like: the full parser
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  value = static_cast<double>(mantissa) / kPowers[decimals];
  if (negative) value = -value;
  return true;
}

}  // namespace

double ReadDouble(std::string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  if (i < s.size() && s[i] == '+' && !(i + 1 < s.size() && s[i + 1] == '-')) ++i;
  double v = 0;
  if (ReadPlainDecimal(s.substr(i), v)) return v;
  auto [ptr, ec] = std::from_chars(s.data() + i, s.data() + s.size(), v, std::chars_format::general);
  (void)ptr;
  return ec == std::errc() ? v : 0.0;
}

void AppendFixed(std::string& out, double value, int decimals) {
  // Fast path: a moderate value that is clearly not halfway between two
  // results rounds the same whether scaled in binary or in exact decimal.
  static constexpr double kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  if (decimals >= 0 && decimals <= 6 && std::fabs(value) < 1e9) {
    const double scaled = std::fabs(value) * kScale[decimals];
    const double rounded = std::nearbyint(scaled);
    if (std::fabs(std::fabs(scaled - rounded) - 0.5) > 1e-6) {
      uint64_t digits = static_cast<uint64_t>(rounded);
      char buf[32];
      char* p = buf + sizeof buf;
      for (int i = 0; i < decimals; ++i, digits /= 10) *--p = static_cast<char>('0' + digits % 10);
      if (decimals > 0) *--p = '.';
      do {
        *--p = static_cast<char>('0' + digits % 10);
        digits /= 10;
      } while (digits);
      if (std::signbit(value)) *--p = '-';
      out.append(p, buf + sizeof buf);
      return;
    }
  }
  char buf[400];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (ec == std::errc()) out.append(buf, ptr);
}

std::string FormatFixed(double value, int decimals) {
  std::string r;
  AppendFixed(r, value, decimals);
  return r;
}

std::vector<std::string_view> SplitFields(std::string_view s, char delimiter) {
  std::vector<std::string_view> parts;
  if (s.empty()) return parts;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(delimiter, start);
    if (p == std::string_view::npos) {
      parts.push_back(Trim(s.substr(start)));
      return parts;
    }
    parts.push_back(Trim(s.substr(start, p - start)));
    start = p + 1;
  }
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
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
}

std::string XmlEscape(std::string_view s) {
  std::string r;
  r.reserve(s.size());
  AppendXmlEscaped(r, s);
  return r;
}

}  // namespace vel::qdc
