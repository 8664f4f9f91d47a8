// The SVF measurement reader: one SVF sheet-information text into a
// processed measurement.
#include <array>
#include <cstdint>
#include <cmath>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include <fmt/format.h>

#include "colour/AverageCalculator.h"
#include "colour/Colors.h"
#include "colour/Measurement.h"
#include "colour/MeasurementSteps.h"
#include "colour/SvfLines.h"
#include "colour/TextItems.h"
#include "common/App.h"
#include "common/FastNumber.h"
#include "common/Rounding.h"
#include "documents/DocText.h"

namespace vel {

namespace {

// Cells of a patch row.
constexpr std::size_t kPatchNumber = 0, kKey = 1, kDistance = 2, kType = 3, kUnit = 4, kDud = 5, kChannel = 6,
                      kDensityV = 25, kDensityC = 26, kDensityM = 27, kDensityY = 28, kL = 29, kA = 30, kB = 31,
                      kChroma = 32, kHue = 33, kFirstReflectance = 34, kReflectances = 31;
// The last reflectance sits in cell 64, so a row needs 65 cells. The reader indexes cells by these
// constants without bounds checks and relies on having turned away shorter rows first.
constexpr std::size_t kPatchRowCells = kFirstReflectance + kReflectances;  // 65
// A patch row begins with its number; a shorter line that begins with a
// number and has more cells than the column groups is a cut-off patch row.
constexpr std::size_t kShortestCutRow = 8;

// The value of one to nine plain digits, the form of patch numbers and keys;
// nothing for any other text.
std::optional<int> PlainDigits(std::string_view text) {
  // Nine digits give at most 999999999, which fits a 32-bit int, so the sum below cannot overflow.
  // Longer digit strings go to the general parser in WholeNumber.
  if (text.empty() || text.size() > 9) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    // A character below '0' wraps round to a huge unsigned number, so one comparison rejects both
    // sides of the digit range.
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit > 9) return std::nullopt;
    value = value * 10 + static_cast<int>(digit);
  }
  return value;
}

// Plain digits take the short way. Other text is trimmed and given to the document parser, and the
// caller decides what an unreadable number means.
std::optional<int> WholeNumber(std::string_view text) {
  if (const auto plain = PlainDigits(text)) return plain;
  int value = 0;
  if (!doctext::ParseInt(doctext::Trim(text), value)) return std::nullopt;
  return value;
}

// For values the measurement cannot do without: unreadable text ends the read with an error that
// names the field and quotes the text.
int RequireInteger(std::string_view text, std::string_view what) {
  if (auto value = WholeNumber(text)) return *value;
  throw EConvertError(fmt::format("SVF {}: \"{}\" is not a valid integer value", what, text));
}

// The number of LF-ended lines plus one; memchr finds the line ends much
// faster than a byte-wise count.
std::size_t LineCount(std::string_view text) {
  // Counting from one includes a last line without a line end. The result only sizes a
  // reservation, so one too many costs a single unused slot.
  std::size_t count = 1;
  if (text.empty()) return count;
  for (const char *p = text.data(), *end = p + text.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) != nullptr; ++p)
    ++count;
  return count;
}

// Plain decimals are read at once; anything else (a comma, "--") goes
// through the tolerant reader: 0 when unreadable.
double Cell(const std::vector<std::string_view>& cells, std::size_t index) {
  // Left unset on purpose: it is returned only after ReadPlainDecimal has succeeded.
  double value;
  if (ReadPlainDecimal(cells[index], value)) return value;
  return colourtext::ToNumber(cells[index]);
}

// "Ill_Obs:" value such as "D65/10".
std::string IlluminantOf(std::string_view value) {
  // D50 stands unless a listed name is followed directly by a slash: "D65/10" gives D65, while
  // "D65" alone stays D50.
  std::string illuminant = "D50";
  for (const char* name : {"D55", "D65", "D75", "F2", "F7", "F11"}) {
    if (value.find(std::string(name) + "/") != std::string_view::npos) illuminant = name;
  }
  return illuminant;
}

// One "InkNames:" item such as "cyan(1.2)": unit number text and ink name.
std::optional<std::pair<std::string, std::string>> InkItem(std::string_view cell, const std::string& side) {
  const std::string_view item = doctext::Trim(cell);
  const std::size_t dot = item.rfind('.');
  // A dot in last place would make the length below wrap under zero, so it is refused here. In
  // "cyan(1.2)" the dot is at 6 of 9 characters, which leaves 9 - 6 - 2 = 1 character, the unit
  // "2".
  if (item.size() < 2 || dot == std::string_view::npos || dot + 2 > item.size()) return std::nullopt;
  const std::string_view unit = item.substr(dot + 1, item.size() - dot - 2);
  if (unit.empty()) return std::nullopt;
  const std::size_t marker = item.rfind(side == "Back" ? "(2." : "(1.");
  const std::string_view name = marker != std::string_view::npos ? item.substr(0, marker)
                                                                   : item.substr(0, item.size() - 2);
  // The unit stays text because patch rows look it up by the text of their unit cell.
  return std::make_pair(std::string(unit), std::string(doctext::Trim(name)));
}

}  // namespace

