#pragma once
// How SVF sheet text is cut into lines and cells, and how its date and time
// lines make the scan's time stamp. The measurement reader and the job
// creation task read the same files and must agree on both.
#include <string>
#include <string_view>
#include <vector>

#include "common/App.h"

namespace vel::svf {

// Splits the text into lines at CR LF, CR or LF and hands each line's TAB
// separated cells to the visitor.
template <class Visitor>
void ForEachLine(std::string_view text, Visitor&& visit) {
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  while (start <= text.size()) {
    // The line ends at the first LF or CR.
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    if (const std::size_t cr = text.substr(start, end - start).find('\r'); cr != std::string_view::npos)
      end = start + cr;
    const std::string_view line = text.substr(start, end - start);
    cells.clear();
    std::size_t cellStart = 0;
    for (;;) {
      const std::size_t tab = line.find('\t', cellStart);
      if (tab == std::string_view::npos) {
        cells.push_back(line.substr(cellStart));
        break;
      }
      cells.push_back(line.substr(cellStart, tab - cellStart));
      cellStart = tab + 1;
    }
    visit(cells);
    if (end == text.size()) break;
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
}

// The scan's time stamp from the "ScanDate:" value (month/day/year or ISO;
// may be empty) and the "ScanTime:" value: the date and the time on the
// 24-hour clock joined by "T", whatever order the two lines stood in.
inline std::string ScanTimestamp(const std::string& scanDate, const std::string& scanTime) {
  std::string date = scanDate.empty() ? std::string() : TApp::EnsureISODate(scanDate);
  if (!date.empty() && date.back() != 'T') date += 'T';
  return date + TApp::Ensure24HoursTime(scanTime);
}

}  // namespace vel::svf
