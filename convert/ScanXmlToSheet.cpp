#include "convert/ScanXmlToSheet.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <ctime>
#include <unordered_map>
#include <optional>
#include <vector>

#include "convert/Templates.h"
#include "convert/Text.h"
#include "convert/XmlNode.h"

namespace vel::qdc {

namespace {

// No scanner measures more wavelengths than this; a wider range is refused.
constexpr int64_t kMaxSpectralColumns = 1000;

const std::string kEmpty;

// The reader's settings and its record of the first error, kept for as long
// as the library is loaded.
XmlParseInfo& ProcessParseInfo() {
  static XmlParseInfo info;
  return info;
}

const std::string& Attr(const XmlNode* node, std::string_view name) {
  return node ? node->GetAttributeValue(name) : kEmpty;
}

// A value inside the sheet text must not break its lines or cells.
std::string SheetSafe(std::string_view s) {
  std::string r(s);
  for (char& c : r)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  return r;
}

void AppendCell(std::string& row, std::string_view cell) {
  for (char c : cell) row += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
  row += '\t';
}

void AppendNumberCell(std::string& row, double value) {
  AppendFixed(row, value, 2);
  row += '\t';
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
  void Required(std::string_view attribute, const std::string& value) {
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
  bool WritePatch(const XmlNode& patch);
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
  std::string rows_;
  std::optional<ConversionOutcome> ended_;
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
    const std::string& v = Attr(general, attribute);
    Required(attribute, v);
    Header(placeholder, v);
  }

  const std::string& stamp = Attr(general, "ScanTimeStamp");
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
    const std::string& v = Attr(general, attribute);
    Required(attribute, v);
    Header(attribute, v);
  }
  const std::string& status = Attr(general, "DenStatus");
  Required("DenStatus", status);
  Header("DenStatus", "Status " + std::string(LastCharacter(status)));
  const std::string& minusPaper = Attr(general, "MinusPaper");
  Required("MinusPaper", minusPaper);
  Header("MinusPaper", minusPaper);

  std::string_view observer = Attr(general, "Observer");
  if (!observer.empty() && observer.front() == 'O') observer.remove_prefix(1);
  const std::string& illumination = Attr(general, "Illumination");
  if (observer.empty()) Warn("Observer");
  if (illumination.empty()) Warn("Illumination");
  Header("Ill_Obs", illumination + "/" + std::string(observer));

  const std::string& polarization = Attr(general, "Polarization");
  Required("Polarization", polarization);
  Header("Polarization", polarization);
  const std::string& side = Attr(general, "ScanSide");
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
    const std::string& v = Attr(press, attribute);
    Required(attribute, v);
    Header(placeholder, v);
  }

  const XmlNode* bar = root_.FindElement("Colorbar_Info");
  for (const char* attribute : {"NumberOfBars", "ColorbarName"}) {
    const std::string& v = Attr(bar, attribute);
    Required(attribute, v);
    Header(attribute, v);
  }
  sideDigit_ = EqualsNoCase(side, "BACK") ? "2" : "1";
  const std::string& position = Attr(bar, "Position");
  Header("ColorbarPos", position.empty() ? side : position + "/" + side);
}

