// CBF colour-bar text: "key = value" header lines, then the patch codes
// separated by "|" between the lines "Strip Start" and "Strip End".
#include <algorithm>
#include <optional>

#include "common/Str.h"
#include "documents/ColorbarReaders.h"
#include "documents/DocText.h"

namespace vel::colorbarimport {

namespace {

constexpr std::string_view kKind = "CBF";

// Changes ASCII letters only, whatever the locale, so the bytes of a UTF-8 character stay intact.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Ink index of "K", "C", "M", "Y" or a spot number 1..maxSpot.
std::optional<int> InkOf(std::string_view code, int maxSpot) {
  // The order of the letters is the ink order: the position found is the ink index, so "K" gives 0
  // and "Y" gives 3.
  static constexpr std::string_view kProcess = "KCMY";
  if (code.size() == 1 && kProcess.find(code[0]) != std::string_view::npos) {
    return static_cast<int>(kProcess.find(code[0]));
  }
  int spot = 0;
  // A maxSpot of 0 admits process inks only. The test for '+' turns down codes such as "S+1". Spot
  // numbers follow the four process inks, so spot 1 becomes ink 4.
  if (!code.empty() && code[0] != '+' && doctext::ParseInt(code, spot) && spot >= 1 && spot <= maxSpot) {
    return 3 + spot;
  }
  return std::nullopt;
}

// Ties a zone's code letter and name to its tint and grey aims through member pointers, so header
// lines and patch codes go through the same table.
struct Zone {
  char letter;
  const char* name;
  std::int32_t TColorbarRaster::*tint;
  TGrayArray TGrayDefinition::*aims;
};

// 'S' is not a zone letter here; it introduces the solid, spot, slur and overprint codes. Shadow
// therefore goes by 'D'.
constexpr Zone kZones[] = {{'L', "HighLight", &TColorbarRaster::HighLight, &TGrayDefinition::HighLight},
                           {'Q', "Quarter", &TColorbarRaster::Quarter, &TGrayDefinition::Quarter},
                           {'H', "Half", &TColorbarRaster::Half, &TGrayDefinition::Half},
                           {'T', "TriQuarter", &TColorbarRaster::TriQuarter, &TGrayDefinition::TriQuarter},
                           {'D', "Shadow", &TColorbarRaster::Shadow, &TGrayDefinition::Shadow}};

const Zone* ZoneOfLetter(char letter) {
  for (const auto& zone : kZones) {
    if (zone.letter == letter) return &zone;
  }
  return nullptr;
}

// A patch decoded from its code; separations are sized afterwards.
struct Decoded {
  TColorbarPatch patch;
  std::vector<std::pair<int, int>> tints;  // ink index, tint
};

// Turns one upper-case code into a patch, or returns nothing for an unknown code. Raster tints and
// grey aims are taken from the bar at this moment, so the header lines must have been read first.
std::optional<Decoded> Decode(const std::string& code, const TColorbarDoc& bar) {
  Decoded d;
  TColorbarPatch& p = d.patch;
  // Stays -1 for patches that belong to no single ink: paper, trigger, overprint and grey patches
  // and "NU".
  p.ink = -1;
  if (code == "NU") {
    p.patch_type = "NU";
    return d;
  }
  if (code == "PW" || code == "PAPER") {
    p.patch_type = "Paper";
    return d;
  }
  if (code == "TRIGGER") {  // written by our own CBF export for trigger patches
    p.patch_type = "Trig";
    return d;
  }
  if (code == "SCM" || code == "SCY" || code == "SMY") {
    p.patch_type = code.substr(1);
    // The condition above admits only the letters C, M and Y here, so both lookups yield an ink.
    // "SCM" gives type "CM" with inks 1 and 2 at 100.
    const auto first = InkOf(code.substr(1, 1), 0);
    const auto second = InkOf(code.substr(2, 1), 0);
    d.tints = {{*first, 100}, {*second, 100}};
    return d;
  }
  // With the header line "Quarter Gray = 25 19 18", the code "QCMY" gives cyan 25, magenta 19 and
  // yellow 18. 'S' takes the Solid aims, which have no entry in the zone table.
  if (code.size() == 4 && code.substr(1) == "CMY") {
    const std::string_view zoneName = code[0] == 'S' ? "Solid" : "";
    const Zone* zone = ZoneOfLetter(code[0]);
    if (!zone && zoneName.empty()) return std::nullopt;
    const TGrayArray& aims = zone ? bar.grays.*zone->aims : bar.grays.Solid;
    p.patch_type = "Gray";
    p.definition = zone ? zone->name : std::string(zoneName);
    for (int i = 0; i < 3; ++i) {
      // Missing aims count as 0, and the cast below drops any fraction.
      const double aim = i < static_cast<int>(aims.size()) ? aims[i] : 0;
      d.tints.emplace_back(1 + i, static_cast<int>(aim));
    }
    return d;
  }
  if (code.size() >= 3 && (code.starts_with("SH") || code.starts_with("SV"))) {
    // "SH5" gives type "Slur90" on ink 8 with the definition "S5". When no ink follows, the code
    // falls through to the tests below.
    if (const auto ink = InkOf(std::string_view(code).substr(2), 8)) {
      p.patch_type = code[1] == 'H' ? "Slur90" : "Slur0";
      p.ink = *ink;
      p.definition = InkName(*ink);
      d.tints = {{*ink, 100}};
      return d;
    }
  }
  if (code.size() >= 2 && code[0] == 'S') {
    // Process inks must be tried before spots, because the wider lookup below also accepts K, C, M
    // and Y and would label "SK" as a spot.
    if (const auto ink = InkOf(std::string_view(code).substr(1), 0); ink) {
      p.patch_type = "Solid";
      p.ink = *ink;
      p.definition = InkName(*ink);
      d.tints = {{*ink, 100}};
      return d;
    }
    if (const auto ink = InkOf(std::string_view(code).substr(1), 12); ink) {
      p.patch_type = "Spot";
      p.ink = *ink;
      p.definition = code;
      d.tints = {{*ink, 100}};
      return d;
    }
  }
  // "QC" is cyan at the bar's Quarter tint, and "H3" is ink 6 at the Half tint.
  if (const Zone* zone = code.size() >= 2 ? ZoneOfLetter(code[0]) : nullptr) {
    if (const auto ink = InkOf(std::string_view(code).substr(1), 8)) {
      p.patch_type = "TVI";
      p.ink = *ink;
      p.definition = zone->name;
      d.tints = {{*ink, bar.raster.*zone->tint}};
      return d;
    }
  }
  return std::nullopt;
}

// Line indexes count from 0, but messages count from 1.
std::string Where(std::size_t lineIndex) { return "line " + std::to_string(lineIndex + 1); }

// Unknown keys are ignored, and a repeated key overwrites the earlier value. Numbers that can't be
// read become 0.
void ReadHeaderValue(TColorbarDoc& bar, std::string_view key, std::string_view value, const std::string& filePath,
                     std::size_t lineIndex) {
  const auto number = [&] { return TStr(std::string(value)).ToDoubleSafe(0); };
  if (key == "Name") {
    bar.name = value;
    bar._id = "colorbar_" + bar.name;
  } else if (key == "Default Width") {
    bar.patch_width_mm = number();
  } else if (key == "Patch Height") {
    bar.height_mm = number();
  } else if (key == "Colorbar Length") {
    bar.length = number();
  } else if (key.ends_with(" Raster")) {
    // Cuts off the seven characters of " Raster", so "Quarter Raster" is matched as "Quarter".
    const std::string_view zoneName = key.substr(0, key.size() - 7);
    for (const auto& zone : kZones) {
      if (zoneName == zone.name) bar.raster.*zone.tint = WholeNumber(value);
    }
  } else if (key.ends_with(" Gray")) {
    const std::string_view zoneName = key.substr(0, key.size() - 5);
    TGrayArray* aims = zoneName == "Solid" ? &bar.grays.Solid : nullptr;
    for (const auto& zone : kZones) {
      if (zoneName == zone.name) aims = &(bar.grays.*zone.aims);
    }
    if (!aims) return;
    const std::vector<int> tints = WholeNumbers(value);
    // The three tints are later read by position as cyan, magenta and yellow, so a shorter or
    // longer list is refused.
    if (tints.size() != 3) Fail(kKind, filePath, Where(lineIndex), std::string(key) + " needs three tints (C M Y)");
    aims->assign(tints.begin(), tints.end());
  }
}

}  // namespace

// Works in three steps: header lines, patch codes, then sizing of the separations. The line index
// runs on from the first loop into the second.
TColorbarDoc ReadCbf(std::string_view text, const std::string& filePath) {
  TColorbarDoc bar;
  const auto lines = SplitLines(text);
  std::size_t i = 0;
  bool started = false;
  for (; i < lines.size(); ++i) {
    const std::string_view line = doctext::Trim(lines[i]);
    if (line.empty() || line.front() == '%') continue;
    if (doctext::Lower(line) == "strip start") {
      started = true;
      // The break skips the loop's own increment, so the index is moved past the start line here.
      ++i;
      break;
    }
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) Fail(kKind, filePath, Where(i), "expected \"key = value\"");
    ReadHeaderValue(bar, doctext::Trim(line.substr(0, equals)), doctext::Trim(line.substr(equals + 1)), filePath, i);
  }
  if (!started) Fail(kKind, filePath, Where(lines.size()), "no \"Strip Start\" line");

