/*
 * Turns the text of a sheet into a SheetRecord and the ColumnIndexes that tell where each value
 * stands in a row. ParseSheetText splits the text into lines once, looks up the header values by
 * the start of their lines, reads the inks and then walks the patch table from top to bottom. That
 * walk depends on the order of the table: the group line gives the group starts, the column header
 * line uses them to place the letters and sets the last column, and data rows are checked against
 * that last column.
 */
#include "convert/SheetText.h"

#include <cstdlib>
#include <cstring>

#include "convert/Text.h"

namespace vel::qdc {

// A line end at the very end of the text opens no further line: "a\r\n\nb\n" gives "a", "" and
// "b".
std::vector<std::string_view> SplitLines(std::string_view text) {
  // The next CR and the next LF are each looked up by memchr and kept until
  // the scan passes them, so every part of the text is searched once.
  const char* const d = text.data();
  const std::size_t n = text.size();
  auto next = [&](char c, std::size_t from) {
    const void* hit = std::memchr(d + from, c, n - from);
    return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - d) : n;
  };
  std::vector<std::string_view> lines;
  std::size_t start = 0, cr = 0, lf = 0;
  // An empty view may hold a null pointer, which memchr must not be given.
  if (n) {
    cr = next('\r', 0);
    lf = next('\n', 0);
  }
  while (start < n) {
    // Only a position already passed is looked up again. The value n, for none left, is never
    // below start here, so a failed search is not repeated.
    if (cr < start) cr = next('\r', start);
    if (lf < start) lf = next('\n', start);
    const std::size_t end = cr < lf ? cr : lf;
    if (end >= n) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    if (d[end] == '\r' && start < n && d[start] == '\n') ++start;
  }
  return lines;
}

// The match is case-sensitive and the first matching line decides: if it has no colon the result
// is empty, and later lines are not tried.
std::string ReadHeaderValue(const std::vector<std::string_view>& lines, std::string_view key) {
  for (std::string_view line : lines) {
    if (line.substr(0, key.size()) != key) continue;
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) return {};
    return std::string(Trim(line.substr(colon + 1)));
  }
  return {};
}

namespace {

void ReadInks(const std::vector<std::string_view>& lines, SheetRecord& sheet) {
  // Both texts need a name of their own because the split fields are views into them.
  const std::string unitsText = ReadHeaderValue(lines, "PrintingUnit:");
  const std::string namesText = ReadHeaderValue(lines, "InkNames:");
  auto units = SplitFields(unitsText, '\t');
  auto items = SplitFields(namesText, '\t');
  for (std::size_t j = 0; j < items.size(); ++j) {
    std::string_view item = Trim(items[j]);
    InkEntry ink;
    // An item may carry its own place: "Cyan(1.3)" gives the name "Cyan", the side Front for the 1
    // and the unit 3. Without a dot the whole place is the unit.
    std::size_t open = item.find('(');
    if (open != std::string_view::npos) {
      ink.name = std::string(item.substr(0, open));
      std::string_view place = item.substr(open + 1);
      place = place.substr(0, place.find(')'));
      std::size_t dot = place.find('.');
      if (sheet.scanSide.empty()) sheet.scanSide = ReadInt(place.substr(0, dot)) == 1 ? "Front" : "Back";
      ink.unit = ReadInt(dot == std::string_view::npos ? place : place.substr(dot + 1));
      // A place without a usable number continues from the ink before it: after unit 3 comes 4,
      // and a first ink gets 1.
      if (ink.unit < 1) ink.unit = sheet.inks.empty() ? 1 : sheet.inks.back().unit + 1;
    } else {
      ink.name = std::string(item);
      ink.unit = j < units.size() ? ReadInt(units[j]) : 0;  // no unit listed for it
    }
    sheet.inks.push_back(std::move(ink));
  }
}

constexpr std::string_view kGroupNames[kGroupCount] = {"Den Diff",     "Color Diff.",   "Target Density",
                                                       "Target Color", "Meas. Density", "Meas. Color"};
constexpr std::string_view kDensityLetters[4] = {"V", "C", "M", "Y"};
constexpr std::string_view kColorLetters[5] = {"L", "a", "b", "C", "H"};

void ReadGroupLine(const std::vector<std::string_view>& parts, ColumnIndexes& columns) {
  for (std::size_t i = 0; i < parts.size(); ++i) {
    for (int g = 0; g < kGroupCount; ++g)
      if (EqualsNoCase(parts[i], kGroupNames[g])) columns.groupStart[g] = static_cast<int>(i);
    if (EqualsNoCase(parts[i], "Meas. Spectral")) {
      columns.firstSpectral = static_cast<int>(i);
      columns.lastColumn = static_cast<int>(parts.size()) - 1;
    }
  }
}

void ReadColumnHeader(const std::vector<std::string_view>& parts, ColumnIndexes& columns) {
  const std::pair<std::string_view, int*> fixed[] = {
      {"Patch#", &columns.patch}, {"Key", &columns.key}, {"Dist(mm)", &columns.dist},
      {"Type", &columns.type},    {"PrintingUnit", &columns.printingUnit}, {"Dud", &columns.dud},
      {"Channel", &columns.channel}};
  const int count = static_cast<int>(parts.size());
  for (int i = 0; i < count; ++i) {
    bool named = false;
    for (auto& [title, position] : fixed) {
      if (EqualsNoCase(parts[i], title)) {
        *position = i;
        named = true;
      }
    }
    if (!named) {
      for (int g = 0; g < kGroupCount; ++g) {
        // The same letter occurs in several groups, so it counts only within the span of its own
        // group: a density group that starts at column 8 owns columns 8 to 11, a colour group
        // columns 8 to 12.
        const int start = columns.groupStart[g];
        const int span = IsDensityGroup(g) ? 4 : 5;
        if (start < 0 || i < start || i >= start + span) continue;
        for (int s = 0; s < span; ++s)
          if (EqualsNoCase(parts[i], IsDensityGroup(g) ? kDensityLetters[s] : kColorLetters[s]))
            columns.slot[g][s] = i;
      }
    }
    if (columns.firstSpectral < 0) {
      columns.lastColumn = count - 1;
    } else if (i >= columns.firstSpectral) {
      columns.lastColumn = count - 1;
      columns.firstSpectralTitle = std::string(parts[i]);
      columns.lastSpectralTitle = std::string(parts.back());
      // The distance between the first two spectral titles, so "400" and "410" give "10". The
      // subtraction is done in 64 bits because the difference of two int32_t values may not fit in
      // 32.
      columns.spectralStep =
          i + 1 < count ? std::to_string(std::llabs(int64_t{ReadInt(parts[i])} - ReadInt(parts[i + 1]))) : "";
      return;
    }
  }
}

}  // namespace

