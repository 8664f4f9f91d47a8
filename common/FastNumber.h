#pragma once
// Quick reading of plain decimals such as "-12.345" or "0,75", the form of
// almost every number in a scan file. The text must be exactly an optional
// minus, at least one digit, and optionally one decimal separator (dot or
// comma) followed by digits, with at most 15 digits in all. Such a value is
// an exact integer divided by an exact power of ten, and that one division
// rounds correctly, so the result is bit for bit that of a full parse of the
// same text (TStr::ToDoubleSafe). Any other text is left to the full reader.
#include <cstdint>
#include <string_view>

namespace vel {

// True and the value when the text is a plain decimal; false otherwise.
inline bool ReadPlainDecimal(std::string_view text, double& value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char* p = text.data();
  const char* const end = p + text.size();
  const bool negative = p < end && *p == '-';
  if (negative) ++p;
  std::uint64_t mantissa = 0;
  int digits = 0;
  for (; p < end; ++p) {
    const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
    if (digit > 9) break;
    mantissa = mantissa * 10 + digit;
    ++digits;
  }
  // A separator needs a digit before it.
  if (digits == 0 || digits > 15) return false;
  int decimals = 0;
  if (p < end) {
    if (*p != '.' && *p != ',') return false;
    for (++p; p < end; ++p) {
      const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
      if (digit > 9) return false;
      mantissa = mantissa * 10 + digit;
      ++decimals;
    }
    if (digits + decimals > 15) return false;
  }
  const double magnitude = static_cast<double>(mantissa) / kPowers[decimals];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace vel
