#pragma once
// Helpers of the conversion tests: edit a fixture, pick lines and cells.
#include <string>
#include <string_view>
#include <vector>

#include "convert/Text.h"

namespace vel::qdc::test {

inline std::string ReplaceFirst(std::string s, std::string_view from, std::string_view to) {
  auto p = s.find(from);
  if (p != std::string::npos) s.replace(p, from.size(), to);
  return s;
}

// The sheet's line that starts with prefix, without its line end.
inline std::string LineStartingWith(std::string_view text, std::string_view prefix) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (line.substr(0, prefix.size()) == prefix) return std::string(line);
    start = end + 1;
    if (start < text.size() && text[end] == '\r' && text[start] == '\n') ++start;
  }
  return "<no line " + std::string(prefix) + ">";
}

// The cells of a patch row (every cell is followed by a TAB).
inline std::vector<std::string> Cells(std::string_view line) {
  std::vector<std::string> cells;
  std::size_t start = 0;
  for (std::size_t p; (p = line.find('\t', start)) != std::string_view::npos; start = p + 1)
    cells.emplace_back(line.substr(start, p - start));
  if (start < line.size()) cells.emplace_back(line.substr(start));
  return cells;
}

inline std::vector<std::string> Fields(std::string_view jmf) {
  std::vector<std::string> fields;
  for (std::size_t p = 0; (p = jmf.find("<DensityMeasuringField", p)) != std::string_view::npos;) {
    std::size_t e = jmf.find("/>", p);
    fields.emplace_back(jmf.substr(p, e + 2 - p));
    p = e;
  }
  return fields;
}

inline std::string AttributeOf(std::string_view element, std::string_view name) {
  std::string key = " " + std::string(name) + "=\"";
  auto p = element.find(key);
  if (p == std::string_view::npos) return "<absent>";
  p += key.size();
  return std::string(element.substr(p, element.find('"', p) - p));
}

}  // namespace vel::qdc::test
