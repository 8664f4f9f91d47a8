/*
 * Builds a JMF message from a parsed sheet by filling the template and writing one
 * DensityMeasuringField for each accepted patch row. ConvertSheetTextToJmf parses the text, calls
 * BuildJmfBody and refuses output that is too large. BuildJmfBody sets the header values, fills
 * the template up to the place of the fields, lets FieldWriter append them and then fills the
 * rest. The order matters because FieldWriter also changes its inputs: it stores target densities
 * in the sheet's inks and may mark the channel as derived, and the print conditions are made from
 * those densities afterwards.
 */
#include "convert/SheetToJmf.h"

#include <algorithm>

#include "convert/PatchSeparation.h"
#include "convert/Templates.h"
#include "convert/Text.h"
#include "convert/TextBuilder.h"

namespace vel::qdc {

namespace {

// Index -1 stands for a column the sheet lacks; it and an index past the row's end both give an
// empty cell, so callers need no check of their own.
std::string_view Cell(const PatchRow& row, int index) {
  return index >= 0 && static_cast<std::size_t>(index) < row.size() ? row[index] : std::string_view();
}

// "DARK+BLUE" becomes "Dark-blue". The colour pool, the separation list, the fields and the print
// conditions all pass ink names through here, which keeps them equal across the message.
std::string CleanName(std::string_view name) { return ChangeCase(SanitizeName(name), CaseMode::Capitalised); }

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  AppendXmlEscaped(out, value);
  out += '"';
}

// Writes ' name="' for the value that follows.
void StartAttribute(TextBuilder& out, std::string_view name) {
  // The 3 covers the blank, the equals sign and the opening quote. Room and Commit must be given
  // the same length as the characters written between them.
  char* p = out.Room(name.size() + 3);
  *p++ = ' ';
  for (char c : name) *p++ = c;
  *p++ = '=';
  *p = '"';
  out.Commit(name.size() + 3);
}

void AppendAttribute(TextBuilder& out, std::string_view name, std::string_view value) {
  StartAttribute(out, name);
  // The escaped pieces go straight to the output, without a temporary string for each value.
  ForEachXmlEscapedPiece(value, [&out](std::string_view piece) { out.Append(piece); });
  out.Append('"');
}

// An attribute whose value is the cells joined by blanks (an empty value
// without the cells' group).
void AppendCellsAttribute(TextBuilder& out, std::string_view name, bool hasGroup, const PatchRow& row,
                          std::initializer_list<int> indexes, bool missingAsZero) {
  StartAttribute(out, name);
  if (hasGroup) {
    bool first = true;
    for (int index : indexes) {
      // The separator depends on the position and not on the cell, so an empty cell still keeps
      // its place between the blanks.
      if (!first) out.Append(' ');
      first = false;
      std::string_view cell = Cell(row, index);
      if (missingAsZero && cell == "--") cell = "0";
      ForEachXmlEscapedPiece(cell, [&out](std::string_view piece) { out.Append(piece); });
    }
  }
  out.Append('"');
}

// The printing unit of the first solid row measured in that channel.
std::string ProcessInkUnit(const SheetRecord& sheet, const ColumnIndexes& columns, std::string_view letter) {
  for (const PatchRow& row : sheet.rows) {
    // Without a Channel column the letter never matches and the result is empty, so the process
    // units stay unknown for such sheets.
    std::string_view channel = columns.channel >= 0 ? Cell(row, columns.channel) : std::string_view();
    if (ReadInt(Cell(row, columns.patch)) > 0 && EqualsNoCase(Cell(row, columns.type), "SOLID") &&
        EqualsNoCase(channel, letter))
      return std::string(Cell(row, columns.printingUnit));
  }
  return {};
}

// Writes the fields row by row and gathers what the print conditions need. The process ink units
// are looked up once, before the first row. DensityConflict is final only when all rows have been
// written.
class FieldWriter {
 public:
  FieldWriter(SheetRecord& sheet, ColumnIndexes& columns, bool keepDuds)
      : sheet_(sheet), columns_(columns), keepDuds_(keepDuds) {
    magentaUnit_ = ProcessInkUnit(sheet, columns, "M");
    cyanUnit_ = ProcessInkUnit(sheet, columns, "C");
    yellowUnit_ = ProcessInkUnit(sheet, columns, "Y");
  }

