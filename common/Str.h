#pragma once
// Small text, date and number helpers used throughout the program.
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/DateTime.h"

namespace vel {

// A general failure with the system's own message text.
class EGeneralError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised by GetDateFromISO for text that is not an ISO 8601 date-time.
class EConvertError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TStr {
  std::string FStr;

  TStr() = default;
  TStr(std::string s) : FStr(std::move(s)) {}
  TStr(const char* s) : FStr(s ? s : "") {}

  // The locale's short date format with "/" replaced by its date separator,
  // upper-cased; "YYYY" shortened to "YY" unless longVersion.
  static std::string GetDateFormat(bool longVersion);
  // "T" when the locale's time format uses AM/PM, else that format with "h" as "H".
  static std::string GetTimeFormat();
  // yyyy-mm-ddThh:nn:ss[.zzz], the date-time as it is (no zone shift).
  static std::string GetISODate(TDateTime date, bool keepMS);
  // An XML Schema date-time; an offset is converted to UTC, "Z" or none is
  // taken unchanged. Throws EConvertError for malformed text.
  static TDateTime GetDateFromISO(std::string_view dateISO);
  // The embedded resource of that name, decoded by its byte-order mark (else
  // UTF-8 when valid, else Windows-1252), every line ended by CR LF. Throws
  // EGeneralError when there is no such resource.
  static std::string ReadTextResource(std::string_view name);
  // The whole file as UTF-8 (a byte-order mark stays as U+FEFF); bytes that
  // are not UTF-8 are read as Windows-1252 up to the first zero byte. Throws
  // EGeneralError "Error reading file <path>: <reason>".
  static std::string ReadUnicodeSafe(const std::string& filePath);
  // The source without its first XML declaration "<?xml ...?>".
  static std::string CleanXML(std::string_view source);
  // The same text without a copy where one can be avoided: a view into the
  // source when it has no declaration or begins with it, else the text built
  // in buffer (the view then points there).
  static std::string_view CleanXMLView(std::string_view source, std::string& buffer);

  // Tolerant number reading: "1,5" and "1.5" are both 1.5 whatever the
  // process locale; unreadable text gives defaultValue.
  double ToDoubleSafe(double defaultValue) const;
  bool IsOneOf(std::initializer_list<std::string_view> list) const;
  bool IsOneOf(const std::vector<std::string>& list) const;
  bool IsCMYK() const;
  // True when one entry of the list begins with this text (never for "").
  bool StartsWith(std::initializer_list<std::string_view> list) const;
  std::string RemoveLastChar() const;
  // Writes the text as UTF-8 without byte-order mark. Throws EGeneralError.
  void WriteUnicodeSafe(const std::string& filePath) const;
};

// The value with a dot as decimal separator whatever the locale, rounded to
// `decimals` (halves to even) when decimals > 0, in the shortest general form
// (up to 15 significant digits); with 2 decimals "5" -> "5.00", "1.5" -> "1.50".
std::string FloatToDotString(double value, int decimals);

// Reads a whole number or decimal written with a dot, the C locale's way,
// without looking at the process locale. False when the text is not exactly a
// number (leading and trailing blanks allowed).
bool ParseDotNumber(std::string_view text, double& out);

}  // namespace vel
