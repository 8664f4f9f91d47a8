#include "convert/ScanXmlToSheet.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <ctime>
#include <unordered_map>
#include <optional>
#include <vector>

#include "convert/Templates.h"
#include "convert/Text.h"
#include "convert/TextBuilder.h"
#include "convert/XmlNode.h"

namespace vel::qdc {

namespace {

// No scanner measures more wavelengths than this; a wider range is refused.
constexpr int64_t kMaxSpectralColumns = 1000;

// The reader's settings and its record of the first error, kept for as long
// as the library is loaded.
XmlParseInfo& ProcessParseInfo() {
  static XmlParseInfo info;
  return info;
}

std::string_view Attr(const XmlNode* node, std::string_view name) {
  return node ? node->GetAttributeValue(name) : std::string_view();
}

// A value inside the sheet text must not break its lines or cells.
std::string SheetSafe(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return r;
}

void AppendCell(TextBuilder& row, std::string_view cell) {
  char* p = row.Room(cell.size() + 1);
  for (char c : cell) *p++ = (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
  *p = '\t';
  row.Commit(cell.size() + 1);
}

void AppendNumberCell(TextBuilder& row, double value) {
  char* start = row.Room(kMaxFixedLength + 1);
  char* p = WriteFixed(start, value, 2);
  *p++ = '\t';
  row.Commit(static_cast<std::size_t>(p - start));
}

// The cell of a value read from text: the text itself when it is written
// that way already.
void AppendNumberCell(TextBuilder& row, std::string_view text, double value) {
  if (IsPlainFixed(text, 2)) {
    row.Append(text);
    row.Append('\t');
  } else {
    AppendNumberCell(row, value);
  }
}

// The last character of a UTF-8 text (all bytes of its last code point).
std::string_view LastCharacter(std::string_view s) {
  if (s.empty()) return s;
  std::size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80 && s.size() - i < 4) --i;
  return s.substr(i);
}

std::string TwoDigits(int v) {
  std::string r;
  r += static_cast<char>('0' + (v / 10) % 10);
  r += static_cast<char>('0' + v % 10);
  return r;
}

std::tm LocalNow() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

std::string CurrentDate() {  // mm/dd/yyyy
  std::tm tm = LocalNow();
  return TwoDigits(tm.tm_mon + 1) + "/" + TwoDigits(tm.tm_mday) + "/" + std::to_string(tm.tm_year + 1900);
}

std::string CurrentTime() {  // hh:mm:ss AM on the 12-hour clock
  std::tm tm = LocalNow();
  int hour = tm.tm_hour % 12;
  if (hour == 0) hour = 12;
  return TwoDigits(hour) + ":" + TwoDigits(tm.tm_min) + ":" + TwoDigits(tm.tm_sec) +
         (tm.tm_hour < 12 ? " AM" : " PM");
}

// What the loops over a parent's children visit: for n from 0 to the child
// count - 1, the n-th element of that name that has the attribute.
std::vector<const XmlNode*> NthElements(const XmlNode* parent, std::string_view name, std::string_view attribute) {
  std::vector<const XmlNode*> result;
  if (!parent) return result;
  // Usually no child has such elements below it; then the n-th match is the
  // n-th direct match and one walk over the children finds them all.
  bool nested = false;
  for (const auto& child : parent->children)
    if (child->FindElementByAttribute(name, attribute, std::nullopt, 0)) nested = true;
  if (!nested) {
    for (const auto& child : parent->children)
      if (child->name == name && child->FindAttribute(attribute)) result.push_back(child.get());
    return result;
  }
  for (std::size_t n = 0; n < parent->ChildCount(); ++n)
    if (const XmlNode* p = parent->FindElementByAttribute(name, attribute, std::nullopt, static_cast<int>(n)))
      result.push_back(p);
  return result;
}

struct Unit {
  std::string id;
  std::string name;
};

struct TintUnits {
  std::vector<int32_t> numbers;
  std::vector<int32_t> prefixMin;
};

class SheetWriter {
 public:
  SheetWriter(const XmlNode& root, bool sakurai) : root_(root), sakurai_(sakurai) {}

  ConversionOutcome Run();

