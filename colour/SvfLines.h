#pragma once
// How SVF sheet text is cut into lines and cells, and how its date and time
// lines make the scan's time stamp, also where the conversion library carried
// them into a JMF message. The measurement readers and the job creation task
// read the same files and must agree on all of it.
#include <bit>
#include <string>
#include <string_view>
#include <vector>

#include "common/App.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vel::svf {

// One bit per byte of the 16 from `block` (fewer before `end`) that is a
// TAB, LF or CR.
inline unsigned SeparatorMask(const char* block, const char* end) {
#if defined(__SSE2__)
  if (end - block >= 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const __m128i separators =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))),
                     _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')));
    return static_cast<unsigned>(_mm_movemask_epi8(separators));
  }
#endif
  unsigned mask = 0;
  for (int i = 0; i < 16 && block + i < end; ++i) {
    const char c = block[i];
    if (c == '\t' || c == '\n' || c == '\r') mask |= 1u << i;
  }
  return mask;
}

// Splits the text into lines at CR LF, CR or LF and hands each line's TAB
// separated cells to the visitor. The separators are found 16 bytes at a
// time: a patch row has some 65 cells of a few bytes, and a search per cell
// or a test per byte costs more than the row's numbers.
template <class Visitor>
void ForEachLine(std::string_view text, Visitor&& visit) {
  std::vector<std::string_view> cells;
  const char* const end = text.data() + text.size();
  const char* cell = text.data();
  for (const char* block = text.data();; block += 16) {
    for (unsigned mask = SeparatorMask(block, end); mask != 0; mask &= mask - 1) {
      const char* const at = block + std::countr_zero(mask);
      if (at < cell) continue;  // the LF of a CR LF
      cells.emplace_back(cell, static_cast<std::size_t>(at - cell));
      cell = at + 1;
      if (*at != '\t') {
        visit(cells);
        cells.clear();
        if (*at == '\r' && cell != end && *cell == '\n') ++cell;
      }
    }
    if (end - block <= 16) break;
  }
  cells.emplace_back(cell, static_cast<std::size_t>(end - cell));
  visit(cells);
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
