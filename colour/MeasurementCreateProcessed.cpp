// The raw-to-processed builder: the job's colour bar laid over a raw
// measurement gives every patch its key, ink, unit and targets; then the
// paper reference, tone values, best-match densities, substrate-corrected
// aims and the OK sheet check per key.
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "colour/BestMatchSearch.h"
#include "colour/Colors.h"
#include "colour/Measurement.h"
#include "colour/MeasurementRawSupport.h"
#include "colour/MeasurementSteps.h"
#include "colour/TextItems.h"
#include "common/Rounding.h"
#include "documents/DocText.h"

namespace vel {

namespace {

// Builds the processed measurement in passes whose order matters. The patch loop classifies each
// patch by its place on the colour bar and collects paper readings; the paper reference is then
// settled, and after it come tone values, the OK sheet check and the best-match searches, which
// need that paper or the final keys. The steps object carries settings and paper densities from
// the loop to the tone value pass. The small helpers read loosely structured JSON targets,
// answering a missing or mistyped member with null, an empty text or 0, and average the paper
// entries.
constexpr double kNoPaperDeltaE = 100000;

// The comparison is exact and lower case; any other name is handled as a spot ink and gets its
// density from SpotDensity.
bool IsProcessInk(std::string_view ink) {
  return ink == "black" || ink == "cyan" || ink == "magenta" || ink == "yellow";
}

// The pointer leads into the object itself, so it holds only while that object lives unchanged.
const TJson* Member(const TJson& object, const std::string& name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// Accepts a null target, so a Member result can be passed straight in. Anything but exactly three
// numbers gives no colour at all, never a partly filled one.
std::optional<TLAB> LabOf(const TJson* target, const char* name = "lab_target") {
  if (!target) return std::nullopt;
  const TJson* lab = Member(*target, name);
  if (!lab || !lab->is_array() || lab->size() != 3) return std::nullopt;
  for (const TJson& v : *lab)
    if (!v.is_number()) return std::nullopt;
  return TLAB{(*lab)[0].get<double>(), (*lab)[1].get<double>(), (*lab)[2].get<double>()};
}

std::string TextOf(const TJson* object, const char* name) {
  if (!object) return "";
  const TJson* value = Member(*object, name);
  return value && value->is_string() ? value->get<std::string>() : "";
}

// A missing target and a target of 0 look alike. In the bare-paper test a paper without a density
// target is therefore compared with 0.
double DensityTargetOf(const TJson* target) {
  if (!target) return 0;
  const TJson* density = Member(*target, "density");
  const TJson* value = density ? Member(*density, "target") : nullptr;
  return value && value->is_number() ? value->get<double>() : 0;
}

// The regression member of a density channel letter; an ink name stays.
std::string RegressionMemberOf(const std::string& channel) {
  if (channel == "K") return "black";
  if (channel == "C") return "cyan";
  if (channel == "M") return "magenta";
  if (channel == "Y") return "yellow";
  return channel;
}

// The density of a spot ink's patch: the density of the ink's channel when
// its target names one, else the spectral density.
double SpotDensity(const TPatchProcessed& patch, const std::string& channel) {
  // A throwaway patch typed as Spot, because tone patches of spot inks come through here too and
  // must be read the same way. The source patch stays untouched.
  TPatchProcessed spot;
  spot.PatchType = "Spot";
  spot.InkChannel = channel;
  spot.CMYK = patch.CMYK;
  spot.SpectralDensity = patch.SpectralDensity;
  return TPatchProcessed::GetDensity(spot);
}

// The density after the target set's regression of that member, when it
// has one.
double Regressed(const TTargetsetDoc& targetset, const std::string& member, double density) {
  return targetset.IsDensityRegressionEnabled(member) ? targetset.ApplyDensityRegression(member, density) : density;
}

// Tints {0, 50, 0} become "0 50 0" and an empty list becomes "". The key layout compares these
// texts for equality, so both sides must be built here.
std::string SeparationText(const std::vector<std::int32_t>& separation) {
  std::string text;
  for (const int tint : separation) text += (text.empty() ? "" : " ") + std::to_string(tint);
  return text;
}

// One paper reading. The number serves the nearest-paper choice and the density goes into the
// sheet's average; the instrument's own white leaves density at 0.
struct TPaperEntry {
  int number = 0;
  TRemission remission;
  TLAB lab;
  double density = 0;
};

// The instrument's own paper white: number 1000, or none when its values
// cannot be read.
std::optional<TPaperEntry> ReferencePaperPatch(const TInstrument& instrument, const TJson* paperDoc) {
  TPaperEntry paper;
  paper.number = 1000;
  paper.remission = rawscan::NumbersOf(instrument.white_paper_remission);
  const std::vector<double> lab = rawscan::NumbersOf(instrument.white_paper_lab);
  if (lab.size() == 3) paper.lab = {lab[0], lab[1], lab[2]};
  // A lightness of 0 counts as not given, and the paper document's own target then stands in for
  // it.
  if (paper.lab.L == 0 && paperDoc && paperDoc->is_object() && !paperDoc->empty()) {
    const TJson* labDoc = Member(*paperDoc, "lab");
    if (const auto target = labDoc ? LabOf(labDoc, "target") : std::nullopt) paper.lab = *target;
  }
  // Either a reflectance or a colour is enough; only when both are missing is there no reference.
  if (paper.remission.empty() && paper.lab.L == 0) return std::nullopt;
  return paper;
}

double AverageDominantDensity(const std::vector<TPaperEntry>& list) {
  if (list.empty()) return 0;
  double sum = 0;
  for (const TPaperEntry& p : list) sum += p.density;
  return RoundHalfEven(sum / static_cast<double>(list.size()), 2);
}

TLAB AverageLAB(const std::vector<TPaperEntry>& list) {
  if (list.empty()) return {};
  TLAB sum;
  for (const TPaperEntry& p : list) sum.L += p.lab.L, sum.a += p.lab.a, sum.b += p.lab.b;
  const double n = static_cast<double>(list.size());
  return {RoundHalfEven(sum.L / n, 2), RoundHalfEven(sum.a / n, 2), RoundHalfEven(sum.b / n, 2)};
}

// Entries with fewer than 31 bands are left out of both the sum and the count, so they do not pull
// the mean down: bands of 0.80 and 0.84 beside an entry without reflectance give 0.82. Bands past
// the 31st are ignored, and the result is empty when no entry qualifies.
TRemission AverageRemission(const std::vector<TPaperEntry>& list) {
  TRemission sum(31, 0);
  int count = 0;
  for (const TPaperEntry& p : list) {
    if (p.remission.size() < 31) continue;
    for (std::size_t i = 0; i < 31; ++i) sum[i] += p.remission[i];
    ++count;
  }
  if (count == 0) return {};
  for (double& v : sum) v = RoundHalfEven(v / count, 4);
  return sum;
}

// Largest minus smallest per-ink average tone value of cyan, magenta and
// yellow at the position.
std::optional<double> SpreadOfAverages(const std::vector<TPatchProcessed>& patches, int position) {
  // Averaging per ink first keeps an ink with many patches from weighing more. Cyan at 14 and 16,
  // magenta at 18 and yellow at 17 give averages 15, 18 and 17, so a spread of 3. A single ink
  // gives 0; no value is returned only when none of the three has a patch at the position.
  std::map<std::string, std::pair<double, int>> sums;
  for (const TPatchProcessed& p : patches) {
    if (p.PatchType != "TVI" || p.TVIPosition != position) continue;
    const std::string ink = doctext::Lower(p.InkName);
    if (ink != "cyan" && ink != "magenta" && ink != "yellow") continue;
    sums[ink].first += p.TVICalculatedValue;
    ++sums[ink].second;
  }
  if (sums.empty()) return std::nullopt;
  double low = 1e300, high = -1e300;
  for (const auto& [ink, sum] : sums) {
    const double average = sum.first / sum.second;
    low = std::min(low, average);
    high = std::max(high, average);
  }
  return high - low;
}

}  // namespace

TMeasurementProcessed TMeasurement::CreateProcessed(const TMeasurementRaw& raw, const TPressDoc& press,
                                                    const TColorbarDoc& colorbar, int firstPatch,
                                                    const TInstrument& instrument, const TJson& okSheet,
                                                    const TTargetsetDoc& targetset, const TJson& it,
                                                    const TMeasurementParseParams& params, TJson& autoKeyStatus) {
  // "No first patch" from the detection would wrap the bar silently.
  if (firstPatch < 1) throw EGeneralError(fmt::format("Invalid first patch {} for the colour bar", firstPatch));
  if (colorbar.sequence.empty()) throw EGeneralError("The colour bar \"" + colorbar.name + "\" has no patches");
  rawscan::CheckPatchCount(raw.Patches.size(), "the raw measurement");
  // Counts patch numbers, not patches: numbers 5 to 14 span 10 even with gaps. The wide type keeps
  // the subtraction from overflowing, and the range check makes the later cast to int harmless. A
  // span below 1 means the last number lies before the first.
  long long span = 0;
  if (!raw.Patches.empty()) {
    span = static_cast<long long>(raw.Patches.back().Number) - raw.Patches.front().Number + 1;
    if (span < 1 || span > static_cast<long long>(kMaxScanPatches))
      throw EGeneralError(fmt::format("Patch numbers of the raw measurement span {} patches", span));
  }

  TMeasurementProcessed m;
  m._id = "measurement_" + std::to_string(raw.Number);
  m._type = "processed-measurement";
  m.Number = raw.Number;
  m.Side = raw.Side;
  m.Timestamp = raw.Timestamp;
  m.Illuminant = raw.Illuminant;
  m.Observer = raw.Observer;
  m.ScanCondition = raw.ScanCondition;
  m.DensityFilter = raw.DensityFilter;
  m.InstrumentName = raw.InstrumentName;
  m.DensityPolarizationFilter = raw.DensityPolarizationFilter;
  m.DensityWhiteReference = raw.DensityWhiteReference;
  m.ColorimetricPolarizationFilter = raw.ColorimetricPolarizationFilter;
  m.ColorimetricWhiteReference = raw.ColorimetricWhiteReference;
  m.Backing = raw.Backing;
  m.WebSpeed = raw.WebSpeed;
  m.SheetCounter = raw.SheetCounter;
  m.PressKeys = press.ink_keys.count;
  m.FirstPatch = firstPatch;
  m.PatchWidth = colorbar.patch_width_mm;
  m.PatchHeight = colorbar.height_mm;
  m.InksRGB = TJson::object();

  // One entry per number of the span, gaps included, so it is indexed by distance from the first
  // number and not by index in raw.Patches.
  const std::vector<int> keys = AssignKeysToPatches(press, colorbar, static_cast<int>(span));

  // Units of the side: the front takes the units before the perfector
  // position, the back the rest; a unit is numbered by its place in the list.
  const bool perfecting = press.perfector_position >= 1;
  const std::vector<TPressUnit>& units = perfecting ? press.unit_perfecting : press.unit_nonperfecting;
  std::size_t unitFrom = 0, unitTo = units.size();
  if (perfecting) {
    // The minimum keeps the split inside the list. With 8 units and position 4, the front gets
    // units 1 to 4 and the back 5 to 8, since numbering runs on across the sides.
    const std::size_t split = std::min(units.size(), static_cast<std::size_t>(press.perfector_position));
    if (m.Side == "Front")
      unitTo = split;
    else
      unitFrom = split;
  }
  std::map<std::string, int> unitOfInk;
  for (std::size_t i = unitFrom; i < unitTo; ++i) {
    const TPressUnit& unit = units[i];
    // emplace keeps the first unit when an ink stands on two; a later one is reached only through
    // a unit number written into the assignment.
    unitOfInk.emplace(unit.color_name, static_cast<int>(i + 1));
    if (unit.color_name == "empty") continue;
    m.Inks.push_back(unit.color_name);
    m.InksOnPress.push_back(unit.alias.empty() ? unit.color_name : unit.alias);
  }

  const TJson* paperTarget = Member(it, "paper");
  const std::optional<TLAB> paperTargetLab = LabOf(paperTarget);
  const std::string formulaOfSet = targetset.delta_e_formula;
  const TInstrumentConditions conditions = rawscan::ConditionsOf(instrument);

  // The shared per-patch steps look tone zones and grey codes up in an
  // auto-match record: the colour bar's own raster and greys stand in.
  TAutoMatchDoc barZones;
  barZones.raster = colorbar.raster;
  barZones.grays = colorbar.grays;
  const TJson noAliases = TJson::object();
  TMeasurementSteps steps(press, it, formulaOfSet, targetset.tvi_formula, barZones, noAliases);
  // Must be set before the first tone patch is processed.
  if (params.IsReprocess) steps.SetDensityMethodOnly();

  // Channel index -> assigned ink (the first assignment of the channel).
  auto assignedInk = [&colorbar](int inkIndex) -> std::optional<std::string> {
    // Any index outside 0 to 11 counts as a channel without ink, which sends a solid to the
    // bare-paper test.
    if (inkIndex < 0 || inkIndex > 11) return std::nullopt;
    const std::string code = TColorbarDoc::InkCode(inkIndex);
    for (const TColorbarAssignment& a : colorbar.spot_assignment)
      if (a.patch == code) return a.spot;
    return std::nullopt;
  };

  // paperList takes patches the bar declares as paper; candidates takes solids without ink that
  // look like paper and is used only when paperList stays empty.
  std::vector<TPaperEntry> paperList, candidates;
  double bestCandidateDE = kNoPaperDeltaE;
  m.PaperDE2000 = kNoPaperDeltaE;
  // Scans may start at any number. If the first is 5, the offset is 4 and patch 5 counts as patch
  // 1 of the measurement.
  const int offset = raw.Patches.empty() ? 0 : raw.Patches.front().Number - 1;
  m.Patches.reserve(raw.Patches.size());
  for (const TPatchRaw& r : raw.Patches) {
    TPatchProcessed& p = m.Patches.emplace_back();
    p.Number = r.Number;
    p.Remission = r.Remission;
    p.RemissionDensi = r.RemissionDensi;
    p.CMYK = r.CMYK;
    p.TargetCMYK = r.TargetCMYK;
    p.LAB = r.LAB;
    p.XYZ = r.XYZ;
    p.RGB = r.RGB;
    p.LCH = r.LCH;
    p.IsValid = r.IsValid;
    p.ExceptionMessage = r.ExceptionMessage;
    p.SpectralDensity = r.SpectralDensity;
    p.DominantDensity = r.DominantDensity;
    p.Position = r.Position;
    p.Key = r.Key;

    const TColorbarPatch& bar = TColorbarDoc::ReturnPatchNumber(colorbar, r.Number - offset, firstPatch);
    p.PatchType = bar.patch_type;
    p.SeparationCMYK = SeparationText(bar.separation);
    // Zero-based place in keys: with offset 4, patch 7 reads keys[2]. A key already brought by the
    // raw patch wins, and the range test also covers an empty key list.
    const long long place = static_cast<long long>(r.Number) - offset - 1;
    if (p.Key == 0 && place >= 0 && place < static_cast<long long>(keys.size()))
      p.Key = keys[static_cast<std::size_t>(place)];
    // Applies to keys from the scan as well as those from the bar.
    if (p.Key >= 1) p.Key = FlipKeyIfNecessary(p.Key, m.Side, instrument, m.PressKeys);

    // This is a reference, so assigning PatchType further down changes it too. Tests on the bar's
    // original type must come before that assignment.
    const std::string& type = p.PatchType;
    if (type == "Solid" || type == "Spot" || type == "TVI") {
      const std::optional<std::string> assigned = assignedInk(bar.ink);
      if (!assigned) {
        // A solid whose channel prints no ink may be bare paper.
        if (type != "TVI" && paperTarget && paperTargetLab && !r.Remission.empty() &&
            std::fabs(paperTargetLab->L - r.LAB.L) < 10 &&
            std::fabs(DensityTargetOf(paperTarget) - r.CMYK.K) < 0.1) {
          const double dE = TColors::DeltaE(r.LAB, *paperTargetLab, formulaOfSet, -2);
          candidates.push_back({r.Number, r.Remission, r.LAB, r.DominantDensity.Value});
          if (dE < bestCandidateDE) {
            bestCandidateDE = dE;
            m.PaperLAB = r.LAB;
          }
        }
      } else {
        std::string ink = *assigned;
        int unit = 0;
        // A unit number in the assignment wins over the press's unit list: "cyan___!5" becomes ink
        // "cyan" on unit 5. Without either, unit stays 0 and UnitNumber is not set.
        if (const std::size_t marker = ink.find("___!"); marker != std::string::npos) {
          unit = colourtext::ToInteger(std::string_view(ink).substr(marker + 4), 0);
          ink.resize(marker);
        } else if (const auto found = unitOfInk.find(ink); found != unitOfInk.end()) {
          unit = found->second;
        }
        p.InkName = ink;
        const TJson* inkTarget = Member(it, ink);
        if (ink == "N/A") p.IsValid = false;
        // A lightness of exactly -16 invalidates the patch, except for the two instruments named
        // here and when reprocessing.
        if (p.LAB.L == -16 && instrument.name != "GraphoMetronic" && instrument.name != "ColorStation" &&
            !params.IsReprocess)
          p.IsValid = false;
        if (type == "TVI") {
          // The ink's own tone formula wins over the target set's.
          const std::string ownFormula = TextOf(inkTarget, "tvi_formula");
          // Has to precede ProcessTVI so that the formula is known when this patch is processed.
          if (!ownFormula.empty()) steps.SetInkToneFormula(ink, ownFormula);
          p.TVIPosition = TColorbarDoc::ReturnTVIPosition(bar);
          if (!IsProcessInk(ink)) p.Density = SpotDensity(p, TextOf(inkTarget, "channel"));
          steps.ProcessTVI(p, m.Side);
          p.TVIZone = colorbar.GetTVIZone(p.TVIPosition);
        } else {
          p.InkChannel = TextOf(inkTarget, "channel");
          // The ink decides the type, not the bar: a bar solid printed with a spot ink becomes
          // "Spot". The later passes rely on this.
          p.PatchType = IsProcessInk(ink) ? "Solid" : "Spot";
          if (!IsProcessInk(ink)) p.Density = SpotDensity(p, p.InkChannel);
          steps.ProcessSolid(p, m.Side);
          // A spot ink borrows the regression of its channel, so channel "C" uses cyan's. Without
          // a channel its density stays as measured.
          if (IsProcessInk(ink))
            p.Density = Regressed(targetset, ink, p.Density);
          else if (!p.InkChannel.empty())
            p.Density = Regressed(targetset, RegressionMemberOf(p.InkChannel), p.Density);
          // Both lines read TargetLAB, so they must follow ProcessSolid.
          p.TargetLCH = TColors::LABToLCh(p.TargetLAB);
          p.DeltaH = TColors::DeltaH(p.LAB.a, p.LAB.b, p.TargetLAB.a, p.TargetLAB.b);
          // The OK sheet's density at the key wins over the ink target's.
          if (const TJson* ok = Member(okSheet, "density"))
            if (const TJson* perKey = Member(*ok, std::to_string(unit));
                perKey && perKey->is_array() && p.Key >= 1 && static_cast<std::size_t>(p.Key) <= perKey->size() &&
                (*perKey)[static_cast<std::size_t>(p.Key - 1)].is_number())
              p.TargetDensity = (*perKey)[static_cast<std::size_t>(p.Key - 1)].get<double>();
          // Coming last, this replaces the OK sheet's density with the target the scan itself
          // carries for the dominant channel, K for anything but C, M or Y. It also overrides
          // every earlier invalid mark on the patch.
          if (m.InstrumentName == "Webtech") {
            const std::string& channel = p.DominantDensity.Channel;
            p.TargetDensity = channel == "C"   ? p.TargetCMYK.C
                              : channel == "M" ? p.TargetCMYK.M
                              : channel == "Y" ? p.TargetCMYK.Y
                                               : p.TargetCMYK.K;
            p.IsValid = true;
          }
        }
        if (unit != 0) p.UnitNumber = unit;
      }
    } else if (type == "CM" || type == "MY" || type == "CY") {
      // The lower-case name is also the key under which the overprint's aim is looked up in the
      // last pass.
      p.InkName = doctext::Lower(type);
      steps.ProcessOverprint(p);
    } else if (type == "Gray") {
      // The second tint names the grey: separation {0, 50, 40} gives "50", and fewer than two
      // tints give an empty code.
      p.GrayCode = bar.separation.size() >= 2 ? std::to_string(bar.separation[1]) : "";
      steps.ProcessGray(p);
      // The pointers lead into the patch, so its densities change in place, after ProcessGray has
      // used the unregressed ones.
      for (const auto& [member, density] : {std::pair<const char*, double*>{"black", &p.CMYK.K},
                                            {"cyan", &p.CMYK.C}, {"magenta", &p.CMYK.M}, {"yellow", &p.CMYK.Y}})
        *density = Regressed(targetset, member, *density);
    } else if (type == "Paper") {
      p.Density = p.CMYK.K;
      steps.ProcessPaper(p);
      // Both conditions are needed: a difference of 18 at L 80 rejects the patch, while the same
      // difference at L 90 keeps it as paper.
      if (p.DeltaE > 15 && p.LAB.L < 85) {
        p.IsValid = false;
        p.ExceptionMessage = "DeltaE value too high";
      }
      if (p.DeltaE < m.PaperDE2000) {
        m.PaperDE2000 = p.DeltaE;
        m.PaperLAB = p.LAB;
      }
      if (p.IsValid) paperList.push_back({p.Number, p.Remission, p.LAB, p.DominantDensity.Value});
    }
    if (type == "NU") {
      p.IsValid = false;
      p.ExceptionMessage = "Patch not used";
    }
    // A sum of 0 means no display colour was given. The conversion uses TargetDensity, so it has
    // to wait until the branches above have settled it.
    if (p.RGB.R + p.RGB.G + p.RGB.B == 0) p.RGB = TColors::CMYKToRGB(p.CMYK, p.TargetDensity);
  }

  // Key layout by the middle patch of the bar.
  if (colorbar.keys_start.size() >= 2 && !m.Patches.empty()) {
    const int middleStart = colorbar.keys_start[colorbar.keys_start.size() / 2];
    if (middleStart >= 0 && static_cast<std::size_t>(middleStart) < colorbar.sequence.size()) {
      // Looks for the bar patch that starts the middle key within two places of the measurement's
      // middle. Of 100 patches the middle is 50, so a match at place 49 gives an anchor of 1. The
      // first match wins; with none, the keys stay as assigned in the loop.
      const std::string wanted = SeparationText(colorbar.sequence[static_cast<std::size_t>(middleStart)].separation);
      const long long half = static_cast<long long>(m.Patches.size()) / 2;
      std::optional<long long> anchor;
      for (long long place = std::max(0LL, half - 2); place <= half + 2 && !anchor; ++place)
        if (place < static_cast<long long>(m.Patches.size()) &&
            m.Patches[static_cast<std::size_t>(place)].SeparationCMYK == wanted)
          anchor = half - place;
      if (anchor) {
        std::vector<int> barKeys;
        std::size_t next = 0;
        int key = 0;
        for (std::size_t i = 0; i < colorbar.sequence.size(); ++i) {
          // Key starts {0, 5, 10} give places 0 to 4 key 1, 5 to 9 key 2 and the rest key 3.
          // Places before the first start get 0, and the number stops rising at the press's key
          // count.
          while (next < colorbar.keys_start.size() && static_cast<long long>(i) >= colorbar.keys_start[next]) {
            if (key < press.ink_keys.count) ++key;
            ++next;
          }
          barKeys.push_back(key);
        }
        const long long barCount = static_cast<long long>(colorbar.sequence.size());
        // Bar place of the first measured patch. With 100 bar patches and an anchor of 1, first
        // patch 10 gives 10 + 1 - 1 = 10, and first patch 60 gives 100 + 1 - 60 - 1 = 40.
        const long long start = barCount / 2 <= firstPatch ? barCount + *anchor - firstPatch - 1
                                                           : firstPatch + *anchor - 1;
        for (std::size_t i = 0; i < m.Patches.size(); ++i) {
          const long long at = start + static_cast<long long>(i);
          // Places beyond the bar's key list keep the key assigned above.
          if (at >= 0 && at < barCount) m.Patches[i].Key = barKeys[static_cast<std::size_t>(at)];
        }
      }
    }
  }

  // Paper reference.
  m.PaperSource = "patch";
  // Sources in order of preference: declared paper patches, then paper-like solids, then the
  // instrument's own white. Only the last changes PaperSource.
  if (paperList.empty()) {
    if (!candidates.empty()) {
      paperList = candidates;
      // The best candidate's difference, not the "no paper" mark.
      m.PaperDE2000 = bestCandidateDE;
    } else {
      m.PaperSource = instrument.white_paper_source;
      const TJson* paperDoc = paperTarget ? Member(*paperTarget, "doc") : nullptr;
      if (const auto reference = ReferencePaperPatch(instrument, paperDoc)) {
        paperList.push_back(*reference);
        m.PaperLAB = reference->lab;
        // Without a paper target there is nothing to compare with, so the difference is 0 and the
        // "no paper" mark does not reach the result.
        m.PaperDE2000 = paperTargetLab ? TColors::DeltaE(reference->lab, *paperTargetLab, formulaOfSet, -2) : 0;
      } else {
        m.PaperDE2000 = 0;
      }
    }
  }
  m.PaperRemission = AverageRemission(paperList);
  // The average replaces the single closest patch noted in the loop. An empty list leaves that
  // colour standing, for instance from a paper patch rejected as too far off.
  if (!paperList.empty()) m.PaperLAB = AverageLAB(paperList);
  m.PaperDensity = AverageDominantDensity(paperList);

  // Tone values with the mean density of every paper patch read and the
  // paper list settled above, and the tone value of each tint.
  {
    // Copied, not moved, because paperList is still needed for the best-match searches.
    std::vector<TMeasurementSteps::TPaperPatch> tonePapers;
    tonePapers.reserve(paperList.size());
    for (const TPaperEntry& paper : paperList) tonePapers.push_back({paper.number, paper.remission, paper.lab});
    steps.FinishToneValues(m, steps.PaperPatchDensity(), std::move(tonePapers));
  }

  // The OK sheet check per key of every solid.
  if (press.density_key_error_threshold > 0) {
    TJson scanned = press.EnsureAutoKeysAreInitialized();
    for (const TPatchProcessed& p : m.Patches) {
      // Keys and units count from 1, so a 0 means not assigned and would underflow the index
      // below.
      if ((p.PatchType != "Solid" && p.PatchType != "Spot") || p.Key < 1 || p.UnitNumber < 1) continue;
      const std::string unit = std::to_string(p.UnitNumber);
      // contains comes first because operator[] on a non-const object would insert the missing
      // unit.
      if (!scanned.contains(unit) || !scanned[unit].is_array() ||
          static_cast<std::size_t>(p.Key) > scanned[unit].size())
        continue;
      // When a key has several patches of one unit, the last one decides. The density compared
      // here is still the one before the paper subtraction in the next pass.
      scanned[unit][static_cast<std::size_t>(p.Key - 1)] =
          CheckKeyProblemsDensity(p.UnitNumber, p.Key, okSheet, p.Density, press.density_key_error_threshold);
    }
    autoKeyStatus = press.MergeAutoKeys(autoKeyStatus, scanned, press.inkkeys);
  }

  // Best match and substrate-corrected aims against the nearest paper.
  std::vector<int> paperNumbers;
  // Parallel to paperList, so an index from NearestPatchIndex is valid in both.
  for (const TPaperEntry& paper : paperList) paperNumbers.push_back(paper.number);
  const bool myiroOnPaper = instrument.density_white_reference == "Paper" && instrument.name.rfind("MYIRO", 0) == 0;
  for (TPatchProcessed& p : m.Patches) {
    const bool solid = p.PatchType == "Solid" || p.PatchType == "Spot";
    const bool overprint = p.PatchType == "CM" || p.PatchType == "MY" || p.PatchType == "CY";
    if (!solid && !overprint) continue;
    // Tone values and the OK sheet check have already run on the unsubtracted density; here 1.45
    // on paper of 0.05 becomes 1.40.
    if (solid && myiroOnPaper) p.Density -= m.PaperDensity;
    const int nearest = NearestPatchIndex(paperNumbers, p.Number);
    const TJson* inkTarget = Member(it, p.InkName);
    std::string formula = TextOf(inkTarget, "delta_e_formula");
    if (formula.empty()) formula = formulaOfSet;
    // One search over the patch's films serves the ink's aim and then the
    // substrate-corrected aim.
    std::optional<TInstrumentBestMatch> bestMatch;
    // nearest is -1 when no paper was found at all, and the search cannot run without a paper
    // reflectance.
    if (solid && nearest >= 0 && !targetset.disable_best_match && p.IsValid && p.InkName != "N/A") {
      bestMatch.emplace(p.Remission, paperList[static_cast<std::size_t>(nearest)].remission, conditions, p.InkName);
      const TBestMatchResult best = bestMatch->Search(p.TargetLAB, formula, 0);
      p.DensityBestMatch = best.BMValue;
      // A non-finite difference is not stored, so the field keeps its former value and cannot fail
      // the number check at the end.
      if (std::isfinite(best.DeltaE)) p.DeltaEBestMatch = best.DeltaE;
    }
    // Overprints take part from here on, but without a best match, since bestMatch is filled only
    // for solids.
    const std::optional<TLAB> aim = LabOf(inkTarget);
    if (!aim || !paperTargetLab) continue;
    p.SccaTargetLAB = TColors::SubstrateCorrectedColAim(*aim, *paperTargetLab, m.PaperLAB);
    const TLAB& scca = p.SccaTargetLAB;
    // A component of exactly 0 is taken as no aim, which also covers the default colour returned
    // when the library fails. The differences then stay unset.
    if (scca.L == 0 || scca.a == 0 || scca.b == 0) continue;
    p.SccaDeltaE = TColors::DeltaE(p.LAB, scca, formula, -2);
    p.SccaDeltaH = TColors::DeltaH(p.LAB.a, p.LAB.b, scca.a, scca.b);
    if (bestMatch) {
      const TBestMatchResult best = bestMatch->Search(scca, formula, 0);
      p.SccaDensityBestMatch = best.BMValue;
      if (std::isfinite(best.DeltaE)) p.SccaDeltaEBestMatch = best.DeltaE;
    }
  }

  // Position 40 counts only when no cyan, magenta or yellow patch sits at 50; a spread of 0 at 50
  // is kept as a real result.
  m.MidtoneSpread = SpreadOfAverages(m.Patches, 50).value_or(SpreadOfAverages(m.Patches, 40).value_or(0));
  // Runs last so that values from every pass are covered; one bad number refuses the whole
  // measurement.
  if (const auto bad = TMeasurementSteps::FindNonFinite(m))
    throw EGeneralError(fmt::format("Patch {} of the processed measurement: {} is not a finite number", bad->patch,
                                    bad->value));
  return m;
}

}  // namespace vel