 private:
  void Required(std::string_view attribute, std::string_view value) {
    if (value.empty()) Warn(attribute);
  }
  void Warn(std::string_view attribute) {
    warnings_ += attribute;
    warnings_ += ';';
  }
  void Header(std::string_view placeholder, std::string_view value) { values_.Set(placeholder, SheetSafe(value)); }
  void ReadHeader();
  void ReadUnits();
  void ReadSpectralTitle();
  // Appends the patch's row; false when the conversion ends at this patch.
  bool WritePatch(const XmlNode& patch, TextBuilder& row);
  ConversionOutcome Stop(int32_t code, std::string text) {
    ConversionOutcome o;
    o.code = code;
    o.lastError = std::move(text);
    return o;
  }

  const XmlNode& root_;
  const bool sakurai_;
  std::string warnings_;
  TemplateValues values_;
  std::string sideDigit_ = "1";
  int32_t perfector_ = 0;
  std::vector<Unit> units_;
  std::unordered_map<std::string, TintUnits> unitsByName_;
  std::string out_;  // the output, the patch rows from rowsStart_ on
  std::size_t rowsStart_ = 0;
  std::optional<ConversionOutcome> ended_;
  // Working texts of one patch, kept from patch to patch for their storage.
  std::string unitText_, typeCell_, channel_;
  std::vector<std::string_view> screen_, target_, density_, lab_, parts_;
};

void SheetWriter::ReadHeader() {
  values_.Set("Measure Spectral", sakurai_ ? "" : "Meas. Spectral");
  values_.Set("Channel", sakurai_ ? "" : "Channel\t");
  // Without the Channel column the group titles move one column left too.
  values_.Set("ChannelGap", sakurai_ ? "" : "\t");

  const XmlNode* general = root_.FindElement("General_Info");
  static constexpr std::pair<const char*, const char*> kGeneral[] = {
      {"FileVersion", "FileVersion"}, {"ProjectName", "ProjectName"}, {"JobName", "JobName"},
      {"Customer", "Customer"},       {"LoggedUser", "User"},         {"SheetNumber", "SheetNumber"}};
  for (auto [attribute, placeholder] : kGeneral) {
    std::string_view v = Attr(general, attribute);
    Required(attribute, v);
    Header(placeholder, v);
  }

  std::string_view stamp = Attr(general, "ScanTimeStamp");
  std::string date, time;
  auto parts = SplitFields(stamp, ' ');
  if (parts.size() == 3) {
    date = std::string(parts[0]);
    time = std::string(parts[1]) + " " + std::string(parts[2]);
  } else {
    Warn("ScanTimeStamp");
  }
  Header("ScanDate", date.empty() ? CurrentDate() : date);
  Header("ScanTime", time.empty() ? CurrentTime() : time);

  for (const char* attribute : {"Mode", "SheetSize"}) {
    std::string_view v = Attr(general, attribute);
    Required(attribute, v);
    Header(attribute, v);
  }
  std::string_view status = Attr(general, "DenStatus");
  Required("DenStatus", status);
  Header("DenStatus", "Status " + std::string(LastCharacter(status)));
  std::string_view minusPaper = Attr(general, "MinusPaper");
  Required("MinusPaper", minusPaper);
  Header("MinusPaper", minusPaper);

  std::string_view observer = Attr(general, "Observer");
  if (!observer.empty() && observer.front() == 'O') observer.remove_prefix(1);
  std::string_view illumination = Attr(general, "Illumination");
  if (observer.empty()) Warn("Observer");
  if (illumination.empty()) Warn("Illumination");
  Header("Ill_Obs", std::string(illumination) + "/" + std::string(observer));

  std::string_view polarization = Attr(general, "Polarization");
  Required("Polarization", polarization);
  Header("Polarization", polarization);
  std::string_view side = Attr(general, "ScanSide");
  Required("ScanSide", side);
  Header("ScanSide", side);
  Header("ApertureSize", "Unknown");

  const XmlNode* press = root_.FindElement("Press_Info");
  static constexpr std::pair<const char*, const char*> kPress[] = {{"PressName", "PressName"},
                                                                  {"KeysNumber", "NumberKeys"},
                                                                  {"FullUnitsNumber", "NumberPrintingUnits"},
                                                                  {"MesuredUnitsNumber", "NumberOfInks"},
                                                                  {"KeySize", "KeySize"}};
  for (auto [attribute, placeholder] : kPress) {
    std::string_view v = Attr(press, attribute);
    Required(attribute, v);
    Header(placeholder, v);
  }

  const XmlNode* bar = root_.FindElement("Colorbar_Info");
  for (const char* attribute : {"NumberOfBars", "ColorbarName"}) {
    std::string_view v = Attr(bar, attribute);
    Required(attribute, v);
    Header(attribute, v);
  }
  sideDigit_ = EqualsNoCase(side, "BACK") ? "2" : "1";
  std::string_view position = Attr(bar, "Position");
  Header("ColorbarPos", position.empty() ? std::string(side) : std::string(position) + "/" + std::string(side));
}

void SheetWriter::ReadUnits() {
  const XmlNode* unitsNode = root_.FindElement("Units");
  for (const XmlNode* u : NthElements(unitsNode, "Unit", "id")) {
    units_.push_back({std::string(u->GetAttributeValue("id")), u->GetDecodedText()});
    // For the tint of a tint patch given as 0: per ink name the unit numbers
    // from 1 up in document order, with their running minimum.
    int32_t number = ReadInt(units_.back().id);
    if (number >= 1) {
      TintUnits& t = unitsByName_[ToUpper(units_.back().name)];
      t.prefixMin.push_back(t.numbers.empty() ? number : std::min(number, t.prefixMin.back()));
      t.numbers.push_back(number);
    }
  }
  // The scanner writes the perfecting position on Press_Info; Scan_Info
  // takes precedence when it carries one.
  std::string_view onScan = Attr(root_.FindElement("Scan_Info"), "Perfector");
  perfector_ = ReadInt(onScan.empty() ? Attr(root_.FindElement("Press_Info"), "Perfector") : onScan);

  std::string ids, inks;
  for (std::size_t i = 0; i < units_.size(); ++i) {
    int32_t number = ReadInt(units_[i].id);
    if (number > perfector_) number -= perfector_;  // counted within the side
    if (i) {
      ids += '\t';
      inks += ' ';
    }
    ids += SheetSafe(units_[i].id);
    inks += SheetSafe(units_[i].name) + "(" + sideDigit_ + "." + std::to_string(number) + ")\t";
  }
  values_.Set("PrintingUnit", ids);
  values_.Set("InkNames", inks);
}

void SheetWriter::ReadSpectralTitle() {
  if (sakurai_) {
    values_.Set("SectralTitle", "");
    return;
  }
  const XmlNode* scan = root_.FindElement("Scan_Info");
  std::string_view range = Attr(scan, "Spectral_Range");
  std::size_t dash = range.find('-');
  int64_t start = 0, end = 0;
  if (!range.empty() && dash != 0) {
    start = ReadInt(range.substr(0, dash));
    end = dash == std::string_view::npos ? 0 : ReadInt(range.substr(dash + 1));
  } else {
    Warn("Spectral_Range");
  }
  std::string_view stepText = Attr(scan, "Spectral_Step");
  int64_t step = ReadInt(stepText);
  std::string title;
  if (stepText.empty()) {
    Warn("Spectral_Step");
  } else if (step < 1) {
    Warn("Spectral_Step");  // would never reach the end of the range
  } else if (end >= start && (end - start) / step + 1 > kMaxSpectralColumns) {
    Warn("Spectral_Range");
  } else {
    // One column per wavelength, each after the TAB that ends the column
    // before it.
    for (int64_t w = start; w <= end; w += step) {
      title += '\t';
      title += std::to_string(w);
    }
  }
  values_.Set("SectralTitle", title);
}

bool SheetWriter::WritePatch(const XmlNode& patch, TextBuilder& row) {
  std::string_view type = Attr(&patch, "PatchType");
  Required("PatchType", type);
  if (EqualsNoCase(type, "SD0") || EqualsNoCase(type, "SD90")) return true;
  std::string_view number = Attr(&patch, "PatchNo");
  Required("PatchNo", number);
  std::string_view key = Attr(&patch, "Key");
  Required("Key", key);
  std::string_view center = Attr(&patch, "Center");

  // Grey and two-colour overprint patches join their units with "+".
  const bool joined = type == "GB" || type == "CM" || type == "CY" || type == "MY";
  std::string& unitText = unitText_;
  unitText.clear();
  SplitFields(Trim(Attr(&patch, "PrintingUnit")), ' ', parts_);
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    int32_t u = ReadInt(parts_[i]);
    if (u > perfector_) u -= perfector_;
    if (i) unitText += joined ? '+' : ' ';
    char digits[16];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, u);
    (void)ec;
    unitText.append(digits, static_cast<std::size_t>(end - digits));
  }
  std::string& channel = channel_;
  channel = Trim(Attr(&patch, "Filter"));