void SheetWriter::ReadUnits() {
  const XmlNode* unitsNode = root_.FindElement("Units");
  for (const XmlNode* u : NthElements(unitsNode, "Unit", "id")) {
    units_.push_back({u->GetAttributeValue("id"), u->GetDecodedText()});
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
  const std::string& onScan = Attr(root_.FindElement("Scan_Info"), "Perfector");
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
  const std::string& stepText = Attr(scan, "Spectral_Step");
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

bool SheetWriter::WritePatch(const XmlNode& patch) {
  const std::string& type = Attr(&patch, "PatchType");
  Required("PatchType", type);
  if (EqualsNoCase(type, "SD0") || EqualsNoCase(type, "SD90")) return true;
  const std::string& number = Attr(&patch, "PatchNo");
  Required("PatchNo", number);
  const std::string& key = Attr(&patch, "Key");
  Required("Key", key);
  const std::string& center = Attr(&patch, "Center");

  std::string unitText;
  for (auto part : SplitFields(Trim(Attr(&patch, "PrintingUnit")), ' ')) {
    int32_t u = ReadInt(part);
    if (u > perfector_) u -= perfector_;
    if (!unitText.empty()) unitText += ' ';
    unitText += std::to_string(u);
  }
  std::string channel(Trim(Attr(&patch, "Filter")));

  const std::string& screenText = Attr(&patch, "Screen");
  auto screen = SplitFields(screenText, ' ');
  if (screen.size() < 4) {
    ended_ = Stop(ConversionWarnings, "screen;");
    return false;
  }

  std::string typeCell;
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
    typeCell = "Tint" + std::string(tint);
  } else if (type == "GB") {
    bool full = ReadInt(screen[1]) == 100 && ReadInt(screen[2]) == 100 && ReadInt(screen[3]) == 100;
    typeCell = full ? std::string("3overprint")
                    : "Gray" + std::string(screen[1]) + "-" + std::string(screen[2]) + "-" + std::string(screen[3]);
    unitText = ReplaceAll(unitText, " ", "+");
    channel = "V";
  } else if (type == "CAL") {
    typeCell = "Paper";
    unitText = "1";
    channel = "V";
  } else if (type == "CM" || type == "CY" || type == "MY") {
    typeCell = "Overprint";
    unitText = ReplaceAll(unitText, " ", "+");
    channel = type == "CM" ? "M" : "Y";
  } else if (type == "Overprint" || type == "3Overprint") {
    typeCell = "Overprint";
    unitText = ReplaceAll(Attr(&patch, "PrintingUnit"), " ", "+");
    std::string_view separation = Trim(Attr(&patch, "Separation"));
    channel = separation.empty() ? "Y" : ToUpper(LastCharacter(separation));
  } else {
    typeCell = type;
  }

  int channelIndex = channel == "C" ? 1 : channel == "M" ? 2 : channel == "Y" ? 3 : 0;
  const float targetDensity = static_cast<float>(ReadDouble(Attr(&patch, "TargetDensity")));
  auto target = SplitFields(Attr(&patch, "TargetLabCH"), ' ');
  auto density = SplitFields(Attr(&patch, "DensityVCMY"), ' ');
  auto lab = SplitFields(Attr(&patch, "LabCH"), ' ');
  if (target.size() < 5) Warn("TargetLabCH");
  if (density.size() < 4) Warn("DensityVCMY");
  if (lab.size() < 5) Warn("LabCH");
  if (!warnings_.empty()) {
    ended_ = Stop(ConversionWarnings, warnings_);
    return false;
  }

  std::string& row = rows_;
  AppendCell(row, number);
  AppendCell(row, key);
  AppendCell(row, center);
  AppendCell(row, typeCell);
  AppendCell(row, unitText);
  AppendCell(row, ToUpper(Attr(&patch, "DUD")));
  if (!sakurai_) AppendCell(row, channel);

  if (sakurai_ && typeCell != "Solid") {
    for (int i = 0; i < 27; ++i) row += "--\t";
  } else {
    for (int c = 0; c < 4; ++c) {  // density difference in the patch's channel
      if (c == channelIndex)
        AppendNumberCell(row, ReadDouble(density[c]) - targetDensity);
      else
        row += "--\t";
    }
    for (int i = 0; i < 5; ++i) AppendNumberCell(row, ReadDouble(lab[i]) - ReadDouble(target[i]));
    for (int c = 0; c < 4; ++c) {
      if (c == channelIndex)
        AppendNumberCell(row, targetDensity);
      else
        row += "--\t";
    }
    for (int i = 0; i < 5; ++i) AppendNumberCell(row, ReadDouble(target[i]));
    for (int i = 0; i < 4; ++i) AppendNumberCell(row, ReadDouble(density[i]));
    for (int i = 0; i < 5; ++i) AppendNumberCell(row, ReadDouble(lab[i]));
  }
  if (!sakurai_)
    for (auto r : SplitFields(Attr(&patch, "RemissionColorimetric"), ' ')) AppendNumberCell(row, ReadDouble(r));
  row += '\n';
  if (rows_.size() > kMaxOutputSize) {
    ended_ = Stop(ConversionTooLarge, kTextOutputTooLarge);
    return false;
  }
  return true;
}

ConversionOutcome SheetWriter::Run() {
  ReadHeader();
  ReadUnits();
  ReadSpectralTitle();
  for (const XmlNode* patch : NthElements(root_.FindElement("Scan_Info"), "Patch", "PatchNo"))
    if (!WritePatch(*patch)) return std::move(*ended_);
  values_.Set("Patchs", std::move(rows_));
  ConversionOutcome out;
  out.output = values_.Fill(SheetTemplate());
  if (out.output.size() > kMaxOutputSize) return Stop(ConversionTooLarge, kTextOutputTooLarge);
  out.lastError = warnings_;
  out.code = warnings_.empty() ? ConversionOk : ConversionWarnings;
  return out;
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
