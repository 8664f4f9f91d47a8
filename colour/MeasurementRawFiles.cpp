// The text scan files of scanning spectrophotometers: the comma-separated
// scan with its reflectance table, and the three tab-separated tables of one
// scan. Patches the device skipped at the sheet's ends come back as ghosts.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "colour/Colors.h"
#include "colour/Measurement.h"
#include "colour/MeasurementRawSupport.h"
#include "colour/MeasurementSteps.h"
#include "colour/TextItems.h"

namespace vel {

namespace {

// Reads the text scans of scanning spectrophotometers into raw measurements. Text is cut into
// lines and cells, the cells fill TPatchFromInstrument records, and CompleteRawPatch makes the
// stored patches from them. Both readers take the measured values from the last row to the first
// and end with a check for finite values. When the instrument asks for missing patches, GhostCount
// estimates their number from the sheet geometry of the comma-separated scan. The tab-separated
// reader needs that scan for this purpose alone.
constexpr const char* kItxWhat = "ITX scan";
constexpr const char* kItx2What = "ITX2 tables";
constexpr const char* kGhostMessage = "ITX missing patch";
// Stands in cell 4 of a made-up line, where the patch loop recognises it.
constexpr const char* kGhostMark = "PATCH_GHOST";

using TCells = std::vector<std::string>;

// Lines without their line ends; blank lines at the end dropped.
std::vector<std::string_view> Lines(std::string_view text) {
  // The views point into the given text, which must outlive them. A final line feed adds no empty
  // line, and blank lines in the middle are kept, so rows of tables read side by side stay
  // aligned.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && colourtext::Trim(lines.back()).empty()) lines.pop_back();
  return lines;
}

TCells Cells(std::string_view line, char separator) {
  TCells cells;
  for (const std::string_view item : colourtext::SplitStrict(line, separator)) cells.emplace_back(item);
  return cells;
}

double Cell(const TCells& cells, std::size_t index) {
  // A column beyond the end of a short row counts as 0 instead of failing.
  return index < cells.size() ? colourtext::ToNumber(colourtext::Trim(cells[index])) : 0;
}

int IntCell(const TCells& cells, std::size_t index) {
  return index < cells.size() ? colourtext::ToInteger(colourtext::Trim(cells[index]), 0) : 0;
}

// The comma-separated scan: its patch lines and the sheet's geometry.
struct TItxScan {
  std::vector<TCells> lines;
  std::size_t reflectanceStart = 0;
  double sheetLength = 0;
  double firstPosition = 0, lastPosition = 0, patchWidth = 0;
  int firstNumber = 0, lastNumber = 0;
};

// Skips lines until one starts with the cell "Patch" and names a "Reflectances" column; later
// lines that are not blank become patch rows. The sheet length is tested first, so its line may
// stand before or after the header. Number and position come from columns 0 and 1 of the first and
// last rows, the patch width from column 3 of the last.
TItxScan ReadItxScan(std::string_view source) {
  rawscan::CheckFileSize(source.size(), kItxWhat);
  TItxScan scan;
  bool header = false;
  constexpr std::string_view kSheetLength = "Sheet length broadcast";
  for (const std::string_view line : Lines(source)) {
    if (line.substr(0, kSheetLength.size()) == kSheetLength) {
      scan.sheetLength = colourtext::ToNumber(colourtext::Trim(line.substr(kSheetLength.size())));
      continue;
    }
    if (!header) {
      TCells cells = Cells(line, ',');
      if (colourtext::Trim(cells[0]) != "Patch") continue;
      const auto at = std::find_if(cells.begin(), cells.end(),
                                   [](const std::string& cell) { return colourtext::Trim(cell) == "Reflectances"; });
      // Without its reflectance column the table cannot be read.
      if (at == cells.end()) break;
      scan.reflectanceStart = static_cast<std::size_t>(at - cells.begin());
      header = true;
      continue;
    }
    if (colourtext::Trim(line).empty()) continue;
    scan.lines.push_back(Cells(line, ','));
    rawscan::CheckPatchCount(scan.lines.size(), kItxWhat);
  }
  // Also reached when a "Patch" line has no "Reflectances" column, since the loop then ends with
  // header still false.
  if (!header) throw EGeneralError("ITX header not found");
  // A header without rows is accepted. The geometry stays at 0, which GhostCount takes as unknown.
  if (!scan.lines.empty()) {
    scan.firstPosition = Cell(scan.lines.front(), 1);
    scan.lastPosition = Cell(scan.lines.back(), 1);
    scan.patchWidth = Cell(scan.lines.back(), 3);
    scan.firstNumber = IntCell(scan.lines.front(), 0);
    scan.lastNumber = IntCell(scan.lines.back(), 0);
  }
  return scan;
}

// Patches the device did not report before the first and after the last
// measured one, in patch widths; 0 when the geometry is unknown.
struct TGhosts {
  std::size_t before = 0, after = 0;
};

TGhosts GhostCount(const TItxScan& scan, const TInstrument& instrument) {
  TGhosts ghosts;
  if (!instrument.add_missing_patches || scan.sheetLength == 0 || scan.firstPosition == 0 ||
      scan.lastPosition == 0 || !(scan.patchWidth > 0))
    return ghosts;
  // With width 6, first position 50, last position 970 and sheet length 1000, before is
  // floor(8.33) = 8 and after is floor(30 / 6) = 5. The difference of 3 is the ghost count, and it
  // goes to the side with the larger gap.
  const double before = std::floor(scan.firstPosition / scan.patchWidth);
  const double after = std::floor(std::ceil(scan.sheetLength - scan.lastPosition) / scan.patchWidth);
  // Ghosts are held to the places still free under kMaxScanPatches. The inner min keeps the
  // unsigned subtraction from wrapping when there are more lines than that.
  const double room = static_cast<double>(kMaxScanPatches - std::min(kMaxScanPatches, scan.lines.size()));
  const double count = std::min(std::fabs(before - after), room);
  // The negated test also catches a NaN, which must not reach the cast to an unsigned number.
  if (!(count >= 1)) return ghosts;
  (before > after ? ghosts.before : ghosts.after) = static_cast<std::size_t>(count);
  return ghosts;
}

TCells GhostLine(long long number) {
  TCells cells{std::to_string(number), "0", "0", "0", kGhostMark};
  // The line is padded to 5 + 12 + 31 = 48 cells, long enough to pass for measured data, so a
  // reader must test the mark before the row length.
  cells.resize(5 + 12 + 31, "0");
  return cells;
}

int PatchNumber(long long number, const char* what) {
  // Tested in 64 bits before narrowing, because the differences and sums that callers pass can
  // leave the 32-bit range.
  if (number < -2147483647LL || number > 2147483647LL)
    throw EGeneralError(fmt::format("Patch number {} in {} is out of range", number, what));
  return static_cast<int>(number);
}

}  // namespace

TMeasurementRaw TMeasurement::ReceiveBareFromITX(std::string_view source, const std::string& side,
                                                 const TInstrument& instrument, int number,
                                                 bool /*usePatchDataFromFile*/) {
  TItxScan scan = ReadItxScan(source);
  const bool reversed = instrument.AreKeysReversed(side);
  const TGhosts ghosts = GhostCount(scan, instrument);
  const std::size_t ghostCount = ghosts.before + ghosts.after;
  // Ghosts must go in before the reversal below, and they continue the device's numbering. With
  // rows 1 to 3 and two ghosts, they become 4 and 5 at the end when the keys are reversed,
  // otherwise -1 and 0 at the front.
  if (ghostCount > 0) {
    const long long reference = reversed ? scan.lastNumber : scan.firstNumber;
    if (reversed) {
      for (std::size_t i = 1; i <= ghostCount; ++i) scan.lines.push_back(GhostLine(reference + (long long)i));
    } else {
      std::vector<TCells> front;
      for (std::size_t i = ghostCount; i >= 1; --i) front.push_back(GhostLine(reference - (long long)i));
      scan.lines.insert(scan.lines.begin(), front.begin(), front.end());
    }
  }
  std::reverse(scan.lines.begin(), scan.lines.end());

  const TInstrumentConditions conditions = rawscan::ConditionsOf(instrument);
  TMeasurementRaw m = rawscan::NewRawRecord(number, side, instrument);
  m.Patches.reserve(scan.lines.size());
  // Patches are renumbered from the row that is first after the reversal: rows 3, 2, 1, 0, -1
  // become patches 1, 2, 3, 4, 5. Ghosts thus get ordinary numbers.
  const long long first = scan.lines.empty() ? 0 : IntCell(scan.lines.front(), 0);
  for (const TCells& cells : scan.lines) {
    TPatchFromInstrument patch;
    patch.Number = PatchNumber(first + 1 - IntCell(cells, 0), kItxWhat);
    patch.Position = Cell(cells, 1);
    if (cells.size() > 4 && colourtext::Trim(cells[4]) == kGhostMark) {
      patch.ExceptionMessage = kGhostMessage;
    } else if (cells.size() > 16 && cells.size() > scan.reflectanceStart) {
      for (std::size_t i = scan.reflectanceStart; i < cells.size(); ++i) patch.Remission.push_back(Cell(cells, i) / 100);
      patch.CMYK = {Cell(cells, 13), Cell(cells, 14), Cell(cells, 15), Cell(cells, 16)};
      // The order matters: LAB is derived from LCH, XYZ from the remission filled above, and RGB
      // from XYZ. A density-only instrument skips these colour values.
      if (!instrument.density_only) {
        patch.LCH = {Cell(cells, 10), Cell(cells, 11), Cell(cells, 12)};
        patch.LAB = TColors::LChToLAB(patch.LCH);
        patch.XYZ = TColors::SpectrumToXYZ(patch.Remission, conditions);
        patch.RGB = TColors::XYZToRGB(patch.XYZ);
      }
      patch.IsValid = true;
    }
    // A line too short for its values stays an invalid patch without data.
    m.Patches.push_back(CompleteRawPatch(patch, instrument));
  }
  rawscan::CheckFinite(m, kItxWhat);
  return m;
}

TMeasurementRaw TMeasurement::ReceiveBareFromITX2(std::string_view rawCMYK, std::string_view rawRemission,
                                                  std::string_view rawLAB, std::string_view rawCSV,
                                                  const std::string& side, const TInstrument& instrument,
                                                  int number) {
  auto table = [](std::string_view text) {
    rawscan::CheckFileSize(text.size(), kItx2What);
    std::vector<TCells> rows;
    // A CR CR LF line end counts once; Lines drops every CR before a LF.
    for (const std::string_view line : Lines(text)) {
      rows.push_back(Cells(line, '\t'));
      rawscan::CheckPatchCount(rows.size(), kItx2What);
    }
    return rows;
  };
  const std::vector<TCells> densities = table(rawCMYK), remissions = table(rawRemission), labs = table(rawLAB);
  // The tables describe the same patches line by line.
  if (remissions.size() != densities.size() || labs.size() != densities.size())
    throw EGeneralError(fmt::format("ITX2 tables differ in length ({} density, {} reflectance, {} CIELAB lines)",
                                    densities.size(), remissions.size(), labs.size()));

  TMeasurementRaw m = rawscan::NewRawRecord(number, side, instrument);
  const std::size_t count = densities.size();
  std::vector<TPatchRaw> measured;
  measured.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Place i keeps the number of row i but takes its values from the opposite row. With rows
    // numbered 1 to 3, the first patch has number 1 and the values of row 3.
    const std::size_t mirrored = count - i - 1;
    TPatchFromInstrument patch;
    patch.Number = IntCell(densities[i], 0);
    const TCells& density = densities[mirrored];
    // The row needs its number and at least three densities; a missing fourth reads as 0. A
    // shorter row leaves the patch with its number but no values.
    if (density.size() > 3) {
      patch.CMYK = {Cell(density, 1), Cell(density, 2), Cell(density, 3), Cell(density, 4)};
      const TCells& remission = remissions[mirrored];
      for (std::size_t c = 1; c < remission.size(); ++c) patch.Remission.push_back(Cell(remission, c));
      const TCells& lab = labs[mirrored];
      patch.LAB = {Cell(lab, 1), Cell(lab, 2), Cell(lab, 3)};
      patch.IsValid = true;
    }
    measured.push_back(CompleteRawPatch(patch, instrument));
  }