  std::string_view screenText = Attr(&patch, "Screen");
  std::vector<std::string_view>& screen = screen_;
  SplitFields(screenText, ' ', screen);
  if (screen.size() < 4) {
    ended_ = Stop(ConversionWarnings, "screen;");
    return false;
  }

  std::string& typeCell = typeCell_;
  if (type == "SD") {
    typeCell = "Solid";
  } else if (type == "DP") {
    std::string_view tint = screen.back();
    for (auto s : screen) {
      if (ReadInt(s) > 0) {
        tint = s;
        break;
      }
    }
    if (tint == "0") {
      // The first unit of the patch's ink whose number is below the count of
      // Screen values gives the place of the tint.
      auto found = unitsByName_.find(ToUpper(Attr(&patch, "Separation")));
      if (found != unitsByName_.end()) {
        const auto& mins = found->second.prefixMin;
        const int32_t limit = static_cast<int32_t>(std::min<std::size_t>(screen.size(), INT32_MAX));
        auto at = std::partition_point(mins.begin(), mins.end(), [&](int32_t m) { return m >= limit; });
        if (at != mins.end()) tint = screen[found->second.numbers[at - mins.begin()] - 1];
      }
    }
    typeCell = "Tint";
    typeCell += tint;
  } else if (type == "GB") {
    bool full = ReadInt(screen[1]) == 100 && ReadInt(screen[2]) == 100 && ReadInt(screen[3]) == 100;
    if (full) {
      typeCell = "3overprint";
    } else {
      typeCell = "Gray";
      typeCell += screen[1];
      typeCell += '-';
      typeCell += screen[2];
      typeCell += '-';
      typeCell += screen[3];
    }
    channel = "V";
  } else if (type == "CAL") {
    typeCell = "Paper";
    unitText = "1";
    channel = "V";
  } else if (type == "CM" || type == "CY" || type == "MY") {
    typeCell = "Overprint";
    channel = type == "CM" ? "M" : "Y";
  } else if (type == "Overprint" || type == "3Overprint") {
    typeCell = "Overprint";
    unitText = ReplaceAll(Attr(&patch, "PrintingUnit"), " ", "+");
    std::string_view separation = Trim(Attr(&patch, "Separation"));
    if (separation.empty())
      channel = "Y";
    else
      channel = ToUpper(LastCharacter(separation));
  } else {
    typeCell = type;
  }

