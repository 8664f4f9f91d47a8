// Target set from a CGATS measurement table: a line state machine over the
// tab-separated rows; each data row is classified by its CMYK cells.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "colour/Colors.h"
#include "colour/TargetsetDoc.h"
#include "colour/TargetsetImport.h"
#include "common/Rounding.h"
#include "common/Str.h"

namespace vel {

namespace {

using namespace targetsetimport;

// The values index both kColumnNames and columns_, so the order here and in the name list must
// stay the same; colCount is the size of both.
enum TColumn { colC, colM, colY, colK, colL, colA, colB, colNm400, colNm700, colCount };
constexpr std::array<std::string_view, colCount> kColumnNames = {"CMYK_C", "CMYK_M", "CMYK_Y", "CMYK_K", "LAB_L",
                                                                "LAB_A",  "LAB_B",  "NM_400", "NM_700"};
constexpr int kSpectrumValues = 31;  // 400..700 nm in 10 nm steps
constexpr int kGreys = 5;

// The lines of the text; CR LF, LF and CR all end a line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    // Empty lines are kept so that an index plus one is the true line number. A line ending at the
    // very end of the text adds no further line.
    lines.push_back(text.substr(start, end - start));
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

// Every separator splits, so neighbouring tabs give empty cells.
std::vector<std::string_view> SplitAt(std::string_view line, char separator) {
  // The result holds at least one item, even for an empty line, which is why Line may take the
  // front item unchecked.
  std::vector<std::string_view> items;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = line.find(separator, start);
    items.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return items;
}

// Column names separated by blanks; runs of blanks separate once, so the
// positions match the data rows' cells.
std::vector<std::string_view> SplitAtBlanks(std::string_view line) {
  std::vector<std::string_view> items;
  for (std::string_view item : SplitAt(line, ' ')) {
    if (!item.empty()) items.push_back(item);
  }
  return items;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// Reads one CGATS text. Run passes each line to Line, which follows the format and data sections
// through format_ and data_; Row decides which ink a data row belongs to, Store writes that ink
// into doc_, and Finish completes the set. The state is not reset, so an object serves for one
// text only.
class TCgatsImport {
 public:
  TCgatsImport(TTargetsetDoc doc, std::array<const TJson*, kGreys> greyPoints, const TToneCurves& curves,
               const std::string& grayStandard)
      : doc_(std::move(doc)), greyPoints_(greyPoints), curves_(curves), grayStandard_(grayStandard) {}

  TTargetsetDoc Run(std::string_view text) {
    const std::vector<std::string_view> lines = SplitLines(text);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      // Skipped lines still count in the line number. An empty line after BEGIN_DATA_FORMAT is
      // passed over too, and the next line with text gives the column names.
      if (lines[i].empty()) continue;
      try {
        Line(lines[i]);
      } catch (const std::exception& e) {
        throw EGeneralError(fmt::format("Error parsing line {}: {}", i + 1, e.what()));
      }
    }
    try {
      CheckComplete();
    } catch (const std::exception& e) {
      throw EGeneralError(fmt::format("Error parsing line {}: {}", std::max<std::size_t>(lines.size(), 1), e.what()));
    }
    return Finish();
  }

 private:
  void Line(std::string_view line) {
    std::vector<std::string_view> items = SplitAt(line, '\t');
    const std::string_view first = items.front();
    // The name has to be known before the data rows, because Store copies the id of the set into
    // every ink as it is stored.
    if (first == "FILE_DESCRIPTOR") Descriptor(items);
    // Cleared before the branches below, so that the END_DATA line itself is not read as a row.
    if (first == "END_DATA") data_ = false;
    if (format_) {
      // Without a tab the whole line is one item, and the names are then taken as separated by
      // blanks.
      if (items.size() == 1) items = SplitAtBlanks(line);
      for (int c = 0; c < colCount; ++c) {
        const auto found = std::find(items.begin(), items.end(), kColumnNames[c]);
        // Every column is set anew, so a later format section leaves no position of an earlier one
        // behind.
        columns_[c] = found == items.end() ? std::nullopt
                                            : std::optional<std::size_t>(static_cast<std::size_t>(found - items.begin()));
      }
      // The format is a single line. END_DATA_FORMAT, which comes next, then meets neither branch
      // and is ignored.
      format_ = false;
    } else if (data_) {
      Row(items);
    }
    // Both flags are set after the branches, so a BEGIN line is not taken for column names or a
    // row; they apply from the next line on. The whole first cell is compared, so
    // BEGIN_DATA_FORMAT does not count as BEGIN_DATA.
    if (first == "BEGIN_DATA_FORMAT") format_ = true;
    if (first == "BEGIN_DATA") {
      data_ = true;
      sawData_ = true;
    }
  }

  void Descriptor(const std::vector<std::string_view>& items) {
    if (items.size() < 2) throw EGeneralError("FILE_DESCRIPTOR has no value");
    // Trimmed twice, outside and inside the quotes: a cell holding " My Set " in quotes gives My
    // Set.
    std::string name(Trim(items[1]));
    std::erase(name, '"');
    name = std::string(Trim(name));
    // Checked before it is assigned, as the name also becomes the document id and the front part
    // of every ink id.
    CheckDocumentId(name);
    doc_.name = name;
    doc_._id = name;
  }

  // A truncated file or one without a data table is no CGATS table.
  void CheckComplete() const {
    // format_ is still set only when no line with text followed BEGIN_DATA_FORMAT.
    if (format_) throw EGeneralError("The file ends before the data format");
    if (data_) throw EGeneralError("The file ends before END_DATA");
    if (!sawData_) throw EGeneralError("No BEGIN_DATA table found");
  }

  // The column must have been found in the format, as its position is read unchecked; Row makes
  // sure of that for CMYK and LAB. A row too short to reach the column throws.
  std::string_view Cell(const std::vector<std::string_view>& items, TColumn column) const {
    const std::size_t index = *columns_[column];
    if (index >= items.size()) {
      throw EGeneralError(fmt::format("The row has {} values; {} is missing", items.size(), kColumnNames[column]));
    }
    return items[index];
  }

  double Number(const std::vector<std::string_view>& items, TColumn column) const {
    const std::string_view cell = Cell(items, column);
    return ReadNumber(cell, fmt::format("{} value \"{}\"", kColumnNames[column], cell), false);
  }

  void Row(const std::vector<std::string_view>& items) {
    // Tested per row, so a format without these columns fails only once a data row arrives, and
    // the message carries the line of that row.
    if (!columns_[colC] || !columns_[colM] || !columns_[colY] || !columns_[colK]) {
      throw EGeneralError("CMYK columns are required but not found");
    }
    if (!columns_[colL] || !columns_[colA] || !columns_[colB]) {
      throw EGeneralError("LAB columns are required but not found");
    }
    const std::string_view c = Cell(items, colC), m = Cell(items, colM), y = Cell(items, colY),
                           k = Cell(items, colK);
    // Read before the row is classified, so a bad LAB value stops the import even in a row that
    // would have been ignored.
    const TLAB measured{Number(items, colL), Number(items, colA), Number(items, colB)};

    // The cells are compared as text, not as numbers: "100" matches, "100.0" does not.
    auto is = [&](std::string_view cc, std::string_view mm, std::string_view yy, std::string_view kk) {
      return c == cc && m == mm && y == yy && k == kk;
    };
    // Later tests overwrite earlier ones. A grey defined as 100, 0, 0 takes the cyan row, and of
    // two greys with equal points the higher number wins.
    std::string id;
    if (is("0", "0", "0", "0")) id = "paper";
    if (is("100", "0", "0", "0")) id = "cyan";
    if (is("0", "100", "0", "0")) id = "magenta";
    if (is("0", "0", "100", "0")) id = "yellow";
    if (is("0", "0", "0", "100")) id = "black";
    constexpr std::string_view kBlackTints[] = {"25", "50", "75"};
    for (int tone = 0; tone < 3; ++tone) {
      // Kept aside unrounded until Finish puts the three aims into the black ink. If a tint occurs
      // twice, the later row counts.
      if (is("0", "0", "0", kBlackTints[tone])) blackAims_[tone] = measured;
    }
    if (is("100", "100", "0", "0")) id = "cm";
    if (is("0", "100", "100", "0")) id = "my";
    if (is("100", "0", "100", "0")) id = "cy";
    if (is("100", "100", "100", "0")) id = "cmy";
    for (int n = 0; n < kGreys; ++n) {
      if (IsGrey(*greyPoints_[n], c, m, y, k)) id = fmt::format("cmy{}", n + 1);
    }
    if (is("100", "100", "100", "100")) id = "cmyk";

    bool fallback = false;
    if (id.empty()) {
      // A row that is no known colour stands in for the next grey missing so far.
      for (int n = 0; n < kGreys && id.empty(); ++n) {
        const std::string grey = fmt::format("cmy{}", n + 1);
        // With cmy1 already stored, the first unknown row becomes cmy2 and the next one cmy3. When
        // all five greys are filled, further unknown rows are dropped.
        if (fallbackTaken_[n] || doc_.inks.contains(grey)) continue;
        fallbackTaken_[n] = true;
        id = grey;
        fallback = true;
      }
      if (id.empty()) return;
    }
    Store(id, fallback, measured, items);
  }

  // Tells whether the cells are those of one grey patch. Points that are no array, are fewer than
  // three or are not whole percentages match no row, and K must be 0.
  static bool IsGrey(const TJson& points, std::string_view c, std::string_view m, std::string_view y,
                     std::string_view k) {
    if (k != "0" || !points.is_array() || points.size() < 3) return false;
    const std::string pc = PercentText(points[0]), pm = PercentText(points[1]), py = PercentText(points[2]);
    if (pc.empty() || pm.empty() || py.empty()) return false;
    // A grey of 0, 0, 0 would otherwise take the paper row, since greys are tested after paper.
    if (pc == "0" && pm == "0" && py == "0") return false;
    return c == pc && m == pm && y == py;
  }

  void Store(const std::string& id, bool fallback, const TLAB& measured, const std::vector<std::string_view>& items) {
    TInkTargetDoc ink = NewInkTarget(id);
    const TLAB lab = fallback ? TTargetsetDoc::ReturnDefaultLAB(id, grayStandard_)
                              : TLAB{RoundHalfEven(measured.L, 2), RoundHalfEven(measured.a, 2),
                                     RoundHalfEven(measured.b, 2)};
    SetLab(ink, lab);
    // Both ends must be named, but only the position of NM_400 is used: the 31 columns are taken
    // to follow one another in steps of 10 nm.
    if (columns_[colNm400] && columns_[colNm700] && !fallback) {
      const std::size_t first = *columns_[colNm400];
      // With NM_400 at index 10 the spectrum fills cells 10 to 40, so the row needs 41 values.
      if (first + kSpectrumValues > items.size()) {
        throw EGeneralError(fmt::format("The row has {} values; the spectrum from NM_400 needs {}", items.size(),
                                        first + kSpectrumValues));
      }
      TRemission spectrum;
      for (int i = 0; i < kSpectrumValues; ++i) {
        const std::string_view cell = items[first + i];
        spectrum.push_back(ReadNumber(cell, fmt::format("Spectral value \"{}\" at {} nm", cell, 400 + 10 * i), false));
      }
      ink.spectrum.start = 400;
      ink.spectrum.step = 10;
      ink.spectrum.colorimetric = spectrum;
      // The density is worked out from the spectrum, so an ink without one keeps the default
      // density target.
      ink.density.target = TColors::SpectrumToSpectralDensity(spectrum);
      ink.density.target_back = ink.density.target;
    }
    if (IsProcessInk(id)) {
      ink.color_type = "Solid";
      ink.delta_e.tolerance = {5, 6, 6};
    } else if (id == "paper") {
      ink.color_type = "Paper";
      ink.delta_e.tolerance = {10, 11, 11};
    } else if (id == "cm" || id == "my" || id == "cy" || id == "cmy") {
      ink.color_type = "Overprint";
      ink.delta_e.tolerance = {10, 11, 11};
    } else {
      ink.color_type = "Gray";
      ink.delta_e.tolerance = {4, 5, 5};
    }
    ink.density.tolerance = {0.05, 0.1};
    // Has an effect on process inks only; the call returns at once for the rest.
    SetToneValueTargets(ink, curves_);
    SetIdentity(ink, doc_._id);
    doc_.inks[id] = ToJson(ink);
  }

  TTargetsetDoc Finish() {
    TTargetsetDoc doc = TTargetsetDoc::CalculateNDPC(doc_);
    // Tested first because indexing a missing key would add an empty black ink, which would then
    // no longer be listed as missing below.
    if (doc.inks.contains("black") && doc.inks["black"].is_object()) {
      // In the order 25, 50, 75 %; a tint that no row held becomes 0, 0, 0.
      const TG7LAB aims{blackAims_[0].value_or(TLAB{}), blackAims_[1].value_or(TLAB{}),
                        blackAims_[2].value_or(TLAB{})};
      doc.inks["black"]["lab_g7"] = ToJson(aims);
    }
    doc.errors = TJson::array();
    for (const std::string& name : TTargetsetDoc::StandardInkNames()) {
      if (!doc.inks.contains(name)) doc.errors.push_back(name);
    }
    return doc;
  }

  TTargetsetDoc doc_;
  std::array<const TJson*, kGreys> greyPoints_;
  // This and the grey standard are references and the grey points are pointers, so the arguments
  // of the constructor must outlive the object.
  const TToneCurves& curves_;
  const std::string& grayStandard_;
  bool format_ = false;
  bool data_ = false;
  // Stays set after END_DATA, so CheckComplete can tell a finished table from none at all.
  bool sawData_ = false;
  // Cell positions by TColumn, empty for a column the format does not name. They outlast END_DATA,
  // so a second table without its own format uses them again.
  std::array<std::optional<std::size_t>, colCount> columns_{};
  std::array<bool, kGreys> fallbackTaken_{};
  std::array<std::optional<TLAB>, 3> blackAims_{};  // 25, 50 and 75 % black: HC, HR, SC
};

}  // namespace

TTargetsetDoc TTargetsetDoc::ImportFromCGATS(const std::string& rawFile, const TJson& cmy1Points,
                                             const TJson& cmy2Points, const TJson& cmy3Points,
                                             const TJson& cmy4Points, const TJson& cmy5Points, const TJson& tvi,
                                             const std::string& tviK, const std::string& tviC,
                                             const std::string& tviM, const std::string& tviY,
                                             const std::string& grayStandard) {
  // A named variable, because the importer keeps a reference to it until Run has returned.
  const TToneCurves curves{tvi, tviK, tviC, tviM, tviY};
  TCgatsImport import(CommonStart(cmy1Points, cmy2Points, cmy3Points, cmy4Points, cmy5Points, grayStandard),
                      {&cmy1Points, &cmy2Points, &cmy3Points, &cmy4Points, &cmy5Points}, curves, grayStandard);
  return import.Run(rawFile);
}

}  // namespace vel
