// Text parsers of the scan-file readers: colour values, spectra, grey and
// screen positions. They never raise.
#include <algorithm>
#include <string>

#include "colour/Colors.h"
#include "colour/TextItems.h"
#include "common/Rounding.h"

namespace vel {

using colourtext::SplitStrict;
using colourtext::ToInteger;
using colourtext::ToNumber;
using colourtext::Trim;

namespace {

double RoundUnlessFull(double value, int decimals) { return decimals == -1 ? value : RoundHalfEven(value, decimals); }

}  // namespace

TCMYK TColors::MapCMYKToObject(std::string_view inputCMYK, int decimals) {
  auto items = SplitStrict(inputCMYK, ' ');
  TCMYK r;
  if (items.size() == 4) {
    r = TCMYK{ToNumber(items[0]), ToNumber(items[1]), ToNumber(items[2]), ToNumber(items[3])};
  } else if (items.size() == 1) {
    double v = ToNumber(items[0]);
    r = TCMYK{v, v, v, v};
  } else {
    return r;
  }
  return TCMYK{RoundUnlessFull(r.C, decimals), RoundUnlessFull(r.M, decimals), RoundUnlessFull(r.Y, decimals),
               RoundUnlessFull(r.K, decimals)};
}

TLAB TColors::MapLABToObject(std::string_view inputLAB, int decimals) {
  auto items = SplitStrict(Trim(inputLAB), ' ');
  if (items.size() != 3) return TLAB{};
  return TLAB{RoundUnlessFull(ToNumber(items[0]), decimals), RoundUnlessFull(ToNumber(items[1]), decimals),
              RoundUnlessFull(ToNumber(items[2]), decimals)};
}

TXYZ TColors::MapXYZToObject(std::string_view inputXYZ) {
  auto items = SplitStrict(inputXYZ, ' ');
  if (items.size() != 3) return TXYZ{};
  return TXYZ{ToNumber(items[0]), ToNumber(items[1]), ToNumber(items[2])};
}

TLCH TColors::MapLCHToObject(std::string_view inputLCH) {
  auto items = SplitStrict(inputLCH, ' ');
  if (items.size() != 3) return TLCH{};
  return TLCH{ToNumber(items[0]), ToNumber(items[1]), ToNumber(items[2])};
}

TRemission TColors::MapRemissionToArray(std::string_view inputRemission, char delimiter, int startingValue,
                                        bool /*useMaxOne*/) {
  std::string_view text = Trim(inputRemission);
  if (!text.empty() && text.front() == '[') text = text.size() >= 2 ? text.substr(1, text.size() - 2) : "";
  auto items = SplitStrict(text, delimiter);
  // Values below 400 nm are dropped, and everything after 700 nm.
  size_t first = 0;
  while (startingValue < 400 && first < items.size()) {
    ++first;
    startingValue += 10;
  }
  size_t last = std::min(items.size(), first + 31);
  TRemission spectrum;
  spectrum.reserve(last - first);
  for (size_t i = first; i < last; ++i) spectrum.push_back(ToNumber(items[i]));
  return spectrum;
}

TGrayArray TColors::GraysToArray(std::string_view sourceString) {
  TGrayArray grays;
  for (std::string_view item : SplitStrict(sourceString, ' ')) grays.push_back(ToInteger(item, 0));
  return grays;
}

int TColors::GetTVIPositionFromScreen(std::string_view screenValue, char delimiter) {
  int position = 0;
  for (std::string_view item : SplitStrict(screenValue, delimiter))
    if (item != "0") position = ToInteger(item, 0);
  return position;
}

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
