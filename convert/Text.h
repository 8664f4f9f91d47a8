#pragma once
// Locale-free text and number routines of the conversion library. Case
// changes and comparisons act on ASCII letters only, so UTF-8 sequences pass
// through unchanged.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vel::qdc {

// The C white-space characters.
inline bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline std::string_view Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}
std::string ToUpper(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view s, std::string_view prefix);

// Leading-number readers: leading white space, an optional sign, then as
// much of a number as there is; text that is not a number reads as 0.
int32_t ReadInt(std::string_view s);
double ReadDouble(std::string_view s);

// Writes value with a fixed number of decimals and "." as decimal point to p,
// which has room for kMaxFixedLength characters; the end of what was written
// (p itself when decimals is out of range).
constexpr std::size_t kMaxFixedLength = 400;
char* WriteFixed(char* p, double value, int decimals);
// The same appended to out.
void AppendFixed(std::string& out, double value, int decimals);
// Whether s is a plain decimal exactly as WriteFixed writes its own value
// with that many decimals: an optional "-", an integer part of one to nine
// digits without leading zeros, "." and the decimals. Such a text can be
// copied instead of read and written again. Inline: it is asked for most
// numbers of a sheet, with constant decimals.
inline bool IsPlainFixed(std::string_view s, int decimals) {
  // Exact: the text's value d is read as the double nearest to it, within
  // 2^-24 of d below 10^9, closer than the 0.5 * 10^-decimals (decimals up
  // to 6) that rounding to the decimals could move it across; so it is
  // written as d.
  if (decimals < 0 || decimals > 6 || s.empty()) return false;
  auto digit = [](char c) { return static_cast<unsigned char>(c - '0') < 10; };
  const std::size_t n = s.size();
  const std::size_t start = s[0] == '-';
  const std::size_t fraction = decimals ? static_cast<std::size_t>(decimals) + 1 : 0;  // "." and the decimals
  if (n < start + 1 + fraction) return false;
  const std::size_t point = n - fraction;
  if (point - start > 9 || (s[start] == '0' && point - start > 1)) return false;
  for (std::size_t i = start; i < point; ++i)
    if (!digit(s[i])) return false;
  if (decimals) {
    if (s[point] != '.') return false;
    for (std::size_t i = point + 1; i < n; ++i)
      if (!digit(s[i])) return false;
  }
  return true;
}
// For an s of which IsPlainFixed(s, 2) holds: writes ReadDouble(s) * 0.01 as
// WriteFixed with 4 decimals does, by moving the decimal point.
char* WriteHundredthOfPlainFixed(char* out, std::string_view s);
std::string FormatFixed(double value, int decimals);

// Splits at every delimiter, each part trimmed; two delimiters in a row give
// an empty part. An empty text has no parts.
std::vector<std::string_view> SplitFields(std::string_view s, char delimiter);
// The same into parts (emptied first), so that a caller can reuse its
// storage from one text to the next.
void SplitFields(std::string_view s, char delimiter, std::vector<std::string_view>& parts);
std::vector<std::string_view> RemoveEmptyFields(const std::vector<std::string_view>& parts);
std::string Join(const std::vector<std::string_view>& parts, std::string_view separator);

// Punctuation from "!" to "/" and from "<" to "@" becomes "-".
std::string SanitizeName(std::string_view s);

enum class CaseMode { Lower = 0, Upper = 1, Capitalised = 2 };
// Texts of one character or none stay as they are.
std::string ChangeCase(std::string_view s, CaseMode mode);

// Replaces every occurrence of from (not empty) by to.
std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to);

// The reference of one of the five XML special characters, "" for any other
// character.
inline std::string_view XmlReference(char c) {
  switch (c) {
    case '&': return "&amp;";
    case '"': return "&quot;";
    case '\'': return "&apos;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    default: return {};
  }
}
// Calls append(piece) with s in pieces, the five XML special characters
// written as references; runs without one go as one piece.
template <typename Append>
void ForEachXmlEscapedPiece(std::string_view s, Append append) {
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c != '&' && c != '"' && c != '\'' && c != '<' && c != '>') continue;
    append(s.substr(run, i - run));
    append(XmlReference(c));
    run = i + 1;
  }
  append(s.substr(run));
}
// The five XML special characters written as references.
void AppendXmlEscaped(std::string& out, std::string_view s);
std::string XmlEscape(std::string_view s);

}  // namespace vel::qdc