  int channelIndex = channel == "C" ? 1 : channel == "M" ? 2 : channel == "Y" ? 3 : 0;
  const float targetDensity = static_cast<float>(ReadDouble(Attr(&patch, "TargetDensity")));
  SplitFields(Attr(&patch, "TargetLabCH"), ' ', target_);
  SplitFields(Attr(&patch, "DensityVCMY"), ' ', density_);
  SplitFields(Attr(&patch, "LabCH"), ' ', lab_);
  if (target_.size() < 5) Warn("TargetLabCH");
  if (density_.size() < 4) Warn("DensityVCMY");
  if (lab_.size() < 5) Warn("LabCH");
  if (!warnings_.empty()) {
    ended_ = Stop(ConversionWarnings, warnings_);
    return false;
  }

  AppendCell(row, number);
  AppendCell(row, key);
  AppendCell(row, center);
  AppendCell(row, typeCell);
  AppendCell(row, unitText);
  AppendCell(row, ToUpper(Attr(&patch, "DUD")));
  if (!sakurai_) AppendCell(row, channel);

  if (sakurai_ && typeCell != "Solid") {
    for (int i = 0; i < 27; ++i) row.Append("--\t");
  } else {
    double target[5], density[4], lab[5];
    for (int i = 0; i < 5; ++i) target[i] = ReadDouble(target_[i]);
    for (int i = 0; i < 4; ++i) density[i] = ReadDouble(density_[i]);
    for (int i = 0; i < 5; ++i) lab[i] = ReadDouble(lab_[i]);
    for (int c = 0; c < 4; ++c) {  // density difference in the patch's channel
      if (c == channelIndex)
        AppendNumberCell(row, density[c] - targetDensity);
      else
        row.Append("--\t");
    }
    for (int i = 0; i < 5; ++i) AppendNumberCell(row, lab[i] - target[i]);
    for (int c = 0; c < 4; ++c) {
      if (c == channelIndex)
        AppendNumberCell(row, targetDensity);
      else
        row.Append("--\t");
    }
    for (int i = 0; i < 5; ++i) AppendNumberCell(row, target_[i], target[i]);
    for (int i = 0; i < 4; ++i) AppendNumberCell(row, density_[i], density[i]);
    for (int i = 0; i < 5; ++i) AppendNumberCell(row, lab_[i], lab[i]);
  }
  if (!sakurai_) {
    SplitFields(Attr(&patch, "RemissionColorimetric"), ' ', parts_);
    for (auto r : parts_) {
      if (IsPlainFixed(r, 2)) {
        row.Append(r);
        row.Append('\t');
      } else {
        AppendNumberCell(row, ReadDouble(r));
      }
    }
  }
  row.Append('\n');
  if (row.size() - rowsStart_ > kMaxOutputSize) {
    ended_ = Stop(ConversionTooLarge, kTextOutputTooLarge);
    return false;
  }
  return true;
}

