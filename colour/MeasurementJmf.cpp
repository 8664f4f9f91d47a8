// The JMF measurement reader: one JMF 1.3 message with the zq extension
// elements into a processed measurement.
#include <algorithm>
#include <cstring>
#include <optional>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "colour/Colors.h"
#include "colour/Measurement.h"
#include "colour/MeasurementSteps.h"
#include "colour/SvfLines.h"
#include "colour/TextItems.h"
#include "documents/DocText.h"

namespace vel {

namespace {

// Turns one JMF measurement message into a processed measurement and throws EInvalidXMLMeasurement
// when it cannot be accepted. The text is cleaned and parsed, the sender is settled, then the
// sheet header is read and the measuring fields are walked in document order. Each field's
// attributes are gathered once, mapped to a patch and passed to the step for its patch type on one
// shared TMeasurementSteps object. Finish must follow the last field, and the midtone spread is
// read after it.
constexpr const char* kInvalidXml = "Invalid XML format for measurement";
constexpr const char* kInvalidSender = "Invalid SenderId in XML format: ";

std::optional<int> WholeNumber(std::string_view text) {
  int value = 0;
  if (!doctext::ParseInt(doctext::Trim(text), value)) return std::nullopt;
  return value;
}

// An attribute read as a whole number; defaultValue when missing or not one.
int IntAttribute(const pugi::xml_node& node, const char* name, int defaultValue) {
  // pugixml gives "" for a missing attribute, so missing and malformed text end at the same
  // default.
  return WholeNumber(node.attribute(name).as_string()).value_or(defaultValue);
}

// The default replaces a missing attribute only. One that is present but empty returns an empty
// text, so an empty Density_Polarization_Filter counts as off while a missing one counts as "Y".
std::string TextAttribute(const pugi::xml_node& node, const char* name, const char* defaultValue = "") {
  const pugi::xml_attribute attribute = node.attribute(name);
  return attribute ? attribute.value() : defaultValue;
}

// The attributes of a measuring field that the reader uses, found in one
// pass over the field's attributes instead of one search per name. The first
// attribute of a name counts, as with a search; a missing one reads as "".
struct TFieldAttributes {
  // Null means not seen yet, which lets Take keep the first of two equal names. The pointers refer
  // to the document's own text, so they must not be used after the document is gone.
  const char *patch = nullptr, *key = nullptr, *center = nullptr, *remissionColorimetric = nullptr,
             *remissionDensitometric = nullptr, *density = nullptr, *lab = nullptr, *labUpper = nullptr,
             *xyz = nullptr, *lch = nullptr, *separation = nullptr, *patchType = nullptr, *targetFilter = nullptr,
             *screen = nullptr;

  explicit TFieldAttributes(const pugi::xml_node& field) {
    for (const pugi::xml_attribute attribute : field.attributes()) {
      const char* name = attribute.name();
      const char* value = attribute.value();
      // The first letter leaves at most three names to compare, and attributes under other letters
      // are ignored. A new attribute needs a slot above and its name under the matching letter
      // here.
      switch (name[0]) {
        case 'P':
          // Take returns true when the name matches, even if the slot was already filled, so the
          // second name is then not compared.
          Take(patch, name, "Patch", value) || Take(patchType, name, "PatchType", value);
          break;
        case 'K':
          Take(key, name, "Key", value);
          break;
        case 'C':
          Take(center, name, "Center", value);
          break;
        case 'R':
          Take(remissionColorimetric, name, "RemissionColorimetric", value) ||
              Take(remissionDensitometric, name, "RemissionDensitometric", value);
          break;
        case 'D':
          Take(density, name, "Density", value);
          break;
        case 'L':
          Take(lab, name, "Lab", value) || Take(labUpper, name, "LAB", value) || Take(lch, name, "LCh", value);
          break;
        case 'X':
          Take(xyz, name, "XYZ", value);
          break;
        case 'S':
          Take(separation, name, "Separation", value) || Take(screen, name, "Screen", value);
          break;
        case 'T':
          Take(targetFilter, name, "TargetFilter", value);
          break;
        default:
          break;
      }
    }
  }

