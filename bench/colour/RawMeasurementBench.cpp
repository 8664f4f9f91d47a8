// The 600-patch sample sheet through the raw path: the JMF message read raw
// (values from the reflectances) and built into a processed measurement with
// a colour bar made from the sheet's own patch types. Runs in the same
// binary as BM_ReadJmfSheet600, the processed reader of the same message.
// Argument 0: best match off; 1: on, with hand-made ink targets; 2: on, with
// the ink targets a target set made from this sheet's own measurement has.
//
// The hand-made targets are far from what this sheet was printed to: its
// solids read about cyan 68/-48/-33 and magenta 62/63/-34 (L*a*b*) against
// targets 55/-37/-50 and 48/74/-3, so the best-match walks of cyan run
// 970-1,310 rounds and those of magenta 1,490-1,940 (all settle within the
// search's 2,500). A press aims at targets its sheets come near; argument 2
// is that case, where the walks stop within a few dozen rounds, and the one
// to judge the raw path's speed by. Best match's share is the difference to
// argument 0.
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "colour/Measurement.h"
#include "colour/TargetsetDoc.h"

namespace {

std::string ReadSheet() {
  std::ifstream in(std::string(VEL_SOURCE_DIR) + "/tests/colour/scans/sheet_600.jmf.xml", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int InkIndex(const std::string& ink) {
  if (ink == "black") return 0;
  if (ink == "cyan") return 1;
  if (ink == "magenta") return 2;
  if (ink == "yellow") return 3;
  return -1;
}

// The job's ink targets replaced by those of a target set made from the
// processed measurement, as the program's import of a target set from a
// measurement makes it: each ink's mean L*a*b* over its patches.
vel::TJson TargetsFromSheet(const vel::TMeasurementProcessed& processed, vel::TJson it) {
  const vel::TJson points = {50, 40, 40};
  const vel::TTargetsetDoc own = vel::TTargetsetDoc::ImportFromMeasurement(
      vel::ToJson(processed).dump(), points, points, points, points, points, vel::TJson::object(), "", "", "", "",
      "");
  for (const auto& [unit, ink] : {std::pair<const char*, const char*>{"1", "black"}, {"2", "cyan"},
                                  {"3", "magenta"}, {"4", "yellow"}, {"cm", "cm"}, {"my", "my"}, {"cy", "cy"},
                                  {"paper", "paper"}}) {
    const vel::TJson& lab = own.inks.at(ink).at("lab").at("target");
    it[unit]["lab_target"] = lab;
    if (it.contains(ink)) it[ink]["lab_target"] = lab;
  }
  return it;
}

struct RawJob {
  vel::TPressDoc press;
  vel::TJson it;
  vel::TTargetsetDoc targetset;
  vel::TAutoMatchDoc autoMatch;
  vel::TInstrument instrument;
  vel::TColorbarDoc bar;

  // ownTargets: the ink targets of the sheet's own measurement in place of
  // the hand-made ones.
  RawJob(const std::string& text, bool ownTargets) {
    for (const char* ink : {"black", "cyan", "magenta", "yellow"}) {
      vel::TPressUnit unit;
      unit.color_name = ink;
      press.unit_nonperfecting.push_back(unit);
    }
    press.number_of_units = 4;
    targetset.delta_e_formula = "CIE 2000";
    targetset.tvi_formula = "tvi_density";
    autoMatch.SetDefaultRaster();
    autoMatch.SetDefaultGrays();
    it = vel::TJson::parse(R"({
      "1": {"lab_target": [16, 0, 0], "density": {"target": 1.8}, "deltae": [5]},
      "2": {"lab_target": [55, -37, -50], "density": {"target": 1.45}, "deltae": [5]},
      "3": {"lab_target": [48, 74, -3], "density": {"target": 1.4}, "deltae": [5]},
      "4": {"lab_target": [89, -5, 93], "density": {"target": 1.05}, "deltae": [5]},
      "cm": {"lab_target": [24, 22, -46], "deltae": [8]}, "my": {"lab_target": [47, 68, 48], "deltae": [8]},
      "cy": {"lab_target": [50, -65, 27], "deltae": [8]}, "cmy3": {"lab_target": [57, 0.5, -1], "deltae": [3]},
      "paper": {"lab_target": [95, 0, -2], "deltae": [3]}
    })");
    for (const auto& [unit, ink] : {std::pair<const char*, const char*>{"1", "black"}, {"2", "cyan"},
                                    {"3", "magenta"}, {"4", "yellow"}})
      it[ink] = it[unit];
    instrument.illuminant = "D50";
    instrument.observer = "O2";
    instrument.density_filter = "ISO_T";
    instrument.density_white_reference = "Absolute";

    // The colour bar: the processed reading's patch types in place.
    const vel::TMeasurementProcessed processed = vel::TMeasurement().ReceiveProcessedFromXML(
        text, press, it, targetset, autoMatch, vel::TJson::object());
    bar.sequence.resize(static_cast<std::size_t>(processed.Patches.back().Number));
    for (auto& place : bar.sequence) place.patch_type = "NU", place.ink = -1;
    for (const vel::TPatchProcessed& p : processed.Patches) {
      vel::TColorbarPatch& place = bar.sequence[static_cast<std::size_t>(p.Number - 1)];
      place.patch_type = p.PatchType;
      place.ink = InkIndex(p.InkName);
      if (p.PatchType == "TVI") {
        place.separation.assign(4, 0);
        place.separation[static_cast<std::size_t>(place.ink)] = p.TVIPosition;
      }
      if (p.PatchType == "Gray") place.separation = {0, std::stoi(p.GrayCode)};
    }
    bar.patches = static_cast<int>(bar.sequence.size());
    bar.patch_width_mm = 6;
    bar.raster = autoMatch.raster;
    bar.grays = autoMatch.grays;
    for (const auto& [code, ink] : {std::pair<const char*, const char*>{"K", "black"}, {"C", "cyan"},
                                    {"M", "magenta"}, {"Y", "yellow"}}) {
      vel::TColorbarAssignment a;
      a.patch = code;
      a.spot = ink;
      bar.spot_assignment.push_back(a);
    }
    if (ownTargets) it = TargetsFromSheet(processed, it);
    press.ink_keys.count = processed.PressKeys;
    press.ink_keys.key_width = 25 * bar.patch_width_mm;
  }
};

void BM_ReadRawSheet600(benchmark::State& state) {
  const std::string text = ReadSheet();
  RawJob job(text, state.range(0) == 2);
  job.targetset.disable_best_match = state.range(0) == 0;
  vel::TMeasurement reader;
  for (auto _ : state) {
    const vel::TMeasurementRaw raw = reader.ReceiveBareFromXML(text, "Front", job.instrument, job.instrument, 7,
                                                               false, 0);
    vel::TJson autoKeys;
    auto m = reader.CreateProcessed(raw, job.press, job.bar, 1, job.instrument, vel::TJson::object(), job.targetset,
                                    job.it, vel::TMeasurementParseParams(), autoKeys);
    benchmark::DoNotOptimize(m);
  }
  state.counters["sheets/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_DetectFirstPatchSheet600(benchmark::State& state) {
  const std::string text = ReadSheet();
  const RawJob job(text, false);
  vel::TMeasurement reader;
  const vel::TMeasurementRaw raw = reader.ReceiveBareFromXML(text, "Front", job.instrument, job.instrument, 7, false, 0);
  for (auto _ : state) benchmark::DoNotOptimize(reader.Detect1stPatch(raw, job.bar, job.it));
}

}  // namespace

BENCHMARK(BM_ReadRawSheet600)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectFirstPatchSheet600)->Unit(benchmark::kMicrosecond);
