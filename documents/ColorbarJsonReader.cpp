#include <algorithm>

#include "documents/ColorbarReaders.h"

namespace vel::colorbarimport {

TColorbarDoc ReadJson(std::string_view text, const std::string& filePath) {
  ordered_json json;
  try {
    json = ordered_json::parse(text);
  } catch (const ordered_json::parse_error& e) {
    const auto offset = std::min<std::size_t>(e.byte, text.size());
    const auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n');
    Fail("JSON", filePath, "line " + std::to_string(line), "the text is not JSON");
  }
  if (!json.is_object()) Fail("JSON", filePath, "line 1", "the colour bar is not a JSON object");
  return FromJson<TColorbarDoc>(json);
}

}  // namespace vel::colorbarimport