  // Turns the null of a missing attribute into "", because strcmp and the std::string constructor
  // need a valid pointer.
  static const char* Of(const char* value) { return value ? value : ""; }

 private:
  static bool Take(const char*& slot, const char* name, const char* wanted, const char* value) {
    if (std::strcmp(name, wanted) != 0) return false;
    if (!slot) slot = value;
    return true;
  }
};

// A paper field's density: one number, or the visual (fourth) of four.
double PaperDensity(std::string_view text) {
  // For example "0.05" gives 0.05 and "0.06 0.05 0.04 0.07" gives 0.07. Any other number of items,
  // such as three, gives 0.
  const auto items = colourtext::SplitStrict(colourtext::Trim(text), ' ');
  if (items.size() == 1) return colourtext::ToNumber(items[0]);
  if (items.size() == 4) return colourtext::ToNumber(items[3]);
  return 0;
}

// Largest minus smallest tone value of the cyan, magenta and yellow tints at
// the position.
std::optional<double> SpreadAt(const std::vector<TPatchProcessed>& patches, int position) {
  // Both are set together, so testing low alone is enough at the end. Cyan 64, magenta 67 and
  // yellow 62 give 67 - 62 = 5. A single matching tint gives 0, while no match gives no value,
  // which lets the caller try another position.
  std::optional<double> low, high;
  for (const TPatchProcessed& patch : patches) {
    if (patch.PatchType != "TVI" || patch.TVIPosition != position) continue;
    const std::string ink = doctext::Lower(patch.InkName);
    if (ink != "cyan" && ink != "magenta" && ink != "yellow") continue;
    low = std::min(low.value_or(patch.TVICalculatedValue), patch.TVICalculatedValue);
    high = std::max(high.value_or(patch.TVICalculatedValue), patch.TVICalculatedValue);
  }
  if (!low) return std::nullopt;
  return *high - *low;
}

}  // namespace

// The order of the tests decides: a Qualitronic ScanData root, then the SenderID names listed
// here, and last the presence of zq:ZoneDetails whatever the SenderID says. A message with a
// listed name is therefore never taken as xsVelmora. Missing nodes are null nodes in pugixml, so
// an incomplete path simply ends at the exception.
int TMeasurement::DetectXMLSender(const pugi::xml_document& document) {
  const pugi::xml_node scanData = document.child("ScanData");
  if (scanData && std::strcmp(scanData.attribute("SenderID").as_string(), "Qualitronic") == 0) return xsQualitronic;
  const pugi::xml_node jmf = document.child("JMF");
  const std::string sender = jmf.attribute("SenderID").as_string();
  if (sender == "DAC") return xsDAC;
  if (sender == "GICS") return xsGICS;
  if (sender == "WebTech") return xsWebTech;
  if (sender == "IDS Grapho Metronic GmbH") return xsGrapho;
  if (jmf.child("Command").child("ResourceCmdParams").child("PrintCondition").child("zq:ZoneDetails"))
    return xsVelmora;
  throw EInvalidXMLMeasurement(kInvalidSender + sender);
}

TMeasurementProcessed TMeasurement::ReceiveProcessedFromXML(std::string_view source, const TPressDoc& pressDoc,
                                                            const TJson& it, const TTargetsetDoc& targetset,
                                                            const TAutoMatchDoc& autoMatchDoc, const TJson& aliases) {
  if (source.size() > kMaxScanFileSize) throw EInvalidXMLMeasurement(kInvalidXml);
  std::string buffer;
  const std::string_view text = TStr::CleanXMLView(source, buffer);
  pugi::xml_document document;
  // Only the predefined and numeric references are expanded; a DTD is skipped.
  // A text built in the buffer is parsed where it stands (the buffer outlives
  // the document); a view of the source is copied once by the parser.
  const bool parsed =
      text.data() == buffer.data()
          ? document.load_buffer_inplace(buffer.data(), buffer.size(), pugi::parse_default, pugi::encoding_utf8)
          : document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) throw EInvalidXMLMeasurement(kInvalidXml);

