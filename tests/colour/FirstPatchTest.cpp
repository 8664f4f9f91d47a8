// First-patch detection on a small hand-made colour bar laid over scans
// shifted by a known number of patches.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "colour/Measurement.h"

namespace vel {
namespace {

TColorbarPatch BarPatch(int ink, const char* type, const char* definition = "") {
  TColorbarPatch patch;
  patch.ink = ink;
  patch.patch_type = type;
  patch.definition = definition;
  return patch;
}

// Twelve places: solids of the four process inks, overprints, a grey, a
// paper and a tint, each colour once or twice.
TColorbarDoc Bar() {
  TColorbarDoc bar;
  bar.sequence = {BarPatch(0, "Solid"), BarPatch(1, "Solid"), BarPatch(2, "Solid"), BarPatch(3, "Solid"),
                  BarPatch(-1, "CM"),   BarPatch(-1, "MY"),   BarPatch(-1, "CY"),   BarPatch(-1, "Gray", "Half"),
                  BarPatch(-1, "Paper"), BarPatch(1, "TVI"),  BarPatch(4, "Spot"),  BarPatch(-1, "NU")};
  bar.patches = static_cast<int>(bar.sequence.size());
  for (const auto& [code, ink] : std::vector<std::pair<const char*, const char*>>{
           {"K", "black"}, {"C", "cyan"}, {"M", "magenta"}, {"Y", "yellow"}, {"S1", "orange___!5"}}) {
    TColorbarAssignment assignment;
    assignment.patch = code;
    assignment.spot = ink;
    bar.spot_assignment.push_back(assignment);
  }
  return bar;
}

const TJson kTargets = TJson::parse(R"({
  "black": {"lab_target": [16, 0, 0]}, "cyan": {"lab_target": [55, -37, -50]},
  "magenta": {"lab_target": [48, 74, -3]}, "yellow": {"lab_target": [89, -5, 93]},
  "orange": {"lab_target": [65, 50, 70]}, "cm": {"lab_target": [24, 22, -46]},
  "my": {"lab_target": [47, 68, 48]}, "cy": {"lab_target": [50, -65, 27]},
  "cmy3": {"lab_target": [57, 5, -6]}
})");

// The CIELAB the bar expects at a place, with a small measuring difference
// (an exact hit has no hue difference and would not count); paper and unused
// patches get a light grey.
TLAB Expected(const TColorbarPatch& patch) {
  static const char* const inks[] = {"black", "cyan", "magenta", "yellow", "orange"};
  std::string name;
  if (patch.patch_type == "Solid" || patch.patch_type == "TVI" || patch.patch_type == "Spot") name = inks[patch.ink];
  if (patch.patch_type == "CM" || patch.patch_type == "MY" || patch.patch_type == "CY") {
    name = patch.patch_type;
    for (char& c : name) c = static_cast<char>(c - 'A' + 'a');
  }
  if (patch.patch_type == "Gray") name = "cmy3";
  if (name.empty()) return {93, 0.5, -1.5};
  const TJson& lab = kTargets.at(name).at("lab_target");
  return {lab[0].get<double>() + 0.4, lab[1].get<double>() + 0.6, lab[2].get<double>() - 0.5};
}

// A scan of `count` patches that begins `shift` places into the bar.
TMeasurementRaw Scan(const TColorbarDoc& bar, int shift, int count) {
  TMeasurementRaw m;
  for (int i = 0; i < count; ++i) {
    TPatchRaw& patch = m.Patches.emplace_back();
    patch.Number = i + 1;
    patch.LAB = Expected(bar.sequence[static_cast<std::size_t>((i + shift) % bar.patches)]);
  }
  return m;
}

TEST(FirstPatch, FindsTheShiftOfAScan) {
  const TColorbarDoc bar = Bar();
  TMeasurement reader;
  for (const int shift : {0, 3, 7, 11}) {
    SCOPED_TRACE(shift);
    EXPECT_EQ(reader.Detect1stPatch(Scan(bar, shift, 20), bar, kTargets), shift + 1);
  }
}

TEST(FirstPatch, NoiseAndTooFewPairsGiveNone) {
  const TColorbarDoc bar = Bar();
  TMeasurement reader;
  TMeasurementRaw noise = Scan(bar, 0, 20);
  for (std::size_t i = 0; i < noise.Patches.size(); ++i)
    noise.Patches[i].LAB = {30.0 + static_cast<double>(i), -60.0 + 7.0 * static_cast<double>(i % 5), 70.0};
  EXPECT_EQ(reader.Detect1stPatch(noise, bar, kTargets), -1);
  // Eight matched pairs are not enough to choose an offset.
  EXPECT_EQ(reader.Detect1stPatch(Scan(bar, 0, 6), bar, kTargets), -1);
  EXPECT_EQ(reader.Detect1stPatch(TMeasurementRaw(), bar, kTargets), -1);
}

TEST(FirstPatch, KbaMeasurementStartsAtItsFirstPatch) {
  const TColorbarDoc bar = Bar();
  TMeasurementRaw m = Scan(bar, 5, 20);
  for (TPatchRaw& patch : m.Patches) patch.Number += 6;
  m.InstrumentName = "KBA";
  TMeasurement reader;
  EXPECT_EQ(reader.Detect1stPatch(m, bar, kTargets), 7);
}

TEST(FirstPatch, CyanOnASpotInkDropsOverprintsAndGreys) {
  // One bar's length of scan: ten places with an expected colour, more than
  // the eight pairs an offset needs. With cyan on a spot ink the three
  // overprints and the grey are not compared, six pairs remain.
  TColorbarDoc bar = Bar();
  const TMeasurementRaw m = Scan(bar, 0, 12);
  TMeasurement reader;
  EXPECT_EQ(reader.Detect1stPatch(m, bar, kTargets), 1);
  bar.spot_assignment[1].spot = "orange";
  EXPECT_EQ(reader.Detect1stPatch(m, bar, kTargets), -1);
}

TEST(FirstPatch, LightnessAloneCountsAsAMatch) {
  // Every solid 10 lighter than its aim: the hue is right, the ink film
  // thin; the shift is still found.
  const TColorbarDoc bar = Bar();
  TMeasurementRaw m = Scan(bar, 4, 24);
  for (TPatchRaw& patch : m.Patches) patch.LAB.L += 10;
  TMeasurement reader;
  EXPECT_EQ(reader.Detect1stPatch(m, bar, kTargets), 5);
}

TEST(FirstPatch, GapsInTheNumbersAreFilled) {
  TMeasurementRaw m;
  for (const int number : {2, 3, 6}) m.Patches.emplace_back().Number = number;
  m.Patches[2].LAB.L = 40;
  const TMeasurementRaw filled = TMeasurement::FillMissingPatches(m);
  ASSERT_EQ(filled.Patches.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(filled.Patches[i].Number, i + 2);
  EXPECT_DOUBLE_EQ(filled.Patches[4].LAB.L, 40);
  EXPECT_DOUBLE_EQ(filled.Patches[2].LAB.L, 0);

  // Numbers out of order, or a gap beyond the patch limit, are refused.
  m.Patches[2].Number = 3;
  EXPECT_THROW(TMeasurement::FillMissingPatches(m), EGeneralError);
  m.Patches[2].Number = 2147483647;
  EXPECT_THROW(TMeasurement::FillMissingPatches(m), EGeneralError);
}

TEST(FirstPatch, ScanWithAGapIsComparedInNumberOrder) {
  const TColorbarDoc bar = Bar();
  TMeasurementRaw m = Scan(bar, 3, 24);
  m.Patches.erase(m.Patches.begin() + 10);  // patch 11 missing
  TMeasurement reader;
  EXPECT_EQ(reader.Detect1stPatch(m, bar, kTargets), 4);
}

}  // namespace
}  // namespace vel
