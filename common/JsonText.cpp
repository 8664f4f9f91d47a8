#include "common/JsonText.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>

namespace vel::jsontext {

namespace {

using TJson = nlohmann::ordered_json;
using TWide = unsigned __int128;

// The library's shortest digits come from its own Grisu2 routine, which
// costs several hundred instructions a real. The same digits are found here
// in exact integer arithmetic for almost every real, and the routine is left
// the rest.
//
// What the routine writes for a positive real v: let the interval be the
// reals that read back as v, from halfway to the real below to halfway to
// the real above (width one unit of v's last binary place, ulp, except at
// powers of two). The routine narrows it a little: it computes its ends
// with 64-bit products off by less than one of their units and moves each
// end in by one unit; half the interval is at least 512 such units, so the
// ends move in by less than ulp/512. It writes the decimals of fewest digits
// in the narrowed interval and, when there are several, the one nearest to
// its own product for v (off by less than ulp/1024 as well).
//
// The search here: decimals with p places form a grid of spacing 10^-p. It
// starts with a grid whose spacing is above ulp (so at most one of its
// points lies in the interval) and goes to finer grids while the point of
// the grid nearest to v lies outside the interval. The grid point D nearest
// to v is the routine's answer when
// - |D - v| < 63/128 ulp, so D lies in the narrowed interval;
// - no decimal shorter than D lies in the interval: it would lie on the
//   grid (its decimal exponent is at most one below D's; were it lower, a
//   power of ten, one digit, would lie between), and D is the grid's only
//   point there (the first grid has one at most, finer grids are tried only
//   when the coarser ones had none);
// - the grid point on the other side of v lies outside the interval or is
//   further from v by more than ulp/128, so no other decimal of D's length
//   can be nearer to the routine's v.
// Powers of two (a lopsided interval), subnormal reals and reals outside
// about 1e-7 ... 5e14 are left to the routine.
constexpr int kMaxGridPlaces = 22;  // 10^22 x 2^53 still fits in 128 bits
constexpr int kGridsTried = 3;

constexpr std::array<TWide, kMaxGridPlaces + 1> kPowersOfTen = [] {
  std::array<TWide, kMaxGridPlaces + 1> powers{};
  TWide power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

// The grid search for v = significand x 2^-shift; kNarrow: shift < 64, so
// that the shifts of 128-bit numbers need no test of their width.
template <bool kNarrow>
[[gnu::always_inline]] inline bool GridSearch(std::uint64_t significand, int shift, std::uint64_t& digits,
                                              int& exponent) {
  if constexpr (kNarrow) shift &= 63;
  const TWide unit = TWide{1} << shift;
  // places <= shift x log10(2), so 10^-places > 2^-shift.
  const int first = (shift * 78913) >> 18;
  if (first < 1) return false;
  for (int places = first; places < first + kGridsTried && places <= kMaxGridPlaces; ++places) {
    // In units of ulp / 10^places: |D - v| is `off`, the grid spacing `unit`.
    const TWide power = kPowersOfTen[static_cast<std::size_t>(places)];
    const TWide scaled = static_cast<TWide>(significand) * power;
    const auto nearest = static_cast<std::uint64_t>((scaled + (unit >> 1)) >> shift);
    const TWide back = static_cast<TWide>(nearest) << shift;
    const TWide off = scaled > back ? scaled - back : back - scaled;
    if (2 * off >= power) continue;               // outside the interval: try a finer grid
    if (128 * off >= 63 * power) return false;    // too near an end of the interval
    const TWide other = unit - off;                // the grid point on the other side
    if (2 * other < power && other - off <= power / 128) return false;  // about as near
    digits = nearest;
    exponent = -places;
    return true;
  }
  return false;
}

// The decimal digits of a positive real v = digits x 10^exponent as the
// routine gives them, but for trailing zeros (digits < 10^18); false when
// the routine must be asked.
bool QuickDigits(double value, std::uint64_t& digits, int& exponent) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>(bits >> 52);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if (biased == 0 || fraction == 0) return false;
  const int shift = 1075 - biased;  // v = significand x 2^-shift, ulp = 2^-shift
  if (shift <= 0 || shift >= 127) return false;
  const std::uint64_t significand = fraction | (std::uint64_t{1} << 52);
  return shift < 64 ? GridSearch<true>(significand, shift, digits, exponent)
                    : GridSearch<false>(significand, shift, digits, exponent);
}

// Digits are handled eight characters to a 64-bit word, the first character
// in the lowest byte.
static_assert(std::endian::native == std::endian::little, "digit words assume little-endian byte order");
constexpr std::uint64_t kZeroChars = 0x3030303030303030;  // "00000000"

// The eight decimal digits of value < 10^8 as characters, first digit in
// the lowest byte: split into halves of four, then two, then one digit
// side by side in one 64-bit word.
[[gnu::always_inline]] inline std::uint64_t EightDigits(std::uint32_t value) {
  const std::uint64_t fours = (value / 10000) | (static_cast<std::uint64_t>(value % 10000) << 32);
  const std::uint64_t high2 = ((fours * 10486) >> 20) & ((std::uint64_t{0x7f} << 32) | 0x7f);  // / 100
  const std::uint64_t twos = ((fours - 100 * high2) << 16) | high2;
  std::uint64_t tens = ((twos * 103) >> 10) & 0x000f000f000f000f;  // / 10
  tens |= (twos - 10 * tens) << 8;
  return tens | kZeroChars;
}

// Two-digit pairs "00" ... "99".
constexpr std::array<char, 200> kPairs = [] {
  std::array<char, 200> pairs{};
  for (int i = 0; i < 100; ++i) {
    pairs[static_cast<std::size_t>(2 * i)] = static_cast<char>('0' + i / 10);
    pairs[static_cast<std::size_t>(2 * i + 1)] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Writes the digits of digits x 10^exponent without trailing zeros before
// `end`, moving the zeros into the exponent; returns where they begin and
// sets `count`. The common short decimals (whose digits fit 32 bits once
// eight zeros are gone) take the quick road.
char* WriteDigits(char* end, std::uint64_t digits, int& exponent, int& count) {
  char* const last = end;
  if (digits % 100000000 == 0) {
    digits /= 100000000;
    exponent += 8;
  }
  if (digits < (std::uint64_t{1} << 32)) {
    auto rest = static_cast<std::uint32_t>(digits);
    if (rest % 10000 == 0) {
      rest /= 10000;
      exponent += 4;
    }
    if (rest % 100 == 0) {
      rest /= 100;
      exponent += 2;
    }
    if (rest % 10 == 0) {
      rest /= 10;
      exponent += 1;
    }
    while (rest >= 100) {
      end -= 2;
      std::memcpy(end, &kPairs[2 * (rest % 100)], 2);
      rest /= 100;
    }
    if (rest >= 10) {
      end -= 2;
      std::memcpy(end, &kPairs[2 * rest], 2);
    } else {
      *--end = static_cast<char>('0' + rest);
    }
    count = static_cast<int>(last - end);
    return end;
  }
  // Long digits (up to 18 places): all places written, then the zeros on
  // either side skipped.
  const std::uint64_t upper = digits / 100000000;
  const auto lowEight = static_cast<std::uint32_t>(digits - upper * 100000000);
  const auto firstTwo = static_cast<std::uint32_t>(upper / 100000000);
  const auto midEight = static_cast<std::uint32_t>(upper - std::uint64_t{firstTwo} * 100000000);
  const std::uint64_t low = EightDigits(lowEight);
  const std::uint64_t mid = EightDigits(midEight);
  char* first = end - 18;
  std::memcpy(first, &kPairs[2 * firstTwo], 2);
  std::memcpy(first + 2, &mid, 8);
  std::memcpy(first + 10, &low, 8);
  // Trailing zeros: the last character is the highest byte of a word.
  int zeros = 0;
  if (low != kZeroChars)
    zeros = std::countl_zero(low ^ kZeroChars) / 8;
  else if (mid != kZeroChars)
    zeros = 8 + std::countl_zero(mid ^ kZeroChars) / 8;
  else
    zeros = 16 + (first[1] == '0');
  exponent += zeros;
  while (*first == '0') ++first;
  count = static_cast<int>(last - zeros - first);
  return first;
}

// Writes digits x 10^exponent at `to` in the library's layout and returns
// the end: "123.0", "1.23", "0.00123" or "1.23e+20", "1e-07". The pieces are
// copied in fixed lengths of 24; `to` has room for 48 bytes.
char* WriteDecimal(char* to, std::uint64_t digits, int exponent) {
  constexpr int kMinExp = -4;  // the library's limits: "0.0001" but "1e-05"
  constexpr int kMaxExp = 15;  // and "100000000000000.0" but "1e+15"
  char buffer[48];
  int k = 0;  // at most 17 digits
  const char* first = WriteDigits(buffer + 24, digits, exponent, k);
  const int n = k + exponent;  // where the point goes
  if (k <= n && n <= kMaxExp) {                 // digits[000].0
    std::memcpy(to, first, 24);
    std::memset(to + k, '0', 16);
    to[n] = '.';
    to[n + 1] = '0';
    return to + n + 2;
  }
  if (0 < n && n <= kMaxExp) {  // dig.its
    std::memcpy(to, first, 24);
    to[n] = '.';
    std::memcpy(to + n + 1, first + n, 24);
    return to + k + 1;
  }
  if (kMinExp < n && n <= 0) {  // 0.[000]digits
    std::memcpy(to, "0.0000", 6);
    std::memcpy(to + 2 - n, first, 24);
    return to + 2 - n + k;
  }
  std::memcpy(to, first, 24);
  return nlohmann::detail::dtoa_impl::format_buffer(to, k, exponent, kMinExp, kMaxExp);
}

// Bytes of text written as they are: printable ASCII but quote and backslash.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x7f; ++c) plain[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
  return plain;
}();

// True when every byte of the text is written as it is; eight bytes at a
// time, the rest one by one.
bool IsPlain(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  // A byte of x is zero (exact for whether any is).
  const auto anyZero = [](std::uint64_t x) { return (x - kOnes) & ~x & kHighs; };
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, text.data() + i, 8);
    const std::uint64_t special = (word & kHighs)                      // above 127
                                  | ((word - 0x20 * kOnes) & ~word & kHighs)  // below 32
                                  | anyZero(word ^ ('"' * kOnes)) | anyZero(word ^ ('\\' * kOnes)) |
                                  anyZero(word ^ (0x7f * kOnes));
    if (special != 0) return false;
  }
  for (; i < text.size(); ++i)
    if (!kPlain[static_cast<unsigned char>(text[i])]) return false;
  return true;
}

}  // namespace

