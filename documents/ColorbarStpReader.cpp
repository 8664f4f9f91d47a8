// Strip text: comma-separated lines; "Name", "Number Colors", "Number
// Patches" and "Default Width" settings, then one patch per line between
// START_STRIP and END_STRIP: its code followed by one tint per ink
// (K, C, M, Y, then the spots).
#include <algorithm>

#include "common/Str.h"
#include "documents/ColorbarReaders.h"
#include "documents/DocText.h"

namespace vel::colorbarimport {

namespace {

constexpr std::string_view kKind = "STP";

// Splits a line at commas into trimmed views, so the line's text must outlive them. There is at
// least one field, even for an empty line, which is why the callers may read fields[0] unchecked.
// "DP,0,50,0,0,," gives five fields.
std::vector<std::string_view> Fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t pos = 0;
  while (true) {
    const auto end = line.find(',', pos);
    // For the last field end is npos; substr cuts the oversized length at the end of the line.
    fields.push_back(doctext::Trim(line.substr(pos, end - pos)));
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  while (fields.size() > 1 && fields.back().empty()) fields.pop_back();  // trailing commas
  return fields;
}

std::string Where(std::size_t lineIndex) { return "line " + std::to_string(lineIndex + 1); }

// Derives type, ink and definition from the patch code and the tints, so separation must be filled
// before the call. The index of a tint is its ink: SD with 0,0,0,0,100 gives ink 4, type Spot and
// definition S1. An SD or DP patch whose tints are all 0 keeps ink -1 and gets no definition here.
void ClassifyPatch(const TColorbarDoc& bar, TColorbarPatch& patch, const std::string& code) {
  const auto& tints = patch.separation;
  const auto firstTint = std::find_if(tints.begin(), tints.end(), [](int t) { return t != 0; });
  const int firstInk = firstTint == tints.end() ? -1 : static_cast<int>(firstTint - tints.begin());
  patch.ink = -1;
  if (code == "SD") {
    patch.ink = firstInk;
    patch.patch_type = firstInk >= 4 ? "Spot" : "Solid";
    if (firstInk >= 0) patch.definition = InkName(firstInk);
  } else if (code == "CAL") {
    patch.patch_type = "Paper";
  } else if (code == "DP") {
    patch.patch_type = "TVI";
    patch.ink = firstInk;
    if (firstInk >= 0) patch.definition = bar.raster.ZoneOf(*firstTint);
  } else if (code == "CM" || code == "CY" || code == "MY") {
    patch.patch_type = code;
  } else if (code == "GB") {
    patch.patch_type = "Gray";
    // Index 1 is cyan; a bar with a single ink has none and is looked up with 0.
    patch.definition = bar.grays.ZoneOf(tints.size() > 1 ? tints[1] : 0);
  } else {
    patch.patch_type = "NU";
  }
}

}  // namespace

TColorbarDoc ReadStp(std::string_view text, const std::string& filePath) {
  TColorbarDoc bar;
  const auto lines = SplitLines(text);
  std::size_t i = 0;
  bool started = false;
  for (; i < lines.size(); ++i) {
    const auto fields = Fields(lines[i]);
    const std::string key = doctext::Lower(fields[0]);
    const std::string_view value = fields.size() > 1 ? fields[1] : std::string_view();
    if (key == "start_strip") {
      started = true;
      // Steps past START_STRIP so that the patch loop begins at the line after it.
      ++i;
      break;
    }
    if (key == "name") {
      bar.name = value;
      bar._id = "colorbar_" + bar.name;
    } else if (key == "number colors") {
      bar.inks = WholeNumber(value);
      if (bar.inks < 1 || bar.inks > kMaxInks) {
        Fail(kKind, filePath, Where(i), "Number Colors must be 1 to " + std::to_string(kMaxInks));
      }
    } else if (key == "number patches") {
      bar.patches = WholeNumber(value);
    } else if (key == "default width") {
      bar.patch_width_mm = TStr(std::string(value)).ToDoubleSafe(0);
    }
  }
  if (!started) Fail(kKind, filePath, Where(lines.size()), "no START_STRIP line");
  // A stated 0 has already failed above, so 0 here means the setting never came. i was moved past
  // START_STRIP, hence i - 1 for its line.
  if (bar.inks == 0) Fail(kKind, filePath, Where(i - 1), "no Number Colors line before START_STRIP");

  bool ended = false;
  for (; i < lines.size(); ++i) {
    if (doctext::Trim(lines[i]).empty()) continue;
    const auto fields = Fields(lines[i]);
    std::string code = std::string(fields[0]);
    for (char& c : code) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    if (code == "END_STRIP") {
      ended = true;
      break;
    }
    // One field is the code and the others are tints, so four inks need five fields. Trailing
    // empty fields are gone by now and count as missing tints.
    if (fields.size() != static_cast<std::size_t>(bar.inks) + 1) {
      Fail(kKind, filePath, Where(i),
           std::to_string(fields.size() - 1) + " tints for " + std::to_string(bar.inks) + " inks");
    }
    TColorbarPatch patch;
    patch.separation.reserve(static_cast<std::size_t>(bar.inks));
    for (std::size_t f = 1; f < fields.size(); ++f) patch.separation.push_back(WholeNumber(fields[f]));
    ClassifyPatch(bar, patch, code);
    bar.sequence.push_back(std::move(patch));
  }
  if (!ended) Fail(kKind, filePath, Where(lines.size()), "no END_STRIP line");
  return bar;
}

}  // namespace vel::colorbarimport
