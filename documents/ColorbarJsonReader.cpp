/*
 * Turns the text of a JSON colour-bar file into a TColorbarDoc: the text is parsed, checked to be
 * an object and then mapped by FromJson. Faults found before the mapping go to Fail, which does
 * not return, with a line number.
 */
#include <algorithm>

#include "documents/ColorbarReaders.h"

namespace vel::colorbarimport {

TColorbarDoc ReadJson(std::string_view text, const std::string& filePath) {
  ordered_json json;
  try {
    json = ordered_json::parse(text);
  } catch (const ordered_json::parse_error& e) {
    // The parser's byte position can lie past the end when the text stops too early, so it is
    // clamped to keep the count inside the text.
    const auto offset = std::min<std::size_t>(e.byte, text.size());
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
    Fail("JSON", filePath, "line " + std::to_string(line), "the text is not JSON");
  } catch (const ordered_json::out_of_range& e) {
    // The library names the number ("number overflow parsing '1e400'"), not its place.
    const std::string what = e.what();
    const auto open = what.find('\'');
    const auto close = what.rfind('\'');
    const std::string number = open < close ? what.substr(open + 1, close - open - 1) : std::string();
    const auto at = number.empty() ? std::string_view::npos : text.find(number);
    const auto line = at == std::string_view::npos
                          ? 1
                          : 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    Fail("JSON", filePath, "line " + std::to_string(line), "a number is out of range");
  }
  if (!json.is_object()) Fail("JSON", filePath, "line 1", "the colour bar is not a JSON object");
  return FromJson<TColorbarDoc>(json);
}

}  // namespace vel::colorbarimport