  // Messages of outside senders are read by the raw readers, not here.
  if (const int kind = DetectXMLSender(document); kind != xsVelmora) {
    const pugi::xml_node root = kind == xsQualitronic ? document.child("ScanData") : document.child("JMF");
    throw EInvalidXMLMeasurement(kInvalidSender + std::string(root.attribute("SenderID").as_string()));
  }

  // DetectXMLSender has already found zq:ZoneDetails down this path, so the nodes up to zones
  // exist. ColorMeasurementConditions was not checked; when it is absent, the attributes read from
  // it take their defaults.
  const pugi::xml_node command = document.child("JMF").child("Command");
  const pugi::xml_node params = command.child("ResourceCmdParams");
  const pugi::xml_node condition = params.child("PrintCondition");
  const pugi::xml_node zones = condition.child("zq:ZoneDetails");
  const pugi::xml_node conditions = condition.child("ColorMeasurementConditions");

  TMeasurementProcessed m;
  m.Number = IntAttribute(zones, "SheetNumber", 0);
  // A number of 0 also stands for a missing or unreadable SheetNumber, so the message quotes the
  // raw text instead of the number.
  if (m.Number < 1)
    throw EInvalidXMLMeasurement(fmt::format("Invalid sheet number in XML format for measurement: \"{}\"",
                                             zones.attribute("SheetNumber").as_string()));
  m._id = "measurement_" + std::to_string(m.Number);
  // The side is on the third PrintCondition nested inside the outer one. If a level is missing the
  // text is empty, and the side becomes "Front".
  const pugi::xml_node sideNode = condition.child("PrintCondition").child("PrintCondition").child("PrintCondition");
  m.Side = TextAttribute(sideNode, "Side");
  if (m.Side.empty()) m.Side = "Front";
  m.Timestamp = TextAttribute(command, "Time");
  // A message the conversion library made from a sheet text carries the
  // sheet's own date and time form: stored as ISO 8601 like every other.
  if (const std::string iso = svf::ConvertedTimeAsISO(m.Timestamp); !iso.empty()) m.Timestamp = iso;
  m.PressKeys = IntAttribute(condition.child("zq:VelmoraCalculationParams"), "Zones", 0);
  if (m.PressKeys < 0)
    throw EInvalidXMLMeasurement(fmt::format("Invalid number of zones in XML format for measurement: {}", m.PressKeys));
  m.Observer = "O" + std::to_string(IntAttribute(conditions, "Observer", 2));
  m.InstrumentName = TextAttribute(conditions, "InstrumentName");
  m.Illuminant = TextAttribute(conditions, "Illumination");
  m.DensityWhiteReference = TextAttribute(conditions, "Density_White_Reference");
  m.ColorimetricWhiteReference = TextAttribute(conditions, "Colorimetric_White_Reference");
  // Polarisation counts as on when the attribute is missing; a present value other than "Y" turns
  // it off.
  m.DensityPolarizationFilter = TextAttribute(conditions, "Density_Polarization_Filter", "Y") == "Y";
  m.ColorimetricPolarizationFilter = TextAttribute(conditions, "Colorimetric_Polarization_Filter", "Y") == "Y";
  m.DensityFilter = TextAttribute(conditions, "Density_Filter");
  m.Backing = TextAttribute(conditions, "Backing");

