// Text parsers of the scan-file readers: colour values, spectra, grey and
// screen positions. They never raise.
#include <algorithm>
#include <array>
#include <string>

#include "colour/Colors.h"
#include "colour/TextItems.h"
#include "common/Rounding.h"

namespace vel {

using colourtext::SplitInto;
using colourtext::SplitStrict;
using colourtext::ToInteger;
using colourtext::ToNumber;
using colourtext::Trim;

namespace {

// Reads separated text into colour records, reflectance lists, grey values and screen positions,
// and joins a list of integers back into text. The fixed-size records are split into a small array
// of views, and an unexpected item count leaves the default all-zero record. Grey lists and screen
// values are walked item by item, while spectra use their own loop so that it can stop early. The
// CMYK and Lab readers share the rounding helper, where -1 keeps the value unrounded.
double RoundUnlessFull(double value, int decimals) { return decimals == -1 ? value : RoundHalfEven(value, decimals); }

}  // namespace

TCMYK TColors::MapCMYKToObject(std::string_view inputCMYK, int decimals) {
  std::array<std::string_view, 4> items;
  const std::size_t count = SplitInto(inputCMYK, ' ', items);
  TCMYK r;
  if (count == 4) {
    r = TCMYK{ToNumber(items[0]), ToNumber(items[1]), ToNumber(items[2]), ToNumber(items[3])};
  } else if (count == 1) {
    // A single item such as "1.5" fills all four channels; any count other than one or four
    // returns zeros.
    double v = ToNumber(items[0]);
    r = TCMYK{v, v, v, v};
  } else {
    return r;
  }
  return TCMYK{RoundUnlessFull(r.C, decimals), RoundUnlessFull(r.M, decimals), RoundUnlessFull(r.Y, decimals),
               RoundUnlessFull(r.K, decimals)};
}

TLAB TColors::MapLABToObject(std::string_view inputLAB, int decimals) {
  std::array<std::string_view, 3> items;
  // Trimming comes first because an outer space would count as a separator and add an item,
  // turning a good colour into zeros.
  if (SplitInto(Trim(inputLAB), ' ', items) != 3) return TLAB{};
  return TLAB{RoundUnlessFull(ToNumber(items[0]), decimals), RoundUnlessFull(ToNumber(items[1]), decimals),
              RoundUnlessFull(ToNumber(items[2]), decimals)};
}

TXYZ TColors::MapXYZToObject(std::string_view inputXYZ) {
  std::array<std::string_view, 3> items;
  if (SplitInto(inputXYZ, ' ', items) != 3) return TXYZ{};
  return TXYZ{ToNumber(items[0]), ToNumber(items[1]), ToNumber(items[2])};
}

TLCH TColors::MapLCHToObject(std::string_view inputLCH) {
  std::array<std::string_view, 3> items;
  if (SplitInto(inputLCH, ' ', items) != 3) return TLCH{};
  return TLCH{ToNumber(items[0]), ToNumber(items[1]), ToNumber(items[2])};
}

TRemission TColors::MapRemissionToArray(std::string_view inputRemission, char delimiter, int startingValue,
                                        bool /*useMaxOne*/) {
  std::string_view text = Trim(inputRemission);
  // An opening bracket removes the last character along with the first. The size test covers a
  // lone "[", where size() - 2 would wrap around.
  if (!text.empty() && text.front() == '[') text = text.size() >= 2 ? text.substr(1, text.size() - 2) : "";
  // Values below 400 nm are dropped, and everything after 700 nm.
  const long long below = 400 - static_cast<long long>(startingValue);
  // Rounds up to whole 10 nm steps: a start of 380 skips 2 values, and 385 also skips 2, so that
  // the first one kept is 405. A start of 400 or more skips none.
  std::size_t skip = below > 0 ? static_cast<std::size_t>((below + 9) / 10) : 0;
  constexpr std::size_t kKept = 31;
  TRemission spectrum;
  spectrum.reserve(kKept);
  for (;;) {
    // The items are a few characters long: a byte loop finds their end
    // sooner than a search call.
    std::size_t at = 0;
    while (at < text.size() && text[at] != delimiter) ++at;
    // npos marks the last item: substr then takes the rest of the text and the loop ends after it.
    // Empty text also passes through once, so with nothing to skip it yields one value, not an
    // empty list.
    if (at == text.size()) at = std::string_view::npos;
    if (skip > 0)
      --skip;
    else
      spectrum.push_back(ToNumber(text.substr(0, at)));
    if (at == std::string_view::npos || spectrum.size() == kKept) break;
    text.remove_prefix(at + 1);
  }
  return spectrum;
}

TGrayArray TColors::GraysToArray(std::string_view sourceString) {
  TGrayArray grays;
  for (std::string_view item : SplitStrict(sourceString, ' ')) grays.push_back(ToInteger(item, 0));
  return grays;
}

// The last item that is not exactly "0" wins, whatever its size: "0 70 40" split at spaces gives
// 40. If all items are "0" the result is 0.
int TColors::GetTVIPositionFromScreen(std::string_view screenValue, char delimiter) {
  int position = 0;
  for (std::string_view item : SplitStrict(screenValue, delimiter))
    if (item != "0") position = ToInteger(item, 0);
  return position;
}

// Here the largest item wins, so "0 70 40" gives 70. The search starts at 0, so a negative item is
// never returned.
int TColors::GetGrayPositionFromScreen(std::string_view screenValue, char delimiter) {
  int position = 0;
  for (std::string_view item : SplitStrict(screenValue, delimiter))
    if (item != "0") position = std::max(position, ToInteger(item, 0));
  return position;
}

std::string TColors::MapSeparationArrayToString(const std::vector<int>& arr) {
  std::string text;
  for (size_t i = 0; i < arr.size(); ++i) {
    if (i > 0) text += ' ';
    text += std::to_string(arr[i]);
  }
  return text;
}

}  // namespace vel
