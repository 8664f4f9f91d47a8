// The score sheet of one sheet: inputs, the units of the measured side, the
// patches that count and their batches, visibility and the finished
// document.
#include "colour/ScoringCalculator.h"

#include <algorithm>
#include <array>
#include <exception>
#include <functional>

#include "colour/ScoringJson.h"
#include "common/Str.h"
#include "documents/JsonMapping.h"

namespace vel {

using namespace scoresheet;

namespace {

// The tint positions at which black patches enter the G7 batches; a 40 patch, for example, does
// not.
bool IsG7Position(int position) { return position == 25 || position == 50 || position == 75 || position == 100; }

// The members of the finished score sheet in their order.
constexpr std::array<std::string_view, 37> kDocumentOrder = {
    "_id",          "side",          "user",          "timestamp",        "scoring",        "solids",
    "inkAverage",   "sheetConsistency", "spots",      "spotConsistency",  "overprints",     "dotgain",
    "midtoneSpread", "paper",        "grays",         "ndpc_k",           "ndpc_k_deltaL",  "ndpc_k_target",
    "wdl_k",        "wdl_k_max",     "g7_cmy_delta_a", "g7_cmy_delta_b",  "ndpc_cmy",       "ndpc_cmy_deltaL",
    "wdch_list",    "ndpc_cmy_target", "wdl_cmy",     "wdl_cmy_max",      "wdch",           "wdch_max",
    "g7",           "visible",       "total",         "total_color",      "stats",          "SheetCounter",
    "IsDeleted"};

}  // namespace

// Both overloads differ only in how the patches are read. The reader is passed as a callback
// because Score must clear the old state before it runs.
TJson TScoringCalculator::GenerateScoreSheet(const TJson& pressDoc, const TJson& inktargets, const TJson& scoringDoc,
                                             const TMeasurementProcessed& measurement, bool scca) {
  return Score(pressDoc, inktargets, scoringDoc, scca, [&] { ReadInput(measurement); });
}

TJson TScoringCalculator::GenerateScoreSheet(const TJson& pressDoc, const TJson& inktargets, const TJson& scoringDoc,
                                             const TJson& measurementDoc, bool scca) {
  return Score(pressDoc, inktargets, scoringDoc, scca, [&] { ReadInput(measurementDoc); });
}

// The order matters: the input gives the side, the side selects the units, the units give the inks
// that decide which patches are usable, and the score steps need the finished batches. The working
// state lives in members, so an instance can serve only one call at a time.
TJson TScoringCalculator::Score(const TJson& pressDoc, const TJson& inktargets, const TJson& scoringDoc, bool scca,
                                const std::function<void()>& readInput) {
  // The inputs are only borrowed for this call.
  struct TRelease {
    // The destructor also runs when a step throws, so no pointer into the caller's documents
    // outlives the call.
    TScoringCalculator& self;
    ~TRelease() {
      self.inputPress = self.inputInktargets = self.inputScoring = self.inputColorCodes = nullptr;
      self.ClearBatches();
      self.inksByUnit.clear();  // holds pointers into the press document
    }
  } release{*this};

  // The release leaves stats, head and the global score as they are, so they start afresh here.
  // Without this, used_patches would go on counting from the previous sheet.
  stats = TScoringStats{};
  inputPress = &pressDoc;
  inputInktargets = &inktargets;
  inputScoring = &scoringDoc;
  inputColorCodes = ColorCodes(scoringDoc);
  inputSCCA = scca;
  scoreGlobal = TScoringResult{};
  inksByUnit.clear();
  // The patches must be empty before the input is read: resizing an empty list gives default
  // records, while old records would keep values that the new input does not set.
  ClearBatches();
  head = TScoreSheetHead{};
  readInput();

  InitializeScoreSheet();
  MapInksByUnit();
  BatchPatches();
  // Solids and spots run through the same method, so the added text tells which of the two failed.
  // Exceptions from the other steps pass on unchanged.
  try {
    ScoreSolids("solids", "cmyk", batchSolidCMYK);
  } catch (const std::exception& e) {
    throw EGeneralError(std::string("Error calculating solids: ") + e.what());
  }
  try {
    ScoreSolids("spots", "spot", batchSolidSpot);
  } catch (const std::exception& e) {
    throw EGeneralError(std::string("Error calculating spots: ") + e.what());
  }
  ScoreOverprints();
  ScoreDotgain();
  ScorePaper();
  ScoreGrays();
  ScoreG7();
  SetVisibility();

  // Taken after the last score step, when nothing below changes the global score any more.
  resultDoc["total"] = scoreGlobal.score;
  resultDoc["total_color"] = scoreGlobal.score_color;
  resultDoc["stats"] = ToJson(stats);
  resultDoc["SheetCounter"] = head.sheetCounter;
  // A deleted sheet's score sheet stays deleted when it is scored again, so
  // the report views keep leaving it out.
  resultDoc["IsDeleted"] = head.deleted;
  // The return value is built before the release runs, so clearing the batches does not touch it.
  return FinishedDocument();
}

void TScoringCalculator::ReadInput(const TMeasurementProcessed& measurement) {
  head.number = measurement.Number;
  head.side = measurement.Side;
  head.user = measurement.User;
  head.timestamp = measurement.Timestamp;
  head.sheetCounter = measurement.SheetCounter;
  head.deleted = measurement.IsDeleted;
  stats.total_patches = static_cast<std::int32_t>(measurement.Patches.size());
  // The list gets its final size before batching. The batches keep addresses of its elements, so a
  // later resize would leave them pointing at nothing.
  patches.resize(measurement.Patches.size());
  for (std::size_t i = 0; i < patches.size(); ++i) {
    const TPatchProcessed& from = measurement.Patches[i];
    TScorePatch& patch = patches[i];
    patch.key = from.Key;
    patch.unit = from.UnitNumber;
    patch.tviPosition = from.TVIPosition;
    // The type text is turned into a kind once, so the later tests for every patch compare no
    // strings.
    patch.kind = KindOf(from.PatchType);
    patch.inkName = from.InkName;
    patch.tviZone = from.TVIZone;
    patch.grayCode = from.GrayCode;
    patch.density = from.Density;
    patch.targetDensity = from.TargetDensity;
    patch.deltaE = from.DeltaE;
    patch.sccaDeltaE = from.SccaDeltaE;
    patch.tviValue = from.TVICalculatedValue;
    patch.cmykK = from.CMYK.K;
    patch.lab = from.LAB;
    patch.targetLab = from.TargetLAB;
    patch.sccaTargetLab = from.SccaTargetLAB;
  }
}

// Fills the same records as the overload above, so the steps after it need not know the source. A
// document without a patch array gives a sheet with no patches.
void TScoringCalculator::ReadInput(const TJson& measurement) {
  head.number = IntegerOf<std::int32_t>(Member(measurement, "Number"));
  head.side = TextOf(Member(measurement, "Side"));
  head.user = TextOf(Member(measurement, "User"));
  head.timestamp = TextOf(Member(measurement, "Timestamp"));
  head.sheetCounter = IntegerOf<std::int64_t>(Member(measurement, "SheetCounter"));
  // Only a true JSON boolean counts; a number or text leaves the flag at its default.
  if (const TJson& flag = Member(measurement, "IsDeleted"); flag.is_boolean()) head.deleted = flag.get<bool>();

  const TJson& list = Member(measurement, "Patches");
  if (!list.is_array()) return;
  stats.total_patches = static_cast<std::int32_t>(list.size());
  patches.resize(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    // An entry that is no object keeps its place as a default record and is still included in
    // total_patches.
    if (!list[i].is_object()) continue;
    TScorePatch& patch = patches[i];
    // One pass over the members: a patch has about fifty, sixteen are read.
    for (const auto& [name, value] : list[i].get_ref<const TJson::object_t&>()) {
      // Switching on the name's length dismisses many members without comparing text. A new member
      // must go under the case of its exact length, such as 7 for "TVIZone", or it is never
      // matched.
      switch (name.size()) {
        case 3:
          if (name == "Key") patch.key = IntegerOf<std::int32_t>(value);
          else if (name == "LAB") patch.lab = LabOf(value);
          break;
        case 4:
          if (name == "CMYK") patch.cmykK = RealOf(Member(value, "K"));
          break;
        case 6:
          if (name == "DeltaE") patch.deltaE = RealOf(value);
          break;
        case 7:
          if (name == "Density") patch.density = RealOf(value);
          else if (name == "InkName") patch.inkName = TextOf(value);
          else if (name == "TVIZone") patch.tviZone = TextOf(value);
          break;
        case 8:
          if (name == "GrayCode") patch.grayCode = TextOf(value);
          break;
        case 9:
          if (name == "PatchType") patch.kind = KindOf(TextOf(value));
          else if (name == "TargetLAB") patch.targetLab = LabOf(value);
          break;
        case 10:
          if (name == "UnitNumber") patch.unit = IntegerOf<std::int32_t>(value);
          else if (name == "SccaDeltaE") patch.sccaDeltaE = RealOf(value);
          break;
        case 11:
          if (name == "TVIPosition") patch.tviPosition = IntegerOf<std::int32_t>(value);
          break;
        case 13:
          if (name == "SccaTargetLAB") patch.sccaTargetLab = LabOf(value);
          else if (name == "TargetDensity") patch.targetDensity = RealOf(value);
          break;
        case 18:
          if (name == "TVICalculatedValue") patch.tviValue = RealOf(value);
          break;
        default:
          break;
      }
    }
  }
}

void TScoringCalculator::InitializeScoreSheet() {
  resultDoc = ObjectWithRoom(kDocumentOrder.size());
  resultDoc["_id"] = "scoring_" + std::to_string(head.number);
  resultDoc["side"] = head.side;
  resultDoc["user"] = head.user;
  resultDoc["timestamp"] = head.timestamp;
  // The scoring document is copied in, so the finished sheet does not depend on the borrowed
  // input.
  resultDoc["scoring"] = *inputScoring;
}

void TScoringCalculator::ClearBatches() {
  batchSolidAll.clear();
  batchSolidCMYK.clear();
  batchSolidSpot.clear();
  batchTVI.clear();
  batchOverprints.clear();
  batchGrays.clear();
  batchKTVI.clear();
  batchG7K.clear();
  batchG7CMY.clear();
  batchPaper.clear();
  // The batches point into the patches.
  patches.clear();
}

// Finds the units that print the measured side. With a perfector position of 4 and 8 units, the
// front has units 1 to 4 and the back 5 to 8. Without a perfector all units count, whatever the
// side. A perfector position beyond the last unit is cut to the unit count for the front and
// leaves the back without units.
void TScoringCalculator::MapInksByUnit() {
  const int perfector = IntegerOf<std::int32_t>(Member(*inputPress, "perfector_position"));
  const TJson& units = Member(*inputPress, perfector > 0 ? "unit_perfecting" : "unit_nonperfecting");
  if (!units.is_array()) return;
  const bool back = head.side == "Back";
  const int count = static_cast<int>(units.size());
  int first = 1;
  int last = count;
  if (perfector > 0) {
    if (back)
      first = perfector + 1;
    else
      last = std::min(perfector, count);
  }
  const TJson& inkkeys = Member(*inputPress, "inkkeys");
  // Positions count from 1, as do the names in the ink key table, while the unit array counts from
  // 0.
  for (int position = first; position <= last; ++position) {
    const std::string name = TextOf(Member(units[position - 1], "color_name"));
    const TJson& keys = Member(inkkeys, std::to_string(position));
    // A null pointer marks a unit without an ink key table; IsKeyOpenForInks then passes over that
    // ink.
    const TInkUnit unit{position, keys.is_null() ? nullptr : &keys};
    // When two units carry the same ink, the later one replaces the earlier, so each name has one
    // entry.
    const auto known = std::find_if(inksByUnit.begin(), inksByUnit.end(),
                                    [&name](const auto& entry) { return entry.first == name; });
    if (known != inksByUnit.end())
      known->second = unit;
    else
      inksByUnit.emplace_back(name, unit);
    // These flags describe the measured side only and need the exact lower-case names.
    // IsPatchUsable and SetVisibility rely on them.
    if (name == "cyan") stats.has_cyan = true;
    if (name == "magenta") stats.has_magenta = true;
    if (name == "yellow") stats.has_yellow = true;
    if (!TStr(name).IsOneOf({"black", "cyan", "magenta", "yellow", "empty"})) stats.has_spots = true;
  }
}

void TScoringCalculator::BatchPatches() {
  for (const TScorePatch& patch : patches) {
    // Usable does not mean batched: a patch of kind Other with a key other than 0 is counted as
    // used, yet joins no batch.
    if (!IsPatchUsable(patch)) continue;
    ++stats.used_patches;
    AddPatchToBatches(patch);
  }
}

// Null when the ink is not on the measured side. The pointer holds only as long as inksByUnit is
// unchanged.
const TScoringCalculator::TInkUnit* TScoringCalculator::InkUnit(std::string_view ink) const {
  for (const auto& [name, unit] : inksByUnit)
    if (name == ink) return &unit;
  return nullptr;
}

// False only when an ink's value at this key is the number 0. With cyan keys of 12, 8 and 0, key 3
// reads index 2 and closes the patch, while key 1 leaves it open. Inks without a unit or a key
// table are skipped, so callers must check separately that an ink is present.
bool TScoringCalculator::IsKeyOpenForInks(std::initializer_list<std::string_view> inks, int key) const {
  for (std::string_view ink : inks) {
    const TInkUnit* unit = InkUnit(ink);
    if (unit == nullptr || unit->keys == nullptr) continue;
    const TJson& keys = *unit->keys;
    // A key outside the table (or a table that is none) cannot be judged:
    // the patch is taken as printed.
    if (!keys.is_array() || key < 1 || static_cast<std::size_t>(key) > keys.size()) return true;
    const TJson& state = keys[key - 1];
    if (!state.is_number()) return true;
    if (state.get<double>() == 0) return false;
  }
  return true;
}

// The match is exact, including letter case. Any other type, such as "NU", becomes Other.
TScoringCalculator::TPatchKind TScoringCalculator::KindOf(std::string_view patchType) {
  static constexpr std::pair<std::string_view, TPatchKind> kKinds[] = {
      {"Solid", TPatchKind::Solid}, {"Spot", TPatchKind::Spot}, {"TVI", TPatchKind::TVI},
      {"CM", TPatchKind::CM},       {"CY", TPatchKind::CY},     {"MY", TPatchKind::MY},
      {"Gray", TPatchKind::Gray},   {"Paper", TPatchKind::Paper}};
  for (const auto& [name, kind] : kKinds)
    if (patchType == name) return kind;
  return TPatchKind::Other;
}

bool TScoringCalculator::IsPatchUsable(const TScorePatch& patch) const {
  // Key 0 rules out every kind of patch, paper included.
  if (patch.key == 0) return false;
  switch (patch.kind) {
    case TPatchKind::Solid:
    case TPatchKind::Spot:
    case TPatchKind::TVI:
      return IsKeyOpenForInks({patch.inkName}, patch.key);
    case TPatchKind::CM:
      // The presence flags are needed as well as the keys: IsKeyOpenForInks skips an absent ink
      // and would call the overprint open.
      return stats.has_cyan && stats.has_magenta && IsKeyOpenForInks({"cyan", "magenta"}, patch.key);
    case TPatchKind::CY:
      return stats.has_cyan && stats.has_yellow && IsKeyOpenForInks({"cyan", "yellow"}, patch.key);
    case TPatchKind::MY:
      return stats.has_magenta && stats.has_yellow && IsKeyOpenForInks({"magenta", "yellow"}, patch.key);
    case TPatchKind::Gray:
      return stats.has_cyan && stats.has_magenta && stats.has_yellow &&
             IsKeyOpenForInks({"magenta", "yellow", "cyan"}, patch.key);
    default:
      // Paper and Other depend on no ink, so a key other than 0 is enough.
      return true;
  }
}

namespace {

// The batch of that name, appended when it is new.
template <class Batches>
auto& NamedBatch(Batches& batches, const std::string& name) {
  // A linear search keeps the batches in order of first use. The returned list should be used at
  // once, since appending another batch may move it.
  for (auto& [batchName, list] : batches)
    if (batchName == name) return list;
  return batches.emplace_back(name, typename Batches::value_type::second_type{}).second;
}

}  // namespace

void TScoringCalculator::AddPatchToBatches(const TScorePatch& patch) {
  const TPatchKind kind = patch.kind;
  // A solid without a positive unit matches none of the branches below either, so it joins no
  // batch.
  if ((kind == TPatchKind::Solid || kind == TPatchKind::Spot) && patch.unit > 0) {
    // Each solid goes into two batches of its unit: the one for all solids, and the one for its
    // kind.
    batchSolidAll[patch.unit].push_back(&patch);
    (kind == TPatchKind::Solid ? batchSolidCMYK : batchSolidSpot)[patch.unit].push_back(&patch);
  } else if (kind == TPatchKind::MY || kind == TPatchKind::CM || kind == TPatchKind::CY) {
    NamedBatch(batchOverprints, patch.inkName).push_back(&patch);
  } else if (kind == TPatchKind::TVI) {
    const std::string_view ink = patch.inkName;
    // The two tests are independent: a black 50 patch with a zone joins the unit's tone batch, the
    // G7 batch for 50 and the batch of its zone.
    if (!patch.tviZone.empty() && ink != "N/A") batchTVI[patch.unit].push_back(&patch);
    if (ink == "black" && IsG7Position(patch.tviPosition)) {
      batchG7K[patch.tviPosition].push_back(&patch);
      // Lower case brings "Half" and "half" into one batch.
      NamedBatch(batchKTVI, LowerCase(patch.tviZone)).push_back(&patch);
    }
  } else if (kind == TPatchKind::Paper) {
    batchPaper.push_back(&patch);
  } else if (kind == TPatchKind::Gray) {
    NamedBatch(batchGrays, patch.inkName).push_back(&patch);
    // Every gray patch is batched by ink name above; only these four codes also join the G7
    // batches. The comparison is by text, so "50" matches and "050" does not.
    static constexpr std::pair<std::string_view, int> kG7Grays[] = {{"25", 25}, {"50", 50}, {"75", 75}, {"100", 100}};
    for (const auto& [code, position] : kG7Grays)
      if (patch.grayCode == code) batchG7CMY[position].push_back(&patch);
  }
}

const TJson& TScoringCalculator::InkTarget(std::string_view id) const { return Member(*inputInktargets, id); }

void TScoringCalculator::SetVisibility() {
  // This reference points into resultDoc. Ordered JSON keeps its members in a vector, so no member
  // may be added to resultDoc while it is in use.
  TJson& visible = resultDoc["visible"] = TJson::object();
  for (const auto& [name, category] : inputScoring->items()) {
    if (!category.is_object() || !category.contains("visible")) continue;
    // Both start as false, so a category with "visible" set but no "enabled" stays hidden.
    bool shown = false, enabled = false;
    jsonmap::ReadValue(Member(category, "visible"), shown);
    jsonmap::ReadValue(Member(category, "enabled"), enabled);
    visible[name] = shown && enabled;
  }
  const auto any = [&visible](std::initializer_list<std::string_view> names) {
    for (std::string_view name : names) {
      const TJson& flag = Member(visible, name);
      if (flag.is_boolean() && flag.get<bool>()) return true;
    }
    return false;
  };
  // Each section is shown as soon as one of its categories is. With half_gray as the only visible
  // category, grays is true and the other five are false.
  const bool g7 = any({"wdl_cmy", "wdl_k", "wdl_cmy_max", "wdl_k_max", "wdch", "wdch_max"});
  const bool dotgain = any({"quarter_dotgain", "half_dotgain", "triquarter_dotgain"});
  const bool grays = any({"quarter_gray", "half_gray", "triquarter_gray"});
  const bool paper = any({"paper_deltae", "paper_ab"});
  const bool overprints = any({"rgb_deltae"});
  const bool midtoneSpread = any({"midtone_spread"});
  visible["g7"] = g7;
  visible["dotgain"] = dotgain;
  visible["grays"] = grays;
  visible["paper"] = paper;
  visible["overprints"] = overprints;
  visible["midtoneSpread"] = midtoneSpread;
  // Needs the flag from MapInksByUnit, and must come before the count so that a side without spot
  // inks does not count this category.
  if (any({"spot_deltae"}) && !stats.has_spots) visible["spot_deltae"] = false;

  int total = 0;
  for (const auto& [name, flag] : visible.items()) {
    if (!flag.is_boolean() || !flag.get<bool>()) continue;
    // These categories are already represented by their section flag and would count twice. With
    // quarter_dotgain and half_dotgain visible, only dotgain counts and the total is 1.
    if (TStr(name).IsOneOf({"paper_deltae", "paper_ab", "quarter_dotgain", "half_dotgain", "triquarter_dotgain",
                            "wdl_cmy", "wdl_k", "wdl_cmy_max", "wdl_k_max", "wdch", "wdch_max", "quarter_gray",
                            "half_gray", "triquarter_gray", "rgb_deltae", "midtone_spread"}))
      continue;
    ++total;
  }
  visible["total"] = total;
}

// Moves the members into their fixed order. Names that were not set are left out, and a member
// absent from kDocumentOrder is dropped, so a new member must be entered there too.
TJson TScoringCalculator::FinishedDocument() {
  TJson ordered = ObjectWithRoom(kDocumentOrder.size());
  for (std::string_view name : kDocumentOrder) {
    const auto found = resultDoc.find(name);
    if (found != resultDoc.end()) ordered[std::string(name)] = std::move(*found);
  }
  // The members have been moved from, so the emptied document is replaced before the instance is
  // used again.
  resultDoc = TJson::object();
  return ordered;
}

}  // namespace vel
