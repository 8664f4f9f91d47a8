// The raw XML reader: the JMF messages of the system's own scanner and of
// four inline systems, and the ScanData message of a press-integrated
// system, into a raw measurement without targets.
#include <cstring>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "colour/Colors.h"
#include "colour/Measurement.h"
#include "colour/MeasurementRawSupport.h"
#include "colour/MeasurementSteps.h"
#include "colour/TextItems.h"

namespace vel {

namespace {

constexpr const char* kInvalidXml = "Invalid XML format for measurement";
// The subject of the limit and value messages; a text that does not parse gets kInvalidXml
// instead.
constexpr const char* kWhat = "XML format for measurement";

// A missing attribute reads as an empty text in pugixml, and 0 is handed on as the fallback, so
// callers take 0 as "not given".
int IntAttribute(const pugi::xml_node& node, const char* name) {
  return colourtext::ToInteger(colourtext::Trim(node.attribute(name).as_string()), 0);
}

// The result is an empty string, not null, for a missing attribute. It points into the document's
// memory and must not be kept longer than the document.
const char* Text(const pugi::xml_node& node, const char* name) { return node.attribute(name).as_string(); }

// The measuring fields under `parent`, refused above the patch limit.
std::vector<pugi::xml_node> Fields(const pugi::xml_node& parent) {
  std::vector<pugi::xml_node> fields;
  for (const pugi::xml_node field : parent.children("DensityMeasuringField")) {
    fields.push_back(field);
    // Checked while collecting, so an oversized message is refused one field above the limit
    // instead of being gathered whole.
    if (fields.size() > kMaxScanPatches)
      throw EInvalidXMLMeasurement(fmt::format("Too many patches in {} (more than {})", kWhat, kMaxScanPatches));
  }
  return fields;
}

// Returns 0 when the message carries no number, and the caller's number then stands. The Print
// number counts just when the JMF sheet number is 0: SheetNumber 0 with Print Number 7 gives 7. A
// ScanData element, where present, has the last word.
int DetermineFixedNumber(const pugi::xml_document& xml) {
  int number = 0;
  if (const pugi::xml_node jmf = xml.child("JMF")) {
    number = IntAttribute(jmf, "SheetNumber");
    if (number == 0)
      if (const pugi::xml_node print = jmf.child("Print")) number = IntAttribute(print, "Number");
  }
  if (const pugi::xml_node scan = xml.child("ScanData")) number = IntAttribute(scan, "SheetNumber");
  return number;
}

// Each root element has its own attribute name for the speed; 0 means that none was given.
int DetermineWebSpeed(const pugi::xml_document& xml) {
  int speed = 0;
  if (const pugi::xml_node jmf = xml.child("JMF")) speed = IntAttribute(jmf, "WebSpeed");
  if (const pugi::xml_node scan = xml.child("ScanData")) speed = IntAttribute(scan, "Speed");
  return speed;
}

// A caller's "Front" or "Back" outranks the print condition in the message, but not the Side of a
// ScanData element. Without a print condition an unknown side is returned unchanged; "Front" is
// assumed just when the condition exists and lacks the attribute.
std::string DetermineSide(const pugi::xml_document& xml, std::string side, int kind) {
  if (side != "Front" && side != "Back") {
    // In pugixml the child of a missing node is again an empty node, so the chain needs no check
    // between its links and one test at the end suffices.
    const pugi::xml_node condition = xml.child("JMF")
                                         .child("Command")
                                         .child("ResourceCmdParams")
                                         .child("PrintCondition")
                                         .child("PrintCondition")
                                         .child("PrintCondition")
                                         .child("PrintCondition");
    if (condition) {
      const pugi::xml_attribute attribute = condition.attribute("Side");
      side = attribute ? attribute.value() : "Front";
    }
  }
  // Runs last so that the side named in the scan itself replaces the one found or passed in.
  if (kind == TMeasurement::xsQualitronic)
    if (const pugi::xml_node scan = xml.child("ScanData"))
      if (const pugi::xml_attribute attribute = scan.attribute("Side")) side = attribute.value();
  return side;
}

// The system's own message: one patch per number from the first field's to
// the last field's; a number without a field is a white, invalid gap.
std::vector<TPatchFromInstrument> ParseZoneDetails(const pugi::xml_document& xml, bool usePatchDataFromFile) {
  const std::vector<pugi::xml_node> fields = Fields(xml.child("JMF")
                                                        .child("Command")
                                                        .child("ResourceCmdParams")
                                                        .child("PrintCondition")
                                                        .child("zq:ZoneDetails"));
  std::vector<TPatchFromInstrument> patches;
  // The span below reads the first and last number, so there must be at least one.
  if (fields.empty()) return patches;
  std::vector<int> numbers;
  numbers.reserve(fields.size());
  for (const pugi::xml_node& field : fields) {
    const int number = IntAttribute(field, "Patch");
    // Numbers out of order would drop every field after them, and a span far
    // wider than the fields would make millions of gaps.
    if (!numbers.empty() && number <= numbers.back())
      throw EInvalidXMLMeasurement(fmt::format("Patch numbers in {} do not ascend ({} after {})", kWhat, number,
                                               numbers.back()));
    numbers.push_back(number);
  }
  // Computed in long long because the difference of two int values can overflow, for example with
  // a large negative first number. Numbers 5, 6 and 9 span 5 places.
  const long long span = static_cast<long long>(numbers.back()) - numbers.front() + 1;
  if (span > static_cast<long long>(kMaxScanPatches))
    throw EInvalidXMLMeasurement(
        fmt::format("Too many patches in {} (patch numbers span more than {})", kWhat, kMaxScanPatches));
  patches.reserve(static_cast<std::size_t>(span));
  std::size_t next = 0;
  // next is the first field not yet used; since the numbers ascend, comparing that one is enough.
  // With 5, 6 and 9, places 1 and 2 take the first two fields, places 3 and 4 (numbers 7 and 8)
  // become gaps, and place 5 takes the last.
  for (long long place = 1; place <= span; ++place) {
    TPatchFromInstrument& patch = patches.emplace_back();
    const long long expected = numbers.front() + place - 1;
    if (next < fields.size() && numbers[next] == expected) {
      const pugi::xml_node& field = fields[next++];
      // Patches are renumbered from 1; the number in the file serves just to find the place.
      patch.Number = static_cast<int>(place);
      patch.IsValid = true;
      patch.Remission = TColors::MapRemissionToArray(Text(field, "RemissionColorimetric"), ' ', 400, false);
      patch.RemissionDensi = TColors::MapRemissionToArray(Text(field, "RemissionDensitometric"), ' ', 400, false);
      // Without this flag the colour values are left unset, and CompleteRawPatch computes them
      // from the reflectances. With it, values that read as zero are still computed there.
      if (usePatchDataFromFile) {
        patch.CMYK = TColors::MapCMYKToObject(Text(field, "Density"), -1);
        // The attribute occurs in two spellings; "LAB" is read when "Lab" is missing or empty.
        const char* lab = Text(field, "Lab");
        patch.LAB = TColors::MapLABToObject(*lab ? lab : Text(field, "LAB"), -1);
        patch.XYZ = TColors::MapXYZToObject(Text(field, "XYZ"));
        patch.LCH = TColors::MapLCHToObject(Text(field, "LCh"));
      }
    } else {
      patch.Number = static_cast<int>(place);
      patch.IsValid = false;
      // Being non-zero, this white is kept by CompleteRawPatch instead of being replaced by a
      // colour converted from XYZ.
      patch.RGB = {255, 255, 255};
    }
  }
  return patches;
}

// The two members are independent: a valid patch may carry a message as a warning. The message is
// not null, as it is assigned to a std::string.
struct TStateVerdict {
  bool valid;
  const char* message;
};

// State 7 is the good one here, while KbaState accepts 0, so the two functions cannot be
// exchanged. An unlisted state is invalid without a message, and CompleteRawPatch adds one just
// when the patch has no data.
TStateVerdict GraphoState(int state) {
  switch (state) {
    case 7: return {true, ""};
    case 0: return {false, "Received status 0"};
    case 2: return {false, "Received status 2"};
    case 3: return {true, "Unstable patch"};  // measured, with a warning
    default: return {false, ""};
  }
}

TStateVerdict KbaState(int state) {
  switch (state) {
    case 0: return {true, ""};
    case 1: return {false, "Hickey"};
    case 2: return {false, "PW"};
    case 4: return {false, "Not calibrated"};
    default: return {false, ""};
  }
}

// Patch, Zone, State and Density of the Grapho Metronic and ScanData fields.
std::vector<TPatchFromInstrument> ParseStateFields(const pugi::xml_node& parent, TStateVerdict (*verdict)(int)) {
  std::vector<TPatchFromInstrument> patches;
  for (const pugi::xml_node& field : Fields(parent)) {
    TPatchFromInstrument& patch = patches.emplace_back();
    // The number is kept as the message gives it; unlike in ParseZoneDetails, order, repeats and
    // gaps are not examined.
    patch.Number = IntAttribute(field, "Patch");
    patch.Key = IntAttribute(field, "Zone");
    // The caller passes the function that matches the sender, as the same state number means
    // different things to the two systems.
    const TStateVerdict state = verdict(IntAttribute(field, "State"));
    patch.IsValid = state.valid;
    patch.ExceptionMessage = state.message;
    patch.CMYK = TColors::MapCMYKToObject(Text(field, "Density"), -1);
  }
  return patches;
}

double Number(const pugi::xml_node& field, const char* name) {
  return colourtext::ToNumber(colourtext::Trim(Text(field, name)));
}

// The attributes ending in 2 are the measured densities, those ending in 1 the targets. No state
// is read, so each field starts valid; CompleteRawPatch still marks it invalid when its
// tristimulus values and densities add up to 0.
std::vector<TPatchFromInstrument> ParseJMFPrint(const pugi::xml_document& xml) {
  std::vector<TPatchFromInstrument> patches;
  for (const pugi::xml_node& field : Fields(xml.child("JMF").child("Print"))) {
    TPatchFromInstrument& patch = patches.emplace_back();
    patch.Number = IntAttribute(field, "Patch");
    patch.CMYK = {Number(field, "C2"), Number(field, "M2"), Number(field, "Y2"), Number(field, "K2")};
    patch.TargetCMYK = {Number(field, "C1"), Number(field, "M1"), Number(field, "Y1"), Number(field, "K1")};
    patch.IsValid = true;
  }
  return patches;
}

}  // namespace

// Removes one declaration per call and keeps the text on both sides of it: "a<?xml v?>b" becomes
// "ab". Text without a declaration is returned unchanged.
std::string TMeasurement::ExtractXMLHeadInfo(std::string_view source) {
  // "<?xml", a blank, the shortest run up to "?>".
  for (std::size_t at = source.find("<?xml"); at != std::string_view::npos; at = source.find("<?xml", at + 1)) {
    // The character after "<?xml" must be a blank, otherwise a processing instruction such as
    // "<?xml-stylesheet" would be taken for the declaration.
    const std::size_t blank = at + 5;
    if (blank >= source.size() || (source[blank] != ' ' && source[blank] != '\t' && source[blank] != '\r' &&
                                   source[blank] != '\n' && source[blank] != '\f' && source[blank] != '\v'))
      continue;
    const std::size_t end = source.find("?>", blank + 1);
    // With no "?>" after this point there is none after a later "<?xml" either, so the search can
    // end.
    if (end == std::string_view::npos) break;
    std::string text(source.substr(0, at));
    text.append(source.substr(end + 2));
    return text;
  }
  return std::string(source);
}

// The sender found in the document selects the reader for the fields; the patches it returns are
// then completed one by one under the instrument's conditions. An oversized or unreadable text
// throws, whereas a patch whose values cannot be computed stays in the list as invalid.
TMeasurementRaw TMeasurement::ReceiveBareFromXML(std::string_view source, const std::string& side,
                                                 const TInstrument& instrument, const TInstrument& instrumentInline,
                                                 int number, bool usePatchDataFromFile, int /*inlineCounter*/) {
  // Tested on the source itself, before any copy of it is made.
  if (source.size() > kMaxScanFileSize)
    throw EInvalidXMLMeasurement(fmt::format("{} is too large (more than {} bytes)", kWhat, kMaxScanFileSize));
  // The declaration goes before loading, as a second declaration would
  // follow it in a message that carries two.
  std::string text = ExtractXMLHeadInfo(ExtractXMLHeadInfo(source));
  // The document is parsed inside the text's own buffer, so the text must stay unchanged and
  // outlive it. Declared after the text, the document is destroyed first.
  pugi::xml_document xml;
  // Only the predefined and numeric references are expanded; a DTD is skipped.
  if (!xml.load_buffer_inplace(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8))
    throw EInvalidXMLMeasurement(kInvalidXml);
  const int kind = DetectXMLSender(xml);
  const int fixedNumber = DetermineFixedNumber(xml);
  const int webSpeed = DetermineWebSpeed(xml);
  const std::string actualSide = DetermineSide(xml, side, kind);
  std::vector<TPatchFromInstrument> patches;
  // Senders without a case of their own are read as JMF messages with a Print element.
  switch (kind) {
    case xsVelmora: patches = ParseZoneDetails(xml, usePatchDataFromFile); break;
    case xsGrapho: patches = ParseStateFields(xml.child("JMF"), GraphoState); break;
    case xsQualitronic: patches = ParseStateFields(xml.child("ScanData"), KbaState); break;
    default: patches = ParseJMFPrint(xml); break;
  }

  // A number in the message outranks the caller's. This and the step below must come before
  // NewRawRecord, which builds the _id from the number.
  if (fixedNumber != 0) number = fixedNumber;
  // The back of a sheet takes the next number, so sheet 41 gives 41 for the front and 42 for the
  // back. The bound prevents overflow at the largest int.
  if (kind == xsQualitronic && actualSide == "Back" && number < 2147483647) ++number;
  TMeasurementRaw m = rawscan::NewRawRecord(number, actualSide, instrument);
  // Replaces the name that NewRawRecord took from the instrument; other senders keep that name.
  switch (kind) {
    case xsWebTech: m.InstrumentName = "Webtech"; break;
    case xsGICS: m.InstrumentName = "GICS"; break;
    case xsDAC: m.InstrumentName = "Inline QC Camera"; break;
    case xsQualitronic: m.InstrumentName = "KBA"; break;
    default: break;
  }
  m.WebSpeed = webSpeed;
  // This sender's patches are computed under the inline instrument's conditions, although the
  // record's head still describes the other instrument.
  const TInstrument& patchInstrument = kind == xsQualitronic ? instrumentInline : instrument;
  m.Patches.reserve(patches.size());
  for (const TPatchFromInstrument& patch : patches) m.Patches.push_back(CompleteRawPatch(patch, patchInstrument));
  // One infinite or NaN value rejects the whole measurement by an exception, not just its patch.
  rawscan::CheckFinite(m, kWhat);
  return m;
}

TJobIndexDoc TMeasurement::CreateJobFromXml(std::string_view /*source*/) { return TJobIndexDoc(); }

}  // namespace vel