  TGhosts ghosts;
  int firstNumber = 0, lastNumber = 0;
  if (instrument.add_missing_patches) {
    const TItxScan scan = ReadItxScan(rawCSV);
    TItxScan sized = scan;
    // GhostCount derives the free room from the number of lines, and the tables may hold more rows
    // than the scan. With 100 scan lines and 120 rows, the copy grows to 120 lines, so the room is
    // kMaxScanPatches - 120.
    sized.lines.resize(std::max(scan.lines.size(), count));
    ghosts = GhostCount(sized, instrument);
    firstNumber = scan.firstNumber;
    lastNumber = scan.lastNumber;
  }
  auto ghost = [](long long number) {
    TPatchRaw patch;
    patch.Number = PatchNumber(number, kItx2What);
    patch.IsValid = false;
    patch.ExceptionMessage = kGhostMessage;
    return patch;
  };
  m.Patches.reserve(ghosts.before + count + ghosts.after);
  // With first number 1 and two ghosts before, their numbers are -1 and 0. Ghosts after the
  // measured patches count on from the last number. Measured patches keep their own numbers here.
  for (std::size_t i = 0; i < ghosts.before; ++i)
    m.Patches.push_back(ghost(static_cast<long long>(firstNumber) - (long long)ghosts.before + (long long)i));
  for (TPatchRaw& patch : measured) m.Patches.push_back(std::move(patch));
  for (std::size_t i = 1; i <= ghosts.after; ++i) m.Patches.push_back(ghost(static_cast<long long>(lastNumber) + (long long)i));
  rawscan::CheckFinite(m, kItx2What);
  return m;
}

}  // namespace vel