  TMeasurementSteps steps(pressDoc, it, targetset.delta_e_formula, targetset.tvi_formula, autoMatchDoc, aliases);
  // Room for every field at once: a patch record is large to move.
  std::size_t fieldCount = 0;
  // Counting stops at kMaxScanPatches, so the reservation stays bounded however many fields the
  // message holds. The loop below reports the excess.
  for (auto field = zones.child("DensityMeasuringField"); field && fieldCount < kMaxScanPatches;
       field = field.next_sibling("DensityMeasuringField"))
    ++fieldCount;
  m.Patches.reserve(fieldCount);
  for (const pugi::xml_node field : zones.children("DensityMeasuringField")) {
    // Tested before the patch is added: exactly kMaxScanPatches fields pass and the next one
    // throws.
    if (m.Patches.size() >= kMaxScanPatches)
      throw EInvalidXMLMeasurement(fmt::format("Too many patches in XML format for measurement (more than {})",
                                               kMaxScanPatches));
    const TFieldAttributes a(field);
    const auto of = &TFieldAttributes::Of;
    TPatchProcessed& patch = m.Patches.emplace_back();
    patch.IsValid = true;
    patch.Number = WholeNumber(of(a.patch)).value_or(0);
    patch.Key = WholeNumber(of(a.key)).value_or(0);
    patch.Position = colourtext::ToNumber(of(a.center));
    patch.Remission = TColors::MapRemissionToArray(of(a.remissionColorimetric), ' ', 400, false);
    patch.RemissionDensi = TColors::MapRemissionToArray(of(a.remissionDensitometric), ' ', 400, false);
    const char* density = of(a.density);
    patch.CMYK = TColors::MapCMYKToObject(density, -1);
    const char* lab = of(a.lab);
    // The "LAB" spelling is used when "Lab" is missing or empty.
    patch.LAB = TColors::MapLABToObject(*lab ? lab : of(a.labUpper), -1);
    patch.XYZ = TColors::MapXYZToObject(of(a.xyz));
    patch.LCH = TColors::MapLCHToObject(of(a.lch));
    patch.DominantDensity = TColors::DominantDensity(patch.CMYK);
    // The ink alias is resolved first because the patch type is mapped from the resolved name as
    // well as from the PatchType text.
    patch.InkName = steps.ResolveInkAlias(of(a.separation));
    const std::string patchType = of(a.patchType);
    patch.PatchType = TColors::MapXMLPatchType(patchType, patch.InkName);

    const std::string& type = patch.PatchType;
    // Values that a branch takes from the attributes are set before its step is called. A type
    // without a branch keeps what was mapped above and gets no step.
    if (type == "Solid" || type == "Spot") {
      if (std::strcmp(of(a.targetFilter), "Spectrum") == 0)
        patch.SpectralDensity = colourtext::ToNumber(colourtext::Trim(density));
      steps.ProcessSolid(patch, m.Side);
    } else if (type == "TVI") {
      patch.TVIPosition = TColors::GetTVIPositionFromScreen(of(a.screen), ' ');
      steps.ProcessTVI(patch, m.Side);
    } else if (type == "CM" || type == "MY" || type == "CY") {
      // An overprint is named by its own type text in lower case, which replaces the name taken
      // from Separation.
      patch.InkName = doctext::Lower(patchType);
      steps.ProcessOverprint(patch);
    } else if (type == "Gray") {
      patch.GrayCode = std::to_string(TColors::GetGrayPositionFromScreen(of(a.screen), ' '));
      steps.ProcessGray(patch);
    } else if (type == "Paper") {
      patch.Density = PaperDensity(density);
      steps.ProcessPaper(patch);
    }
  }
  steps.Finish(m);
  // Tints at 50 win, those at 40 count when there are none at 50, and 0 is stored when neither
  // exists. A measured spread of 0 at 50 is a value and does not lead on to 40.
  m.MidtoneSpread = SpreadAt(m.Patches, 50).value_or(SpreadAt(m.Patches, 40).value_or(0));
  return m;
}

}  // namespace vel
