// Spot colours of the ".ink" text format: one block per colour, each line a
// key and a value separated by ":: ".
#include <sstream>
#include <string>

#include "common/Str.h"
#include "tasks/SpotColourReaders.h"

namespace vel::spotreaders {

namespace {

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

}  // namespace

std::vector<TSpotColour> ReadInkText(std::string_view text) {
  static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) text.remove_prefix(kByteOrderMark.size());

  std::vector<TSpotColour> colours;
  TSpotColour current;
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    line = Trimmed(line);
    if (line == "End of ink::") {
      // A block without a name has nothing to be filed under.
      if (!current.name.empty()) colours.push_back(std::move(current));
      current = TSpotColour{};
      continue;
    }
    const auto separator = line.find(":: ");
    if (separator == std::string::npos) continue;
    const std::string key = Trimmed(line.substr(0, separator));
    const std::string value = line.substr(separator + 3);
    if (key == "Identifier") {
      current.name = Trimmed(value);
      current.spectrum.clear();
    } else if (key == "ColorimetricRemissionValues entry") {
      current.spectrum.push_back(TStr(Trimmed(value)).ToDoubleSafe(0));
    }
  }
  return colours;
}

}  // namespace vel::spotreaders