  std::vector<Decoded> decoded;
  bool ended = false;
  for (; i < lines.size(); ++i) {
    const std::string_view line = doctext::Trim(lines[i]);
    if (doctext::Lower(line) == "strip end") {
      ended = true;
      break;
    }
    std::size_t pos = 0;
    while (pos <= line.size()) {
      // Without a further '|' the code runs to the end of the line. Empty pieces, as in "SK||SC"
      // or on a blank line, are skipped below.
      const auto bar_end = std::min(line.find('|', pos), line.size());
      const std::string code = Upper(doctext::Trim(line.substr(pos, bar_end - pos)));
      pos = bar_end + 1;
      if (code.empty()) continue;
      auto patch = Decode(code, bar);
      // Fail throws, so the patch is present when it is moved on the next line.
      if (!patch) Fail(kKind, filePath, Where(i), "unknown patch code \"" + code + "\"");
      decoded.push_back(std::move(*patch));
    }
  }
  if (!ended) Fail(kKind, filePath, Where(lines.size()), "no \"Strip End\" line");

  // Every separation covers the process inks and the highest spot used.
  int highestInk = 3;
  // The separation length is known only after the last patch. For "SK|S2|QC" the highest ink is 5,
  // so the bar has 6 inks and each patch gets 6 entries.
  for (const auto& d : decoded) {
    for (const auto& [ink, tint] : d.tints) highestInk = std::max(highestInk, ink);
  }
  // The ink count the colour-bar exports write: one ink per separation entry.
  bar.inks = highestInk + 1;
  bar.sequence.reserve(decoded.size());
  for (auto& d : decoded) {
    d.patch.separation.assign(static_cast<std::size_t>(highestInk) + 1, 0);
    // Inks a patch doesn't use keep the 0 assigned above.
    for (const auto& [ink, tint] : d.tints) d.patch.separation[static_cast<std::size_t>(ink)] = tint;
    bar.sequence.push_back(std::move(d.patch));
  }
  return bar;
}

}  // namespace vel::colorbarimport