bool ParseSheetText(std::string_view text, SheetRecord& sheet, ColumnIndexes& columns) {
  sheet = SheetRecord{};
  columns = ColumnIndexes{};
  // Both records are already reset here, so a refused text leaves them empty.
  if (text.size() < 10) return false;

  const auto lines = SplitLines(text);
  sheet.fileVersion = ReadHeaderValue(lines, "FileVersion");
  sheet.projectName = ReadHeaderValue(lines, "ProjectName");
  sheet.jobName = ReadHeaderValue(lines, "JobName");
  sheet.dateTime = ReadHeaderValue(lines, "ScanDate") + "#" + ReadHeaderValue(lines, "ScanTime");
  sheet.sheetNumber = ReadHeaderValue(lines, "SheetNumber");
  sheet.mode = ReadHeaderValue(lines, "Mode:");
  sheet.sheetSize = ReadHeaderValue(lines, "SheetSize");
  sheet.densityStatus = ReadHeaderValue(lines, "DenStatus:");
  sheet.minusPaper = ReadHeaderValue(lines, "MinusPaper:");
  // Drops blanks, control characters and bytes outside ASCII, so "D50 / 2" becomes "D50/2". The
  // slash is kept; BuildJmfBody splits the value there.
  for (char c : ReadHeaderValue(lines, "Ill_Obs:"))
    if (static_cast<unsigned char>(c) >= 40 && static_cast<unsigned char>(c) < 128) sheet.illuminationObserver += c;
  sheet.polarization = ReadHeaderValue(lines, "Polarization:");
  if (sheet.polarization.empty()) sheet.polarization = ReadHeaderValue(lines, "Polorization:");
  sheet.apertureSize = ReadHeaderValue(lines, "Aperture Size:");
  sheet.scanSide = ReadHeaderValue(lines, "Scanside:");
  sheet.pressName = ReadHeaderValue(lines, "PressName:");
  sheet.numberKeys = ReadInt(ReadHeaderValue(lines, "NumberKeys:"));
  sheet.numberPrintingUnits = ReadInt(ReadHeaderValue(lines, "NumberPrintingUnits:"));
  sheet.keySize = ReadHeaderValue(lines, "KeySize");
  sheet.numberOfBars = ReadInt(ReadHeaderValue(lines, "NumberOfBars:"));
  sheet.colorbarName = ReadHeaderValue(lines, "ColorbarName:");
  sheet.colorbarPosition = ReadHeaderValue(lines, "ColorbarPos:");
  // Has to follow the reading of "Scanside:", since an ink's place sets the side only when the
  // header gave none.
  ReadInks(lines, sheet);

  std::size_t first = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].find("[Patch Information]") != std::string_view::npos) {
      first = i;
      break;
    }
  }
  std::vector<std::string_view> parts;
  // Starting at the section keeps header lines such as "PrintingUnit:" above it from being taken
  // for the column header. Without the section title the scan starts at the first line.
  for (std::size_t i = first; i < lines.size(); ++i) {
    SplitFields(lines[i], '\t', parts);
    if (parts.empty()) continue;
    if (ReadInt(parts[0]) > 0) {
      std::size_t filled = 0;
      for (std::string_view part : parts) filled += !part.empty();
      // Empty cells are not counted: with lastColumn 20 a row needs 21 filled cells. Before a
      // header line has set lastColumn it is -1, which no row can match, so earlier rows are
      // dropped.
      if (static_cast<int>(filled) != columns.lastColumn + 1) continue;
      PatchRow& cells = sheet.rows.emplace_back();
      cells.reserve(filled);
      for (std::string_view part : parts)
        if (!part.empty()) cells.push_back(part);
    } else if (lines[i].find("Den Diff") != std::string_view::npos) {
      ReadGroupLine(parts, columns);
    } else if (lines[i].find("PrintingUnit") != std::string_view::npos) {
      ReadColumnHeader(parts, columns);
    }
  }
  return true;
}

}  // namespace vel::qdc
