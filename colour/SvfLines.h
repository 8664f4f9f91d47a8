#pragma once
// How SVF sheet text is cut into lines and cells, and how its date and time
// lines make the scan's time stamp, also where the conversion library carried
// them into a JMF message. The measurement readers and the job creation task
// read the same files and must agree on all of it.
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

// The sheet's date and time as the conversion library writes them into a
// JMF message's "Time": the "ScanDate:" and "ScanTime:" values joined by "-"
// with every "/" a "-" ("05-21-2024-2:07:32 PM"; a date already in ISO form
// gives "2024-05-21-2:07:32 PM"). The same time stamp as the sheet's
// ("2024-05-21T14:07:32"); "" when the text is not of that form.
inline std::string ConvertedTimeAsISO(const std::string& text) {
  const std::size_t d1 = text.find('-');
  const std::size_t d2 = d1 == std::string::npos ? d1 : text.find('-', d1 + 1);
  const std::size_t d3 = d2 == std::string::npos ? d2 : text.find('-', d2 + 1);
  if (d3 == std::string::npos) return {};
  const std::string first = text.substr(0, d1), second = text.substr(d1 + 1, d2 - d1 - 1),
                    third = text.substr(d2 + 1, d3 - d2 - 1), time = text.substr(d3 + 1);
  for (const std::string* part : {&first, &second, &third}) {
    if (part->empty() || part->find_first_not_of("0123456789") != std::string::npos) return {};
  }
  const std::string date = first.size() == 4 ? first + "-" + second + "-" + third : first + "/" + second + "/" + third;
  if (TApp::EnsureISODate(date).empty() || TApp::Ensure24HoursTime(time).empty()) return {};
  return ScanTimestamp(date, time);
}

}  // namespace vel::svf