  void Write(const PatchRow& row, TextBuilder& out);
  bool DensityConflict() const { return conflict_; }

 private:
  SheetRecord& sheet_;
  ColumnIndexes& columns_;
  const bool keepDuds_;
  std::string magentaUnit_, cyanUnit_, yellowUnit_;
  bool conflict_ = false;
  // Working texts of one field, kept from row to row for their storage.
  std::string screen_;
  // Holds views into the current row's unit cell, so its content is of use only within one call of
  // Write.
  std::vector<std::string_view> units_;
};

// Rows without a channel, without a positive patch number, marked as duds or with an overprint
// that does not name two units leave without output. These exits come before the first Append, so
// no partial field is left behind.
void FieldWriter::Write(const PatchRow& row, TextBuilder& out) {
  const auto& slot = columns_.slot;
  const bool hasChannelColumn = columns_.channel >= 0;
  std::string_view channel = hasChannelColumn ? Cell(row, columns_.channel) : std::string_view("--");
  std::string_view derived = channel;
  // Later tests override earlier ones: with densities in several columns V wins over Y, Y over M
  // and M over C. If only the C cell differs from "--", the channel is C.
  if (channel == "--") {
    const auto& measured = slot[kMeasDensity];
    if (Cell(row, measured[kC]) != "--") derived = "C";
    if (Cell(row, measured[kM]) != "--") derived = "M";
    if (Cell(row, measured[kY]) != "--") derived = "Y";
    if (Cell(row, measured[kV]) != "--") derived = "V";
    // Done before the row can be skipped, and the mark is negative too, so hasChannelColumn stays
    // false for the rows that follow.
    if (!hasChannelColumn) columns_.channel = ColumnIndexes::kDerivedChannel;
  }
  if (derived == "--" || ReadInt(Cell(row, columns_.patch)) < 1) return;

  const std::string_view typeCell = Cell(row, columns_.type);
  // When there is a Dud column, any text other than FALSE makes the row a dud.
  const bool dud = (columns_.dud >= 0 && !EqualsNoCase(Cell(row, columns_.dud), "FALSE")) ||
                   EqualsNoCase(typeCell, "Unused");
  if (dud && !(keepDuds_ && typeCell.find("3overprint") != std::string_view::npos)) return;

  // The searches are case-sensitive and the last match wins. "3overprint" with a small o becomes
  // GB here and does not enter the "Overprint" branch below. A type that matches nothing keeps an
  // empty code and is still written.
  std::string_view code;
  if (typeCell.find("Solid") != std::string_view::npos) code = "SD";
  if (typeCell.find("Gray") != std::string_view::npos) code = "GB";
  if (typeCell.find("Tint") != std::string_view::npos) code = "DP";
  if (typeCell.find("Paper") != std::string_view::npos) code = "CAL";
  if (typeCell.find("3overprint") != std::string_view::npos) code = "GB";
  const std::string_view unitCell = Cell(row, columns_.printingUnit);
  if (typeCell.find("Overprint") != std::string_view::npos) {
    auto& units = units_;
    SplitFields(unitCell, '+', units);
    if (units.size() != 2) return;
    auto either = [&](const std::string& u) { return units[0] == u || units[1] == u; };
    // With cyan on unit 2 and magenta on unit 3, "2+3" gives CM. All three can match only when
    // process inks share a unit, so that case is tested first. A pair that matches none of the
    // cases keeps the code found above.
    const bool c = either(cyanUnit_), m = either(magentaUnit_), y = either(yellowUnit_);
    if (c && m && y)
      code = "CMY";
    else if (m && y)
      code = "MY";
    else if (m && c)
      code = "CM";
    else if (c && y)
      code = "CY";
  }

  std::string_view colour;
  std::string_view targetDensity;
  if (columns_.groupStart[kTargetDensity] >= 0) {
    // The derived letter is used only for sheets without a Channel column. Where the column
    // exists, a "--" cell matches no letter, so colour and target density stay empty.
    const std::string_view targetChannel =
        columns_.channel == ColumnIndexes::kDerivedChannel ? derived : Cell(row, columns_.channel);
    const auto& t = slot[kTargetDensity];
    static constexpr std::pair<std::string_view, std::pair<const char*, int>> kColours[] = {
        {"V", {"Black", kV}}, {"C", {"Cyan", kC}}, {"M", {"Magenta", kM}}, {"Y", {"Yellow", kY}}};
    for (const auto& [letter, colourAndSlot] : kColours) {
      if (targetChannel == letter) {
        colour = colourAndSlot.first;
        targetDensity = Cell(row, t[colourAndSlot.second]);
      }
    }
  }

  std::string_view separation;
  if (code == "SD" || code == "DP") {
    InkEntry* ink = nullptr;
    const int32_t unit = ReadInt(unitCell);
    // The loop does not stop at a match, so the last of several inks on the same unit is used.
    for (InkEntry& e : sheet_.inks)
      if (e.unit == unit) ink = &e;
    if (ink) {
      separation = ink->name;
      if (code == "SD") {
        // Densities are compared as text: 1.45 followed by 1.50 is a conflict, and so is 1.5
        // followed by 1.50. The flag is never cleared, and a single conflict empties the density
        // of every ink in the print conditions.
        if (!ink->targetDensity.empty() && ink->targetDensity != targetDensity) conflict_ = true;
        ink->targetDensity = std::string(targetDensity);
      }
    }
  }

  // AppendPatchSeparation adds to the text, so the last row's content must go first; clear
  // normally keeps the storage for reuse.
  screen_.clear();
  AppendPatchSeparation(screen_, code, typeCell, unitCell, sheet_.inks);
  // Key and Center are taken from the second and third cell of the row, not through the column
  // indexes.
  const int32_t key = ReadInt(Cell(row, 1));

  const auto& d = slot[kMeasDensity];
  const auto& c = slot[kMeasColor];
  const auto& t = slot[kTargetColor];
  out.Append("<DensityMeasuringField");
  AppendAttribute(out, "Patch", Cell(row, columns_.patch));
  AppendAttribute(out, "PatchType", code);
  // The output order is C M Y V although V is the first slot. A row with only a cyan density of
  // 1.20 gives "1.20 0 0 0".
  AppendCellsAttribute(out, "Density", columns_.groupStart[kMeasDensity] >= 0, row, {d[kC], d[kM], d[kY], d[kV]},
                       true);
  AppendCellsAttribute(out, "LAB", columns_.groupStart[kMeasColor] >= 0, row, {c[kL], c[kA], c[kB]}, false);
  AppendAttribute(out, "XYZ", "");
  AppendCellsAttribute(out, "LCh", columns_.groupStart[kMeasColor] >= 0, row, {c[kL], c[kChroma], c[kHue]},
                       false);
  AppendAttribute(out, "RemissionDensitometric", "");
  // The reflectances as fractions; numbers need no escaping.
  StartAttribute(out, "RemissionColorimetric");
  if (columns_.firstSpectral > 0) {
    bool first = true;
    for (int i = columns_.firstSpectral; i <= columns_.lastColumn; ++i) {
      std::string_view cell = Cell(row, i);
      if (cell.empty()) continue;
      if (!first) out.Append(' ');
      first = false;
      char* start = out.Room(kMaxFixedLength);
      // A cell with two plain decimals only has its point moved, which avoids floating point:
      // "45.67" becomes "0.4567". Other forms are parsed, so "45.6" becomes "0.4560". Room asks
      // for the longest possible number and Commit takes the length really written.
      char* end = IsPlainFixed(cell, 2) ? WriteHundredthOfPlainFixed(start, cell)
                                        : WriteFixed(start, ReadDouble(cell) * 0.01, 4);
      out.Commit(static_cast<std::size_t>(end - start));
    }
  }
  out.Append('"');
  AppendAttribute(out, "Separation", CleanName(separation));
  AppendAttribute(out, "Screen", screen_);
  AppendAttribute(out, "Key", std::to_string(key < 0 ? 0 : key));
  AppendAttribute(out, "Center", Cell(row, 2));
  AppendAttribute(out, "TargetDensity", targetDensity);
  AppendAttribute(out, "TargetFilter", code == "GB" ? std::string_view() : colour);
  AppendCellsAttribute(out, "TargetLab", columns_.groupStart[kTargetColor] >= 0, row, {t[kL], t[kA], t[kB]},
                       false);
  out.Append("/>");
}

}  // namespace