ConversionOutcome SheetWriter::Run() {
  ReadHeader();
  ReadUnits();
  ReadSpectralTitle();
  const auto patches = NthElements(root_.FindElement("Scan_Info"), "Patch", "PatchNo");

  // The sheet is written straight into the output: the template up to the
  // place of the patch rows, the rows, then the rest of the template.
  const std::string& sheetTemplate = SheetTemplate();
  std::string& out = out_;
  out.reserve(std::min<std::size_t>(sheetTemplate.size() + 1024 + patches.size() * (sakurai_ ? 160 : 384),
                                    kMaxOutputSize));
  std::optional<std::string_view> rest = values_.FillUntil(sheetTemplate, "Patchs", out);
  rowsStart_ = out.size();
  {
    TextBuilder rows(out);
    for (const XmlNode* patch : patches)
      if (!WritePatch(*patch, rows)) return std::move(*ended_);
  }
  if (!rest) out.resize(rowsStart_);  // a sheet without a place for rows
  const std::size_t rowsLength = out.size() - rowsStart_;
  while (rest) {
    rest = values_.FillUntil(*rest, "Patchs", out);
    if (rest) {  // the rows once more
      out.reserve(out.size() + rowsLength);
      out.append(out.data() + rowsStart_, rowsLength);
    }
    if (out.size() > kMaxOutputSize) break;
  }

  if (out.size() > kMaxOutputSize) return Stop(ConversionTooLarge, kTextOutputTooLarge);
  ConversionOutcome result;
  result.output = std::move(out);
  result.lastError = warnings_;
  result.code = warnings_.empty() ? ConversionOk : ConversionWarnings;
  return result;
}

}  // namespace

ConversionOutcome ConvertScanXmlToSheetText(std::string_view input, const std::string& device) {
  XmlNode root;
  auto loaded = root.Load(input, 0, ProcessParseInfo());
  if (!loaded || root.name.empty()) {
    ConversionOutcome out;
    out.code = XmlNotLoaded;
    out.lastError = kTextXmlNotLoaded;
    return out;
  }
  return SheetWriter(root, device == "SAKURAI").Run();
}

}  // namespace vel::qdc