// One callback takes header lines and patch rows as they come, so a row sees only the ink names
// and side read before it. Whatever needs the whole sheet follows the loop: Finish first, then the
// midtone spread from the tone values it sets, then the check for finite numbers.
TMeasurementProcessed TMeasurement::ReceiveProcessedFromSVF(std::string_view source, const TPressDoc& pressDoc,
                                                            const TJson& it, const TTargetsetDoc& targetset,
                                                            const TAutoMatchDoc& autoMatchDoc, const TJson& aliases) {
  // Tested before anything is parsed or reserved, so an oversized file costs no work.
  if (source.size() > kMaxScanFileSize)
    throw EConvertError(fmt::format("SVF file too large ({} bytes, at most {})", source.size(), kMaxScanFileSize));
  TMeasurementProcessed m;
  TMeasurementSteps steps(pressDoc, it, targetset.delta_e_formula, targetset.tvi_formula, autoMatchDoc, aliases);
  TJson inkNames = TJson::object();  // unit number -> ink name
  std::optional<std::string> scanDate, scanTime;
  TAverageCalculator at50, at40;
  // One patch per line at most.
  m.Patches.reserve(std::min(LineCount(source), kMaxScanPatches));

  svf::ForEachLine(source, [&](const std::vector<std::string_view>& cells) {
    const std::string_view first = cells[0];
    if (cells.size() >= 2) {
      const std::string_view value = cells[1];
      if (first == "SheetNumber:") {
        m.Number = RequireInteger(value, "SheetNumber");
        m._id = "measurement_" + std::to_string(m.Number);
        return;
      }
      if (first == "ScanDate:") {
        // Date and time arrive on separate lines, so both are kept and joined after the loop,
        // whichever comes first.
        scanDate = std::string(doctext::Trim(value));
        return;
      }
      if (first == "ScanTime:") {
        scanTime = std::string(doctext::Trim(value));
        return;
      }
      if (first == "ColorbarPos:") {
        m.Side = value.find("Back") != std::string_view::npos ? "Back" : "Front";
        return;
      }
      if (first == "Ill_Obs:") {
        m.Observer = value.find("/10") != std::string_view::npos ? "O10" : "O2";
        m.Illuminant = IlluminantOf(value);
        return;
      }
      if (first == "Polarization:") {
        // Only the exact text "NO" means no filter; every other value counts as polarized.
        m.ColorimetricPolarizationFilter = value != "NO";
        return;
      }
      if (first == "DenStatus:") {
        m.DensityFilter = value == "Status T" ? "ISO_T" : "ISO_E";
        return;
      }
      if (first == "NumberKeys:") {
        m.PressKeys = RequireInteger(value, "NumberKeys");
        if (m.PressKeys < 0) throw EConvertError(fmt::format("SVF NumberKeys: {} is no number of keys", m.PressKeys));
        return;
      }
      if (first == "InkNames:") {
        for (std::size_t i = 1; i < cells.size(); ++i) {
          // InkItem looks for the marker of the side known at this moment, so a ColorbarPos line
          // affects the names only if it comes earlier. A repeated unit number takes the later
          // name.
          if (auto item = InkItem(cells[i], m.Side)) inkNames[item->first] = steps.ResolveInkAlias(item->second);
        }
        return;
      }
    }
    // A line of 40 cells that begins with 12 is a cut-off row and ends the read; one of 5 cells,
    // or one that begins with other text, is passed over.
    if (cells.size() < kPatchRowCells) {
      if (cells.size() >= kShortestCutRow && WholeNumber(first))
        throw EConvertError(fmt::format("SVF patch row {} is incomplete ({} of {} cells)", first, cells.size(),
                                        kPatchRowCells));
      return;
    }
    // The column heading can be as wide as a patch row, so only its first cell tells it apart.
    if (first == "Patch#") return;
    // Tested before the patch is added: 10000 patches are accepted and the next row ends the read.
    if (m.Patches.size() >= kMaxScanPatches)
      throw EConvertError(fmt::format("SVF file has too many patches (more than {})", kMaxScanPatches));

    TPatchProcessed& patch = m.Patches.emplace_back();
    patch.IsValid = cells[kDud] == "FALSE";
    // The patch is already in the list, so an unreadable number falls back to its 1-based place:
    // the first row gets 1.
    patch.Number = WholeNumber(first).value_or(static_cast<int>(m.Patches.size()));
    patch.Key = RequireInteger(cells[kKey], "Key");
    patch.Position = Cell(cells, kDistance);
    patch.Remission.resize(kReflectances);
    // The cells hold percentages and the spectrum holds fractions: 45.2 becomes 0.452.
    for (std::size_t i = 0; i < kReflectances; ++i) patch.Remission[i] = Cell(cells, kFirstReflectance + i) / 100;
    // The row lists V ahead of the three colours, but it goes last here, so the cells are not
    // taken in file order.
    patch.CMYK = TCMYK{Cell(cells, kDensityC), Cell(cells, kDensityM), Cell(cells, kDensityY), Cell(cells, kDensityV)};
    patch.LAB = TLAB{Cell(cells, kL), Cell(cells, kA), Cell(cells, kB)};
    patch.LCH = TLCH{Cell(cells, kL), Cell(cells, kChroma), Cell(cells, kHue)};
    patch.XYZ = TColors::LABToXYZ(patch.LAB);
    patch.DominantDensity = TColors::DominantDensity(patch.CMYK);
    const std::string unit(cells[kUnit]);
    // The ink name must be set before the patch type, because MapSVFPatchType uses it to tell a
    // solid from a spot. A unit text without an entry leaves the name unset.
    if (auto ink = inkNames.find(unit); ink != inkNames.end()) patch.InkName = ink->get<std::string>();
    const std::string_view typeCell = cells[kType];
    patch.PatchType = TColors::MapSVFPatchType(typeCell, patch.InkName);

    // This is a reference, so the overprint branch changes type as well when it rewrites
    // PatchType. That works because the branch has been chosen by then.
    const std::string& type = patch.PatchType;
    if (type == "Solid" || type == "Spot") {
      if (type == "Spot") patch.SpectralDensity = TColors::SpectralDensityFromChannel(patch.CMYK, cells[kChannel]);
      steps.ProcessSolid(patch, m.Side);
    } else if (type == "TVI") {
      std::string position(typeCell);
      // With "Tint" cut out, "Tint50" and "50Tint" both leave 50; a rest that is no number gives
      // position 0.
      if (const auto at = position.find("Tint"); at != std::string::npos) position.erase(at, 4);
      patch.TVIPosition = WholeNumber(position).value_or(0);
      steps.ProcessTVI(patch, m.Side);
    } else if (type == "Overprint") {
      // For units of cyan and magenta the name is "cm": InkName keeps it as it is and PatchType
      // becomes "CM", the form the score sheet knows.
      const std::string name = TColors::MapSVFOverprint(unit, inkNames);
      patch.PatchType = name;
      for (char& c : patch.PatchType) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      patch.InkName = name;
      steps.ProcessOverprint(patch);
    } else if (type == "Gray") {
      patch.GrayCode = std::to_string(TColors::MapSVFGrayCode(typeCell));
      steps.ProcessGray(patch);
    } else if (type == "Paper") {
      // ProcessPaper expects the density to be in place, so it is set first.
      patch.Density = TColors::SpectralDensityFromChannel(patch.CMYK, cells[kChannel]);
      steps.ProcessPaper(patch);
    }
  });

  // Zero and negative numbers read as integers, so they are turned away here.
  if (m.Number < 1) throw EConvertError("SVF file has no sheet number of 1 or more");
  // A file cut off before its patch table is no measurement of the sheet.
  if (m.Patches.empty()) throw EConvertError("SVF file has no patches");
  // A date alone sets no timestamp; it takes a ScanTime line.
  if (scanTime) m.Timestamp = svf::ScanTimestamp(scanDate.value_or(""), *scanTime);
  m.InstrumentName = "SVF";
  steps.Finish(m);

  for (const TPatchProcessed& patch : m.Patches) {
    if (patch.PatchType != "TVI") continue;
    // The letter case is ignored for the choice of ink, but the values are gathered under the name
    // as written. Black and spot inks stay out of the spread.
    const std::string ink = doctext::Lower(patch.InkName);
    if (ink != "cyan" && ink != "magenta" && ink != "yellow") continue;
    if (patch.TVIPosition == 50) at50.AddValue(patch.InkName, patch.TVICalculatedValue);
    if (patch.TVIPosition == 40) at40.AddValue(patch.InkName, patch.TVICalculatedValue);
  }
  // The 40 patches count only when there is no value at 50; the two are not mixed. A maximum of
  // 17.3 and a minimum of 14.1 give a spread of 3.2. With neither position the spread is left
  // alone.
  const TAverageCalculator* spread = at50.HasValues() ? &at50 : at40.HasValues() ? &at40 : nullptr;
  if (spread) m.MidtoneSpread = RoundHalfEven(spread->CalculateMaxAll() - spread->CalculateMinAll(), 2);
  // Runs last so that it also sees the values derived in Finish. Patch 0 stands for the sheet's
  // own values and gets its own message.
  if (const auto bad = TMeasurementSteps::FindNonFinite(m)) {
    if (bad->patch == 0) throw EConvertError(fmt::format("SVF sheet value {} is not a finite number", bad->value));
    throw EConvertError(fmt::format("SVF patch {}: {} is not a finite number (a measured value is out of range)",
                                    bad->patch, bad->value));
  }
  return m;
}

}  // namespace vel