std::string BuildJmfBody(SheetRecord& sheet, ColumnIndexes& columns, bool keepDuds) {
  TemplateValues v;
  // Escapes plain values. ColorPool, SeparationSpec and PrintCondition hold markup whose attribute
  // values are escaped already, so they go to v.Set directly; this helper would escape their tags.
  auto set = [&](std::string_view placeholder, std::string_view value) { v.Set(placeholder, XmlEscape(value)); };

  set("JobTime", SanitizeName(sheet.dateTime));
  set("JobName", SanitizeName(sheet.jobName));
  set("FileVersion", ReadInt(sheet.fileVersion) < 2 ? std::string("2") : sheet.fileVersion);

  std::string pool;
  for (std::size_t i = 0; i < sheet.inks.size(); ++i) {
    if (i) pool += "\r\n\t\t\t\t\t";
    pool += "<Color";
    AppendAttribute(pool, "Name", CleanName(sheet.inks[i].name));
    AppendAttribute(pool, "Class", "Parameter");
    pool += "/>";
  }
  v.Set("ColorPool", pool);
  set("SheetName", "");
  set("SheetNumber", sheet.sheetNumber);

  // An empty side, "Front" and "Top" count as front in any letter case; any other text is the
  // back.
  const bool back = !sheet.scanSide.empty() && !EqualsNoCase(sheet.scanSide, "Front") &&
                    !EqualsNoCase(sheet.scanSide, "Top");
  const std::string side = back ? "Back" : "Front";
  set("Side", side);

  std::string spec = "<ColorantControl Side=\"" + side + "\">\r\n\t\t\t\t\t\t\t<ColorantOrder>\r\n";
  for (const InkEntry& ink : sheet.inks) {
    spec += "\r\n\t\t\t\t\t\t\t\t<SeparationSpec";
    AppendAttribute(spec, "Name", CleanName(ink.name));
    spec += "/>";
  }
  spec += "\r\n\t\t\t\t\t\t\t</ColorantOrder>\r\n\t\t\t\t\t\t</ColorantControl>";
  v.Set("SeparationSpec", spec);

  set("ColorbarName", SanitizeName(sheet.colorbarName));
  set("ColorbarPos", sheet.colorbarPosition);
  // "Press A/Paper B" holds two values. Without a slash the whole text is the press name and the
  // paper name is empty.
  const std::size_t slash = sheet.pressName.find('/');
  set("PressName", SanitizeName(sheet.pressName.substr(0, slash)));
  set("PaperName", slash == std::string::npos ? std::string() : SanitizeName(sheet.pressName.substr(slash + 1)));
  // "D50/2" gives the illumination "D50" and the observer "2"; without a slash both get the whole
  // text.
  const std::size_t obsSlash = sheet.illuminationObserver.find('/');
  if (obsSlash == std::string::npos) {
    set("Illumination", sheet.illuminationObserver);
    set("Observer", sheet.illuminationObserver);
  } else {
    set("Illumination", sheet.illuminationObserver.substr(0, obsSlash));
    set("Observer", sheet.illuminationObserver.substr(obsSlash + 1));
  }
  set("MinusPaper", sheet.minusPaper);
  set("Density_Filter", sheet.densityStatus);
  set("Density_Polarization_Filter", EqualsNoCase(sheet.polarization, "YES")  ? "Y"
                                     : EqualsNoCase(sheet.polarization, "NO") ? "N"
                                                                              : "");
  set("Density_White_Reference", EqualsNoCase(sheet.minusPaper, "YES")  ? "relative"
                                 : EqualsNoCase(sheet.minusPaper, "NO") ? "absolute"
                                                                        : "");
  set("NumberKeys", std::to_string(sheet.numberKeys));
  set("KeySize", sheet.keySize);
  set("SheetSize", sheet.sheetSize);
  set("SpectralRange", columns.firstSpectralTitle + "-" + columns.lastSpectralTitle);

  set("Mode", sheet.mode);
  set("InstrumentName", "Intellitrax");

  // The message is written straight into the output: the template up to the
  // place of the fields, the fields, then the rest of the template with the
  // print conditions, which take the inks' target densities from the fields.
  const std::string& jmfTemplate = JmfTemplate();
  // Only a reservation, and the string can grow past it: a row of 40 cells adds 720 characters.
  // The cap keeps a sheet with very many rows from reserving more than the largest permitted
  // output.
  std::size_t estimate = jmfTemplate.size() + 4096;
  for (const PatchRow& row : sheet.rows) estimate += 400 + 8 * row.size();
  std::string out;
  out.reserve(std::min(estimate, kMaxOutputSize));
  // The rest is a view into the static template text, so it stays valid while out grows.
  std::optional<std::string_view> rest = v.FillUntil(jmfTemplate, "DensityMeasuringFields", out);
  const std::size_t fieldsStart = out.size();
  FieldWriter writer(sheet, columns, keepDuds);
  {
    // The builder lives in its own block, so it is gone before out is measured or changed directly
    // again.
    TextBuilder fields(out);
    for (const PatchRow& row : sheet.rows) {
      writer.Write(row, fields);
      if (fields.size() - fieldsStart > kMaxOutputSize) break;  // refused by the caller
    }
  }
  // The rows are written even then, because writing them collects the inks' target densities; only
  // their text is dropped.
  if (!rest) out.resize(fieldsStart);  // a template without a place for fields
  const std::size_t fieldsLength = out.size() - fieldsStart;

  std::string conditions = "<PrintCondition Side=\"" + side + "\">\r\n";
  for (const InkEntry& ink : sheet.inks) {
    conditions += "\r\n\t\t\t\t\t\t\t<PrintCondition";
    AppendAttribute(conditions, "Separation", CleanName(ink.name));
    AppendAttribute(conditions, "Density", writer.DensityConflict() ? std::string() : ink.targetDensity);
    AppendAttribute(conditions, "Alias", ink.name);
    conditions += "/>";
  }
  conditions += "\r\n\t\t\t\t\t\t</PrintCondition>";
  // Can be set only now, after the rows. Its placeholder must therefore stand after the fields in
  // the template, since an earlier one would already have been copied as an unknown name.
  v.Set("PrintCondition", conditions);
  while (rest && out.size() <= kMaxOutputSize) {
    rest = v.FillUntil(*rest, "DensityMeasuringFields", out);
    if (rest) {  // the fields once more
      // The source of the copy lies in out itself, so the storage is enlarged before the pointer
      // to it is taken.
      out.reserve(out.size() + fieldsLength);
      out.append(out.data() + fieldsStart, fieldsLength);
    }
  }
  return out;
}

ConversionOutcome ConvertSheetTextToJmf(std::string_view input, std::string_view option) {
  ConversionOutcome out;
  SheetRecord sheet;
  ColumnIndexes columns;
  if (!ParseSheetText(input, sheet, columns)) {
    out.code = ConversionWarnings;
    out.lastError = "file L<10";
    return out;
  }
  out.output = BuildJmfBody(sheet, columns, EqualsNoCase(option, "1"));
  // BuildJmfBody stops early once it passes the limit, so an oversized text may be incomplete and
  // is cleared instead of being handed on.
  if (out.output.size() > kMaxOutputSize) {
    out.output.clear();
    out.code = ConversionTooLarge;
    out.lastError = kTextOutputTooLarge;
  }
  return out;
}

}  // namespace vel::qdc
