// Cutting SVF text into lines and cells: every line end (CR LF, CR, LF),
// empty cells and lines, and separators on either side of the 16-byte steps
// in which the text is searched.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "colour/SvfLines.h"

namespace vel {
namespace {

// The lines as the visitor saw them, cells joined by '|'.
std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> lines;
  svf::ForEachLine(text, [&](const std::vector<std::string_view>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) (line += i ? "|" : "") += cells[i];
    lines.push_back(line);
  });
  return lines;
}

TEST(SvfLines, CutsLinesAndCells) {
  const std::string sixteen(16, 'x'), fifteen(15, 'y');
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {""}},
      {"a", {"a"}},
      {"a\tb\tc", {"a|b|c"}},
      {"\t\t", {"||"}},
      {"a\n", {"a", ""}},
      {"a\r", {"a", ""}},
      {"a\r\n", {"a", ""}},
      {"a\r\rb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {"a\r\n\r\nb\tc", {"a", "", "b|c"}},
      {"x\ty\r\rz\t\n", {"x|y", "", "z|", ""}},
      // CR LF split by a 16-byte step, and at its very end.
      {fifteen + "\r\nb", {fifteen, "b"}},
      {sixteen + "\r\nb", {sixteen, "b"}},
      {fifteen + "\r", {fifteen, ""}},
      {sixteen + "\t" + sixteen + "\t" + sixteen, {sixteen + "|" + sixteen + "|" + sixteen}},
      {sixteen + sixteen + "\n" + fifteen + "\t\r\n", {sixteen + sixteen, fifteen + "|", ""}},
      // Other control characters are cell text.
      {std::string("a\vb\0c\td", 7), {std::string("a\vb\0c|d", 7)}},
  };
  for (const auto& c : cases) EXPECT_EQ(Lines(c.text), c.lines) << testing::PrintToString(c.text);
}

// A separator at every place of a long line: the same cells whatever the
// place.
TEST(SvfLines, SeparatorAtEveryPlaceOfALongLine) {
  for (std::size_t at = 0; at < 40; ++at) {
    for (const char* separator : {"\t", "\n", "\r", "\r\n"}) {
      const std::string text = std::string(at, 'a') + separator + std::string(40 - at, 'b');
      const std::vector<std::string> lines = Lines(text);
      const std::vector<std::string> expected =
          std::string(separator) == "\t"
              ? std::vector<std::string>{std::string(at, 'a') + "|" + std::string(40 - at, 'b')}
              : std::vector<std::string>{std::string(at, 'a'), std::string(40 - at, 'b')};
      EXPECT_EQ(lines, expected) << at << " " << testing::PrintToString(std::string(separator));
    }
  }
}

}  // namespace
}  // namespace vel
