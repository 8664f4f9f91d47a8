#pragma once
// Quick reading of plain decimals such as "-12.345" or "0,75", the form of
// almost every number in a scan file. The text must be exactly an optional
// minus, at least one digit, and optionally one decimal separator (dot or
// comma) followed by digits, with at most 15 digits in all. Such a value is
// an exact integer divided by an exact power of ten, and that one division
// rounds correctly, so the result is bit for bit that of a full parse of the
// same text (TStr::ToDoubleSafe). Any other text is left to the full reader.
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vel {

// Four characters that are all digits as their value ("0157" -> 157), read
// at once; false when one of them is not a digit.
inline bool ReadFourDigits(const char* p, std::uint32_t& value) {
  std::uint32_t chunk;
  std::memcpy(&chunk, p, sizeof chunk);
  if constexpr (std::endian::native == std::endian::big) chunk = __builtin_bswap32(chunk);
  // A digit byte is 0x30..0x39: high nibble 3, and still 3 after adding 6
  // (no carry can cross bytes once every high nibble is 3).
  if ((chunk & 0xF0F0F0F0u) != 0x30303030u || ((chunk + 0x06060606u) & 0xF0F0F0F0u) != 0x30303030u) return false;
  chunk -= 0x30303030u;                     // bytes d0 d1 d2 d3, d0 lowest
  chunk = chunk * 10 + (chunk >> 8);        // byte 0: 10 d0 + d1, byte 2: 10 d2 + d3
  value = (chunk & 0xFFu) * 100 + ((chunk >> 16) & 0xFFu);
  return true;
}

// True and the value when the text is a plain decimal; false otherwise.
[[gnu::always_inline]] inline bool ReadPlainDecimal(std::string_view text, double& value) {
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
    ++p;
    if (end - p == 2) {
      // Two decimals, the form of sheet files' densities, CIELAB values
      // and remissions: without a loop whose end the processor must guess.
      const unsigned tens = static_cast<unsigned char>(p[0]) - unsigned{'0'};
      const unsigned ones = static_cast<unsigned char>(p[1]) - unsigned{'0'};
      if (tens > 9 || ones > 9) return false;
      mantissa = mantissa * 100 + tens * 10 + ones;
      decimals = 2;
    } else if (std::uint32_t four; end - p == 4 && ReadFourDigits(p, four)) {
      // Four decimals, the form of remissions in measurement messages.
      mantissa = mantissa * 10000 + four;
      decimals = 4;
    } else {
      // Other scan values mostly have four decimals or more: four digits a
      // step.
      for (std::uint32_t four; end - p >= 4 && ReadFourDigits(p, four); p += 4) {
        mantissa = mantissa * 10000 + four;
        decimals += 4;
      }
      for (; p < end; ++p) {
        const unsigned digit = static_cast<unsigned char>(*p) - unsigned{'0'};
        if (digit > 9) return false;
        mantissa = mantissa * 10 + digit;
        ++decimals;
      }
    }
    if (digits + decimals > 15) return false;
  }
  // Below 10^15 the mantissa converts as a signed value, in one instruction.
  const double magnitude = static_cast<double>(static_cast<std::int64_t>(mantissa)) / kPowers[decimals];
  value = negative ? -magnitude : magnitude;
  return true;
}

}  // namespace vel
