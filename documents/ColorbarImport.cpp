/*
 * Picks a colour-bar reader by file extension and supplies the text helpers and the error report
 * for the readers. The file is read whole, then handed to one reader together with its path, which
 * error messages quote. The line helper returns views into that text, so the text must outlive
 * them.
 */
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "common/Str.h"
#include "documents/ColorbarDoc.h"
#include "documents/ColorbarReaders.h"
#include "documents/DocText.h"

namespace vel {

namespace colorbarimport {

// Doesn't return: callers use the value they have just checked without a further test.
void Fail(std::string_view kind, const std::string& filePath, std::string_view where, std::string_view reason) {
  throw EGeneralError(fmt::format("Invalid {} colour bar file \"{}\", {}: {}", kind, filePath, where, reason));
}

std::string InkName(int inkIndex) {
  static const char* const kProcess[] = {"Black", "Cyan", "Magenta", "Yellow"};
  if (inkIndex >= 0 && inkIndex < 4) return kProcess[inkIndex];
  return "S" + std::to_string(inkIndex - 3);
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  // A byte order mark left in place would become part of the first line and spoil its key.
  if (text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // Drops the '\r' of Windows line ends. A newline at the very end adds no empty line, so
    // "a\nb\n" gives two lines.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Cuts towards zero: "25.7" gives 25 and "-1.5" gives -1. Unreadable text gives 0.
int WholeNumber(std::string_view text) {
  const double value = std::trunc(TStr(std::string(doctext::Trim(text))).ToDoubleSafe(0));
  // Written as a negation so that NaN also ends up as 0. Casting a value outside the int range
  // would be undefined.
  if (!(std::fabs(value) < std::numeric_limits<int>::max())) return 0;
  return static_cast<int>(value);
}

// Runs of blanks and tabs count as one separator, and empty text gives an empty list. An
// unreadable word still takes its place as 0.
std::vector<int> WholeNumbers(std::string_view text) {
  std::vector<int> numbers;
  std::size_t pos = 0;
  while (true) {
    pos = text.find_first_not_of(" \t", pos);
    if (pos == std::string_view::npos) break;
    const auto end = text.find_first_of(" \t", pos);
    numbers.push_back(WholeNumber(text.substr(pos, end - pos)));
    if (end == std::string_view::npos) break;
    pos = end;
  }
  return numbers;
}

}  // namespace colorbarimport

TColorbarDoc TColorbarDoc::ImportColorbar(const std::string& filePath) {
  const auto dot = filePath.find_last_of('.');
  const auto slash = filePath.find_last_of('/');
  // A dot before the last slash belongs to a folder name, as in "bars.v2/strip", which has no
  // extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  const std::string extension = doctext::Lower(std::string_view(filePath).substr(dot));
  // Other extensions are turned away before the file is opened.
  if (extension != ".json" && extension != ".cbf" && extension != ".xml" && extension != ".stp") return {};

  const std::string text = TStr::ReadUnicodeSafe(filePath);
  if (extension == ".json") return colorbarimport::ReadJson(text, filePath);
  if (extension == ".cbf") return colorbarimport::ReadCbf(text, filePath);
  if (extension == ".xml") return colorbarimport::ReadXml(text, filePath);
  return colorbarimport::ReadStp(text, filePath);
}

}  // namespace vel