void AppendReal(double value, TTextOut& out) {
  char* const to = out.Room(64);
  char* first = to;
  double magnitude = value;
  if (std::signbit(value)) {
    *first++ = '-';
    magnitude = -value;
  }
  if (magnitude == 0) {
    std::memcpy(first, "0.0", 3);
    out.Advance(first + 3);
    return;
  }
  std::uint64_t digits = 0;
  int exponent = 0;
  if (QuickDigits(magnitude, digits, exponent))
    out.Advance(WriteDecimal(first, digits, exponent));
  else
    out.Advance(nlohmann::detail::to_chars(to, to + 64, value));
}

void AppendString(std::string_view text, TTextOut& out) {
  if (!IsPlain(text)) {
    out.Put(TJson(std::string(text)).dump(-1, ' ', true, TJson::error_handler_t::replace));
    return;
  }
  char* to = out.Room(text.size() + 2);
  to[0] = '"';
  std::memcpy(to + 1, text.data(), text.size());
  to[text.size() + 1] = '"';
  out.Advance(to + text.size() + 2);
}

bool AppendValue(const TJson& value, TTextOut& out) {
  switch (value.type()) {
    case TJson::value_t::null:
      out.Put("null");
      return true;
    case TJson::value_t::boolean:
      out.Put(*value.get_ptr<const TJson::boolean_t*>() ? std::string_view("true") : std::string_view("false"));
      return true;
    case TJson::value_t::number_integer:
      AppendInteger(*value.get_ptr<const TJson::number_integer_t*>(), out);
      return true;
    case TJson::value_t::number_unsigned:
      AppendInteger(*value.get_ptr<const TJson::number_unsigned_t*>(), out);
      return true;
    case TJson::value_t::number_float: {
      const double real = *value.get_ptr<const TJson::number_float_t*>();
      if (!std::isfinite(real)) return false;
      AppendReal(real, out);
      return true;
    }
    case TJson::value_t::string:
      AppendString(value.get_ref<const std::string&>(), out);
      return true;
    case TJson::value_t::array: {
      out.Put('[');
      bool first = true;
      for (const TJson& item : value.get_ref<const TJson::array_t&>()) {
        if (!first) out.Put(',');
        first = false;
        if (!AppendValue(item, out)) return false;
      }
      out.Put(']');
      return true;
    }
    case TJson::value_t::object: {
      out.Put('{');
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const TJson::object_t&>()) {
        if (!first) out.Put(',');
        first = false;
        AppendString(key, out);
        out.Put(':');
        if (!AppendValue(member, out)) return false;
      }
      out.Put('}');
      return true;
    }
    default:  // binary and discarded values, never in the program's documents
      out.Put(value.dump(-1, ' ', true, TJson::error_handler_t::replace));
      return true;
  }
}

}  // namespace vel::jsontext
