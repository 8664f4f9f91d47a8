#pragma once
// Reading an SVF sheet text: header values, inks and the patch table.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vel::qdc {

struct InkEntry {
  int32_t unit = 0;
  std::string name;           // as read
  std::string targetDensity;  // of the ink's solid patches, filled while the JMF is built
};

// The non-empty cells of one patch line, in order.
using PatchRow = std::vector<std::string_view>;

struct SheetRecord {
  std::string fileVersion, projectName, jobName, dateTime, sheetNumber, mode, sheetSize, densityStatus,
      minusPaper, illuminationObserver, polarization, apertureSize, scanSide, pressName, keySize, colorbarName,
      colorbarPosition;
  int32_t numberKeys = 0, numberPrintingUnits = 0, numberOfBars = 0;
  std::vector<InkEntry> inks;
  std::vector<PatchRow> rows;  // views into the parsed text
};

// Value groups of the patch table, in column order.
enum ValueGroup { kDenDiff, kColorDiff, kTargetDensity, kTargetColor, kMeasDensity, kMeasColor, kGroupCount };
inline bool IsDensityGroup(int g) { return g == kDenDiff || g == kTargetDensity || g == kMeasDensity; }
// Letter slots: V C M Y in the density groups, L a b C H in the colour groups.
enum DensitySlot { kV, kC, kM, kY };
enum ColorSlot { kL, kA, kB, kChroma, kHue };

struct ColumnIndexes {
  // Channel position meaning "no Channel column: each row's channel is
  // derived from its measured densities".
  static constexpr int kDerivedChannel = -2;

  int patch = -1, key = -1, dist = -1, type = -1, printingUnit = -1, dud = -1, channel = -1;
  int groupStart[kGroupCount] = {-1, -1, -1, -1, -1, -1};
  int slot[kGroupCount][5] = {{-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1},
                              {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}, {-1, -1, -1, -1, -1}};
  int firstSpectral = -1;
  int lastColumn = -1;
  std::string firstSpectralTitle, lastSpectralTitle, spectralStep;
};

// Lines of a text; CR LF, a lone CR and a lone LF each end one line.
std::vector<std::string_view> SplitLines(std::string_view text);

// The value of the first line that starts with key: the text after the
// first ":" of that line, trimmed; "" when no line starts with key.
std::string ReadHeaderValue(const std::vector<std::string_view>& lines, std::string_view key);

// False for a text of fewer than 10 characters. The record's rows point into
// text, which must outlive them.
bool ParseSheetText(std::string_view text, SheetRecord& sheet, ColumnIndexes& columns);

}  // namespace vel::qdc
