/*
 * Builds the parts that the target-set imports have in common and turns text from a file into
 * checked values. An import begins with CommonStart, makes each ink with NewInkTarget and then
 * fills it through SetLab, SetToneValueTargets and, where ids are wanted, SetIdentity.
 * NewInkTarget has to come first, because the tone value and identity steps work from the colour
 * id it sets. Number text passes through ReadNumber, which throws instead of handing on a value
 * that later conversions could not take. Nothing is kept between calls.
 */
#include "colour/TargetsetImport.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "colour/Colors.h"
#include "common/Str.h"

namespace vel::targetsetimport {

TTargetsetDoc CommonStart(const TJson& cmy1Points, const TJson& cmy2Points, const TJson& cmy3Points,
                          const TJson& cmy4Points, const TJson& cmy5Points, const std::string& grayStandard) {
  // The defaults come from a round trip through JSON, so rules applied on reading hold as well: a
  // regression slope b of 0 becomes 1.
  TTargetsetDoc doc = WithDefaults<TTargetsetDoc>();
  doc.inks = TJson::object();
  if (grayStandard == "G7") doc.gray_setup = "G7";
  doc.grays = TJson::array({cmy1Points, cmy2Points, cmy3Points, cmy4Points, cmy5Points});
  doc.tints = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  return doc;
}

bool IsProcessInk(std::string_view colourId) {
  return colourId == "black" || colourId == "cyan" || colourId == "magenta" || colourId == "yellow";
}

std::string DisplayName(std::string_view colourId) {
  struct TName {
    std::string_view id, name;
  };
  static constexpr TName kNames[] = {
      {"black", "Black"},       {"cyan", "Cyan"},          {"magenta", "Magenta"},   {"yellow", "Yellow"},
      {"cm", "Blue (C+M)"},     {"cy", "Green (C+Y)"},     {"my", "Red (M+Y)"},      {"cmy", "CMY"},
      {"cmy1", "Gray 1"},       {"cmy2", "Gray 2"},        {"cmy3", "Gray 3"},       {"cmy4", "Gray 4"},
      {"cmy5", "Gray 5"},       {"cmyk", "CMYK"},          {"paper", "Paper"},
  };
  for (const TName& entry : kNames) {
    if (entry.id == colourId) return std::string(entry.name);
  }
  // An id outside the table, also one in other letter case, serves as its own name.
  return std::string(colourId);
}

std::string Channel(std::string_view colourId) {
  if (colourId == "black") return "K";
  if (colourId == "cyan") return "C";
  if (colourId == "magenta") return "M";
  if (colourId == "yellow") return "Y";
  return "";
}

TInkTargetDoc NewInkTarget(const std::string& colourId) {
  TInkTargetDoc ink = WithDefaults<TInkTargetDoc>();
  ink.color_id = colourId;
  ink.color = DisplayName(colourId);
  ink.channel = Channel(colourId);
  return ink;
}

void SetLab(TInkTargetDoc& ink, const TLAB& lab) {
  ink.lab.target = {lab.L, lab.a, lab.b};
  const TRGB rgb = TColors::XYZToRGB(TColors::LABToXYZ(lab));
  ink.rgb = {rgb.R, rgb.G, rgb.B};
  ink.hex = fmt::format("rgb({},{},{})", rgb.R, rgb.G, rgb.B);
  // Dark text goes on light colours: L 80 gives black text, while L 75 exactly still gives white.
  ink.hex_text = lab.L > 75 ? "#000000" : "#FFFFFF";
}

namespace {

// Anything that is not black, cyan or magenta gets the yellow curve, so the caller must have
// checked for a process ink first.
const std::string& CurveOf(std::string_view colourId, const TToneCurves& curves) {
  if (colourId == "black") return curves.black;
  if (colourId == "cyan") return curves.cyan;
  if (colourId == "magenta") return curves.magenta;
  return curves.yellow;
}

// A tone value position: a whole number in decimal text.
std::int32_t Position(const std::string& text) {
  const double value = ReadNumber(text, fmt::format("Tone value position \"{}\"", text), false);
  // "20" and "20.0" pass as 20, "12.5" is refused. The range test has to precede the cast, which
  // is undefined for a value that does not fit.
  if (value != std::trunc(value) || std::fabs(value) > std::numeric_limits<std::int32_t>::max()) {
    throw EGeneralError(fmt::format("Tone value position \"{}\" is not a whole number", text));
  }
  return static_cast<std::int32_t>(value);
}

// Takes a JSON number as it is and number text through ReadNumber; empty text, null and booleans
// throw.
double TargetValue(const TJson& value, const std::string& position) {
  if (value.is_number()) return value.get<double>();
  const std::string what = fmt::format("Tone value target at {}", position);
  if (value.is_string()) return ReadNumber(value.get_ref<const std::string&>(), what, false);
  throw EGeneralError(what + " is not a number");
}

}  // namespace

void SetToneValueTargets(TInkTargetDoc& ink, const TToneCurves& curves) {
  if (!IsProcessInk(ink.color_id)) return;
  const std::string& curve = CurveOf(ink.color_id, curves);
  ink.dotgain.curve = curve;
  // Cleared before the lookup, so a second call does not add to the first, and a curve name that
  // is not in the table leaves the ink with no targets.
  ink.dotgain.targets.clear();
  if (!curves.tvi.is_object()) return;
  const auto found = curves.tvi.find(curve);
  if (found == curves.tvi.end() || !found->is_object()) return;
  for (const auto& [position, target] : found->items()) {
    TInkTargetDotgainDisplay entry;
    entry.point = Position(position);
    entry.target = TargetValue(target, position);
    entry.tolerance = {4, 5};
    ink.dotgain.targets.push_back(std::move(entry));
  }
}

void SetIdentity(TInkTargetDoc& ink, const std::string& targetsetId) {
  ink._id = targetsetId + "_" + ink.color_id;
  ink.targetset_id = targetsetId;
  ink.color_lowercase = ink.color_id;
  for (char& c : ink.color_lowercase) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

double ReadNumber(std::string_view text, std::string_view what, bool emptyIsZero) {
  std::string_view trimmed = text;
  while (!trimmed.empty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove_prefix(1);
  while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.remove_suffix(1);
  if (trimmed.empty()) {
    if (emptyIsZero) return 0;
    throw EGeneralError(fmt::format("{} is empty", what));
  }
  // NaN as the fallback lets one test below catch both unreadable text and numbers that are not
  // finite.
  const double value = TStr(std::string(trimmed)).ToDoubleSafe(std::numeric_limits<double>::quiet_NaN());
  // Values beyond this cannot be colour data and would overflow the
  // conversions that follow.
  constexpr double kLimit = 1e9;
  if (!std::isfinite(value) || std::fabs(value) > kLimit) {
    throw EGeneralError(fmt::format("{} is not a number", what));
  }
  return value;
}

void CheckDocumentId(const std::string& id) {
  bool control = false;
  // The unsigned type matters: as a signed char, the bytes of a UTF-8 letter could be negative and
  // would count as control characters.
  for (unsigned char c : id) control = control || c < 0x20 || c == 0x7F;
  if (id.empty() || id.front() == '_' || control) {
    throw EGeneralError("The target set name must not be empty, begin with \"_\" or hold control characters");
  }
}

std::string PercentText(const TJson& value) {
  if (value.is_string()) return value.get<std::string>();
  if (value.is_number_integer()) return std::to_string(value.get<std::int64_t>());
  if (value.is_number_unsigned()) return std::to_string(value.get<std::uint64_t>());
  if (value.is_number_float()) {
    const double v = value.get<double>();
    // 25.0 gives "25" just as the integer 25 does, while 12.5 gives empty text. The 1e15 bound
    // keeps the cast within 64 bits.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 1e15) {
      return std::to_string(static_cast<std::int64_t>(v));
    }
  }
  return "";
}

}  // namespace vel::targetsetimport
