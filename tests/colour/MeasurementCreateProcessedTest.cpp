// The raw-to-processed builder: key assignment worked by hand, key checks,
// small sheets for the patch rules, and the sample sheet read raw and built
// against the processed reader.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "colour/ColorLibrary.h"
#include "colour/Measurement.h"
#include "tests/colour/ScanFixtures.h"

namespace vel {
namespace {

// --- Keys.

struct KeyCase {
  // The instantiation's lambda turns this into the test's name, so it must be unique within the
  // table and hold nothing but letters, digits and underscores.
  const char* name;
  // Patches are 1 mm wide here, so the width in millimetres is also the number of patches a key
  // spans: 4.2 puts the key borders after 4.2, 8.4 and 12.6 patches.
  double keyWidth;
  std::vector<int> keys;
};

class KeyAssignment : public testing::TestWithParam<KeyCase> {};

TEST_P(KeyAssignment, InnerKeysEvenedAndCountKept) {
  const KeyCase& c = GetParam();
  TPressDoc press;
  press.ink_keys.count = 4;
  press.ink_keys.key_width = c.keyWidth;
  TColorbarDoc bar;
  bar.patch_width_mm = 1;
  // Evening out adds or removes an entry inside the row and settles the count at its end, so there
  // is still one entry per patch: 4, 4, 3, 5 becomes 4, 4, 4, 5 and, with the last entry dropped,
  // 4, 4, 4, 4.
  EXPECT_EQ(TMeasurement::AssignKeysToPatches(press, bar, 16), c.keys);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeyAssignment,
    testing::Values(
        // Even already: 4 per key.
        KeyCase{"even", 4, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}},
        // 4.2 mm keys lay 4, 4, 5, 3: key 3 gives one up at its end, the
        // short last key takes it back.
        KeyCase{"surplus", 4.2, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}},
        // 3.8 mm keys lay 4, 4, 3, 5: key 3 gets one more, the last patch
        // goes.
        KeyCase{"deficit", 3.8, {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}},
        // No key width: no keys.
        KeyCase{"noWidth", 0, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The table above passes sixteen patches in each case, so this bar of fifteen needs its own test.
// Its counts go from 3, 4, 3, 5 to 3, 4, 4, 5 and then to 3, 4, 4, 4, which is fifteen again.
TEST(KeyAssignment, SurplusAtTheFirstKeyGoesToTheKeyBefore) {
  // 3.5 mm keys over 15 patches lay 3, 4, 3, 5: key 3 gets one more at
  // its end, and as the last key is not shorter than the first, the last
  // patch goes; the short first key stays short.
  TPressDoc press;
  press.ink_keys.count = 4;
  press.ink_keys.key_width = 3.5;
  TColorbarDoc bar;
  bar.patch_width_mm = 1;
  EXPECT_EQ(TMeasurement::AssignKeysToPatches(press, bar, 15),
            (std::vector<int>{1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}));
}

TEST(KeyChecks, FlipCheckAndNearest) {
  TInstrument instrument;
  instrument.scanning_direction_front = "highest_key_to_lowest";
  // A flip counts the key from the other end of the press: 32 + 1 - 3 = 30. The back keeps its
  // key, as just the front's scanning direction was set.
  EXPECT_EQ(TMeasurement::FlipKeyIfNecessary(3, "Front", instrument, 32), 30);
  EXPECT_EQ(TMeasurement::FlipKeyIfNecessary(3, "Back", instrument, 32), 3);
  // Key 40 lies beyond the 32 keys and would flip to -7; the answer for such a key is 0.
  EXPECT_EQ(TMeasurement::FlipKeyIfNecessary(40, "Front", instrument, 32), 0);
  instrument.device_class = "IntelliTrax";
  // For this device class the directions work the other way round: highest to lowest keeps key 3,
  // and lowest to highest flips it to 30.
  EXPECT_EQ(TMeasurement::FlipKeyIfNecessary(3, "Front", instrument, 32), 3);
  instrument.scanning_direction_front = "lowest_key_to_highest";
  EXPECT_EQ(TMeasurement::FlipKeyIfNecessary(3, "Front", instrument, 32), 30);
  instrument.device_class = "MYIRO";
  instrument.spectrojet_mode = "QDTrack";
  instrument.scanning_direction_front = "highest_key_to_lowest";
  // This device class and mode together keep key 3 under the same direction that gave 30 at the
  // top of the test.
  EXPECT_EQ(TMeasurement::FlipKeyIfNecessary(3, "Front", instrument, 32), 3);

  const TJson ok = TJson::parse(R"({"density": {"2": [1.5, 1.5, null]}})");
  // The answer is 1 for a key in order and 0 for a problem. Against the reference of 1.5, a
  // density of 1.45 is 0.05 off and passes the threshold of 0.10, while 1.65 is 0.15 off and
  // fails.
  EXPECT_EQ(TMeasurement::CheckKeyProblemsDensity(2, 2, ok, 1.45, 0.10), 1);
  EXPECT_EQ(TMeasurement::CheckKeyProblemsDensity(2, 2, ok, 1.65, 0.10), 0);
  // A threshold of 0 switches the check off, so the density that just failed passes.
  EXPECT_EQ(TMeasurement::CheckKeyProblemsDensity(2, 2, ok, 1.65, 0), 1);
  // Without a reference density, whether the entry is null or missing, there is nothing to fail
  // against and the key passes.
  EXPECT_EQ(TMeasurement::CheckKeyProblemsDensity(2, 3, ok, 1.65, 0.10), 1);
  EXPECT_EQ(TMeasurement::CheckKeyProblemsDensity(1, 1, ok, 1.65, 0.10), 1);

  // The answer is an index from 0 into the list, not a patch number, and -1 for an empty list. For
  // 12 the candidate 10 is 2 away and 20 is 8 away, hence index 1; values beyond either end give
  // the end's index.
  EXPECT_EQ(TMeasurement::NearestPatchIndex({}, 4), -1);
  EXPECT_EQ(TMeasurement::NearestPatchIndex({1, 10, 20}, 12), 1);
  EXPECT_EQ(TMeasurement::NearestPatchIndex({1, 10, 20}, 30), 2);
  EXPECT_EQ(TMeasurement::NearestPatchIndex({1, 10, 20}, 0), 0);
}

// --- Small sheets.

TColorbarPatch BarPatch(int ink, const char* type, std::vector<int> separation = {}) {
  TColorbarPatch patch;
  // Inks are channel numbers: 0 to 3 for K, C, M and Y, then 4 for S1. They do not follow the
  // order of spot_assignment, and -1 stands for a place without ink, such as paper.
  patch.ink = ink;
  patch.patch_type = type;
  // In the tint patches of these tests, entry n is the tone percentage of channel n, so a 50 %
  // cyan tint is {0, 50, 0, 0}.
  patch.separation = std::move(separation);
  return patch;
}

// A press of two units and two keys with a bar of six places, small enough to work out by hand.
// The members are open so that a test can change the bar or the press after construction and
// before building.
struct SmallJob {
  TPressDoc press;
  TColorbarDoc bar;
  TInstrument instrument;
  TTargetsetDoc targetset;
  // The aims stand under the unit number and again under the ink name, with equal values; a test
  // that changes an aim has to keep the two in step.
  TJson it = TJson::parse(R"({
    "1": {"lab_target": [16, 0, 0], "density": {"target": 1.8}},
    "2": {"lab_target": [55, -37, -50], "density": {"target": 1.45}},
    "black": {"lab_target": [16, 0, 0], "density": {"target": 1.8}},
    "cyan": {"lab_target": [55, -37, -50], "density": {"target": 1.45}},
    "paper": {"lab_target": [95, 0, -2], "density": {"target": 0.07}}
  })");
  // CreateProcessed writes its key switches into this, so a test reads it after the build.
  TJson autoKeys;

  SmallJob() {
    // The order sets the unit numbers that the tests expect: black is unit 1 and cyan unit 2.
    for (const char* ink : {"black", "cyan"}) {
      TPressUnit unit;
      unit.color_name = ink;
      press.unit_nonperfecting.push_back(unit);
    }
    press.number_of_units = 2;
    press.ink_keys.count = 2;
    // With patches 1 mm wide, places 1 to 3 fall to key 1 and places 4 to 6 to key 2.
    press.ink_keys.key_width = 3;
    bar.patch_width_mm = 1;
    bar.sequence = {BarPatch(0, "Solid"), BarPatch(1, "Solid"), BarPatch(-1, "Paper"),
                    BarPatch(2, "Solid"), BarPatch(-1, "NU"),   BarPatch(-1, "Paper")};
    // Channel M has an assignment but no ink, which differs from a channel with no assignment at
    // all: the first makes its patch invalid, the second can serve as paper.
    for (const auto& [code, ink] : std::vector<std::pair<const char*, const char*>>{
             {"K", "black"}, {"C", "cyan"}, {"M", "N/A"}}) {
      TColorbarAssignment a;
      a.patch = code;
      a.spot = ink;
      bar.spot_assignment.push_back(a);
    }
    instrument.illuminant = "D50";
    instrument.observer = "O2";
    instrument.white_paper_source = "instrument";
    // This white is sqrt(1 + 1 + 1) = 1.73 from the paper aim of 95, 0, -2, unlike the 1.41 of the
    // usual paper patch, so the paper difference shows which of the two was used.
    instrument.white_paper_lab = TJson::array({94, 1, -3});
    // This formula is the plain distance in L*, a* and b*, which is why the expected differences
    // can be worked out by hand.
    targetset.delta_e_formula = "CIE L*a*b*";
    targetset.disable_best_match = true;
  }

  TMeasurementProcessed Build(const std::vector<TLAB>& labs) {
    TMeasurementRaw raw;
    raw.Number = 5;
    raw.Side = "Front";
    for (std::size_t i = 0; i < labs.size(); ++i) {
      TPatchRaw& p = raw.Patches.emplace_back();
      // Patch numbers count from 1 without gaps, and the reading at index i belongs to place i + 1
      // of the bar.
      p.Number = static_cast<int>(i + 1);
      p.LAB = labs[i];
      // Dark patches get a black density of 1.5 and light ones 0.05, so a black solid reads 0.3
      // below its aim of 1.8.
      p.CMYK = {0.1, 0.1, 0.1, labs[i].L < 50 ? 1.5 : 0.05};
      // A flat spectrum of 31 values that follows the lightness; the paper's spectrum is later
      // expected to have the same length.
      p.Remission.assign(31, labs[i].L / 100);
      p.IsValid = true;
    }
    // The 1 says that the first reading lies on the bar's first place. The empty object stands
    // where the OK sheet goes, so the targets come from the ink aims.
    return TMeasurement().CreateProcessed(raw, press, bar, 1, instrument, TJson::object(), targetset, it,
                                          TMeasurementParseParams(), autoKeys);
  }
};

TEST(CreateProcessed, PatchRulesOnASmallSheet) {
  SmallJob job;
  // Black, cyan, paper within 15, the N/A channel, unused, paper 16 away.
  const TMeasurementProcessed m =
      job.Build({{17, 0.5, 0.5}, {56, -36, -49}, {94, 0, -1}, {50, 50, 0}, {90, 0, 0}, {80, 0, 7}});
  EXPECT_EQ(m._id, "measurement_5");
  EXPECT_EQ(m._type, "processed-measurement");
  EXPECT_EQ(m.PressKeys, 2);
  EXPECT_EQ(m.Inks, (std::vector<std::string>{"black", "cyan"}));
  ASSERT_EQ(m.Patches.size(), 6u);
  const TPatchProcessed& black = m.Patches[0];
  EXPECT_EQ(black.PatchType, "Solid");
  EXPECT_EQ(black.InkName, "black");
  EXPECT_EQ(black.UnitNumber, 1);
  EXPECT_EQ(black.Key, 1);
  EXPECT_DOUBLE_EQ(black.Density, 1.5);
  EXPECT_DOUBLE_EQ(black.TargetDensity, 1.8);
  // The aim is 16, 0, 0 and the reading 17, 0.5, 0.5, so the difference is sqrt(1 + 0.25 + 0.25) =
  // 1.22.
  EXPECT_NEAR(black.DeltaE, 1.22, 0.01);
  EXPECT_TRUE(black.IsValid);
  EXPECT_EQ(m.Patches[1].UnitNumber, 2);
  // Place 4 is the first one of key 2, and it gets its key although its channel has no ink.
  EXPECT_EQ(m.Patches[3].Key, 2);
  EXPECT_FALSE(m.Patches[3].IsValid);  // channel on "N/A"
  EXPECT_FALSE(m.Patches[4].IsValid);
  EXPECT_EQ(m.Patches[4].ExceptionMessage, "Patch not used");
  // Paper 16 away at L 80 is refused; the other one is the paper.
  EXPECT_TRUE(m.Patches[2].IsValid);
  // From the paper aim this patch is sqrt(15 * 15 + 9 * 9) away, about 17.5.
  EXPECT_FALSE(m.Patches[5].IsValid);
  EXPECT_EQ(m.Patches[5].ExceptionMessage, "DeltaE value too high");
  EXPECT_EQ(m.PaperSource, "patch");
  // Patch 3 alone makes up the paper; with the refused patch averaged in, L would be 87.
  EXPECT_DOUBLE_EQ(m.PaperLAB.L, 94);
  // Going by its value, this holds the difference by the target set's formula: 94, 0, -1 against
  // 95, 0, -2 gives sqrt(1 + 1) = 1.41.
  EXPECT_NEAR(m.PaperDE2000, 1.41, 0.01);
}

TEST(CreateProcessed, LightPaperFarFromItsAimStaysValid) {
  SmallJob job;
  const TMeasurementProcessed m =
      job.Build({{17, 0.5, 0.5}, {56, -36, -49}, {90, 0, 14}, {50, 50, 0}, {90, 0, 0}, {90, 0, 14}});
  // The reading is sqrt(25 + 256), about 16.8, from the aim. That is beyond 15, but at L 90 the
  // patch is kept, unlike the one at L 80 in the test before.
  EXPECT_TRUE(m.Patches[2].IsValid);
  EXPECT_GT(m.Patches[2].DeltaE, 15);
}

TEST(CreateProcessed, WithoutPaperTheInstrumentWhiteIsTheReference) {
  SmallJob job;
  // Both paper places become solids of assigned inks, and their readings below match those inks,
  // so nothing on the bar can pass for paper.
  job.bar.sequence[2] = BarPatch(1, "Solid");
  job.bar.sequence[5] = BarPatch(0, "Solid");
  const TMeasurementProcessed m =
      job.Build({{17, 0.5, 0.5}, {56, -36, -49}, {56, -36, -49}, {50, 50, 0}, {90, 0, 0}, {17, 0, 0}});
  // The source has to be checked as well, since L 94 is the lightness of both this white and the
  // usual paper patch.
  EXPECT_EQ(m.PaperSource, "instrument");
  EXPECT_DOUBLE_EQ(m.PaperLAB.L, 94);
  EXPECT_NEAR(m.PaperDE2000, 1.73, 0.01);  // the white against the paper aim
}

TEST(CreateProcessed, SolidsOfAnUnassignedChannelCanBeThePaper) {
  // Places 3 and 6 print a channel no ink is assigned to and measure close
  // to the paper aim: they are the paper, with the best one's difference.
  SmallJob job;
  // Channel 5 does not appear in spot_assignment, unlike channel M, which is there with "N/A".
  job.bar.sequence[2] = BarPatch(5, "Solid");
  job.bar.sequence[5] = BarPatch(5, "Solid");
  const TMeasurementProcessed m =
      job.Build({{17, 0.5, 0.5}, {56, -36, -49}, {94, 0, -1}, {50, 50, 0}, {90, 0, 0}, {93, 0, 0}});
  EXPECT_EQ(m.PaperSource, "patch");
  // The two candidates are 1.41 and 2.83 from the aim, and the smaller difference is reported.
  EXPECT_NEAR(m.PaperDE2000, 1.41, 0.01);
  // The colour, in contrast, is the mean of both candidates: (94 + 93) / 2.
  EXPECT_NEAR(m.PaperLAB.L, 93.5, 1e-9);
  EXPECT_EQ(m.PaperRemission.size(), 31u);
}

TEST(CreateProcessed, RefusesAMissingFirstPatch) {
  SmallJob job;
  TMeasurementRaw raw;
  raw.Patches.emplace_back().Number = 1;
  // A first place of -1 means that the sheet could not be laid on the bar, and the builder throws
  // instead of guessing a position.
  EXPECT_THROW(TMeasurement().CreateProcessed(raw, job.press, job.bar, -1, job.instrument, TJson::object(),
                                              job.targetset, job.it, TMeasurementParseParams(), job.autoKeys),
               EGeneralError);
}

TEST(CreateProcessed, OkSheetDensityAndAutoKeys) {
  SmallJob job;
  // Black at key 1 will be 0.3 off its reference, three times this threshold.
  job.press.density_key_error_threshold = 0.1;
  TMeasurementRaw raw;
  raw.Side = "Front";
  for (int i = 1; i <= 6; ++i) {
    TPatchRaw& p = raw.Patches.emplace_back();
    p.Number = i;
    p.LAB = {17, 0, 0};
    p.CMYK = {0.1, 0.1, 0.1, 1.5};
    p.IsValid = true;
  }
  // Each unit has a list with one switch per key, and every key starts switched on.
  job.press.inkkeys = TJson::parse(R"({"1": [1, 1], "2": [1, 1]})");
  // Key 2 has a reference equal to the measured 1.5, so its null result below comes from the lack
  // of a black patch there and not from the comparison.
  const TJson ok = TJson::parse(R"({"density": {"1": [1.8, 1.5]}})");
  const TMeasurementProcessed m = TMeasurement().CreateProcessed(
      raw, job.press, job.bar, 1, job.instrument, ok, job.targetset, job.it, TMeasurementParseParams(), job.autoKeys);
  EXPECT_DOUBLE_EQ(m.Patches[0].TargetDensity, 1.8);
  // Black at key 1 is 0.3 below its OK sheet density: that key is switched
  // off; no black patch lies at key 2.
  ASSERT_TRUE(job.autoKeys.is_object());
  EXPECT_EQ(job.autoKeys["1"][0], 0);
  EXPECT_TRUE(job.autoKeys["1"][1].is_null());
}

// --- Densities: the target set's regression by ink, and spot inks by their
// channel or spectral density.

struct DensityCase {
  const char* name;
  bool regression;         // cyan and black regression +0.5 enabled
  const char* spotChannel;  // the spot ink target's "channel"
  // Expected results: the density of the cyan solid, the C and K densities of the grey patch, and
  // the density of the spot solid.
  double cyan, grayC, grayK, spot;
};

class CreateProcessedDensity : public testing::TestWithParam<DensityCase> {};

TEST_P(CreateProcessedDensity, RegressionAndSpotDensities) {
  const DensityCase& c = GetParam();
  SmallJob job;
  // The spot solid uses channel 4, the number of S1, even though S1 is the fourth entry of the
  // assignment list and would have index 3 there.
  job.bar.sequence = {BarPatch(0, "Solid"), BarPatch(1, "Solid"), BarPatch(4, "Solid"),
                      BarPatch(-1, "Gray", {50, 40, 40, 0}), BarPatch(-1, "Paper"), BarPatch(-1, "Paper")};
  TColorbarAssignment spot;
  spot.patch = "S1";
  spot.spot = "orange";
  job.bar.spot_assignment.push_back(spot);
  job.it["orange"] = TJson::parse(R"({"lab_target": [62, 48, 62], "density": {"target": 1.2}})");
  // The key is left out when the case names no channel; the spot's density is then the spectral
  // one.
  if (*c.spotChannel) job.it["orange"]["channel"] = c.spotChannel;
  // The two values below are set in each case, so the case without regression depends on this flag
  // alone.
  job.targetset.density_calibration.enabled = c.regression;
  job.targetset.density_calibration.cyan.a = 0.5;
  job.targetset.density_calibration.black.a = 0.5;

  TMeasurementRaw raw;
  raw.Side = "Front";
  const std::vector<std::pair<TLAB, TCMYK>> measured = {
      {{17, 0, 0}, {0.1, 0.1, 0.1, 1.6}},     {{56, -36, -49}, {1.0, 0.2, 0.1, 0.1}},
      {{62, 48, 62}, {0.1, 0.9, 1.1, 0.1}},   {{50, 0, 0}, {1.0, 0.9, 0.9, 0.5}},
      {{94, 0, -1}, {0.05, 0.05, 0.05, 0.05}}, {{94, 0, -1}, {0.05, 0.05, 0.05, 0.05}}};
  for (std::size_t i = 0; i < measured.size(); ++i) {
    TPatchRaw& p = raw.Patches.emplace_back();
    p.Number = static_cast<int>(i + 1);
    p.LAB = measured[i].first;
    p.CMYK = measured[i].second;
    // 1.23 differs from each of the spot patch's four channel densities, so the result shows which
    // source was taken.
    p.SpectralDensity = i == 2 ? 1.23 : 0;
    p.IsValid = true;
  }
  const TMeasurementProcessed m = TMeasurement().CreateProcessed(
      raw, job.press, job.bar, 1, job.instrument, TJson::object(), job.targetset, job.it, TMeasurementParseParams(),
      job.autoKeys);
  // With regression the black solid goes from 1.6 to 1.6 + 0.5 = 2.1.
  EXPECT_DOUBLE_EQ(m.Patches[0].Density, c.regression ? 2.1 : 1.6);
  EXPECT_DOUBLE_EQ(m.Patches[1].Density, c.cyan);
  // The bar calls this place "Solid"; the builder renames it because its channel carries a spot
  // ink.
  EXPECT_EQ(m.Patches[2].PatchType, "Spot");
  // The patch reads C 0.1 and M 0.9: channel "M" gives 0.9, and channel "C" with its regression
  // gives 0.1 + 0.5 = 0.6.
  EXPECT_DOUBLE_EQ(m.Patches[2].Density, c.spot);
  // On a grey patch the regression changes the channel densities themselves: C goes from 1.0 to
  // 1.5 and K from 0.5 to 1.0.
  EXPECT_DOUBLE_EQ(m.Patches[3].CMYK.C, c.grayC);
  EXPECT_DOUBLE_EQ(m.Patches[3].CMYK.K, c.grayK);
  EXPECT_DOUBLE_EQ(m.Patches[3].CMYK.M, 0.9);  // no magenta regression
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CreateProcessedDensity,
    testing::Values(DensityCase{"noRegression", false, "", 1.0, 1.0, 0.5, 1.23},
                    DensityCase{"cyanAndBlackRegressed", true, "", 1.5, 1.5, 1.0, 1.23},
                    DensityCase{"spotOnMagentaChannel", false, "M", 1.0, 1.0, 0.5, 0.9},
                    // A spot read on the cyan channel takes the cyan regression.
                    DensityCase{"spotOnCyanChannelRegressed", true, "C", 1.5, 1.5, 1.0, 0.6}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Tone values.

// Cyan and a spot ink, each with a solid and a 50 % tint, and two paper
// places; every patch's CIELAB and densities given.
struct ToneJob {
  struct Measured {
    TLAB lab;
    TCMYK cmyk;
  };
  TPressDoc press;
  TColorbarDoc bar;
  TInstrument instrument;
  TTargetsetDoc targetset;
  // Kept as a member so that a test can ask for reprocessing before it builds.
  TMeasurementParseParams params;
  TJson it = TJson::parse(R"({
    "1": {"lab_target": [16, 0, 0], "density": {"target": 1.8}},
    "2": {"lab_target": [55, -37, -50], "density": {"target": 1.45}},
    "cyan": {"lab_target": [55, -37, -50], "density": {"target": 1.45}},
    "orange": {"lab_target": [62, 48, 62], "density": {"target": 1.2}},
    "paper": {"lab_target": [95, 0, -2], "density": {"target": 0.05}}
  })");
  TJson autoKeys;
  // The readings follow the order of bar.sequence: the entry at index i is measured at place i +
  // 1, so a change to one list needs the same change in the other.
  std::vector<Measured> patches = {{{55, -37, -50}, {1.4, 0.2, 0.1, 0.1}},   {{74, -21, -29}, {0.6, 0.1, 0.05, 0.05}},
                                   {{62, 48, 62}, {0.1, 0.9, 1.1, 0.1}},     {{79, 24, 30}, {0.05, 0.4, 0.5, 0.05}},
                                   {{94, 0, -1}, {0.05, 0.04, 0.06, 0.05}}, {{94, 0, -1}, {0.05, 0.04, 0.06, 0.05}}};

  ToneJob() {
    for (const char* ink : {"black", "cyan"}) {
      TPressUnit unit;
      unit.color_name = ink;
      press.unit_nonperfecting.push_back(unit);
    }
    press.number_of_units = 2;
    press.ink_keys.count = 2;
    press.ink_keys.key_width = 3;
    bar.patch_width_mm = 1;
    // Each tint follows the solid of its own ink, which its tone value needs; the spot's 50 stands
    // at index 4, its channel number.
    bar.sequence = {BarPatch(1, "Solid"), BarPatch(1, "TVI", {0, 50, 0, 0}), BarPatch(4, "Solid"),
                    BarPatch(4, "TVI", {0, 0, 0, 0, 50}), BarPatch(-1, "Paper"), BarPatch(-1, "Paper")};
    for (const auto& [code, ink] : std::vector<std::pair<const char*, const char*>>{{"C", "cyan"}, {"S1", "orange"}}) {
      TColorbarAssignment a;
      a.patch = code;
      a.spot = ink;
      bar.spot_assignment.push_back(a);
    }
    instrument.illuminant = "D50";
    instrument.observer = "O2";
    instrument.white_paper_source = "instrument";
    // This white differs from the paper patches' 94, 0, -1, so a colorimetric tone value tells
    // which paper it was computed from.
    instrument.white_paper_lab = TJson::array({93, 2, -4});
    targetset.delta_e_formula = "CIE L*a*b*";
    targetset.tvi_formula = "tvi_density";
    targetset.disable_best_match = true;
  }

  // Everything is read from the members at the time of the call, so a test can change a formula or
  // a reading and build again with the same job.
  TMeasurementProcessed Build() {
    TMeasurementRaw raw;
    raw.Side = "Front";
    for (std::size_t i = 0; i < patches.size(); ++i) {
      TPatchRaw& p = raw.Patches.emplace_back();
      p.Number = static_cast<int>(i + 1);
      p.LAB = patches[i].lab;
      p.CMYK = patches[i].cmyk;
      p.Remission.assign(31, patches[i].lab.L / 100);
      p.IsValid = true;
    }
    return TMeasurement().CreateProcessed(raw, press, bar, 1, instrument, TJson::object(), targetset, it, params,
                                          autoKeys);
  }
  // The tone values of the cyan and the spot tint.
  std::pair<double, double> Tints() {
    const TMeasurementProcessed m = Build();
    return {m.Patches.at(1).TVICalculatedValue, m.Patches.at(3).TVICalculatedValue};
  }
};

TEST(CreateProcessedTone, AnInksOwnFormulaWinsOverTheTargetSets) {
  ToneJob job;
  const auto [cyanByDensity, spot] = job.Tints();
  job.targetset.tvi_formula = "tvi_colorimetric";
  const auto [cyanByLab, spotByLab] = job.Tints();
  // If both methods gave the same number, the equalities below could not tell which one had run.
  ASSERT_NE(cyanByDensity, cyanByLab);
  EXPECT_EQ(spotByLab, spot);  // a spot ink is colorimetric either way

  // Now the ink asks for one method and the target set for the other; the following lines swap the
  // two roles.
  job.it["cyan"]["tvi_formula"] = "tvi_density";
  EXPECT_EQ(job.Tints().first, cyanByDensity);
  job.targetset.tvi_formula = "tvi_density";
  job.it["cyan"]["tvi_formula"] = "tvi_colorimetric";
  EXPECT_EQ(job.Tints(), std::make_pair(cyanByLab, spot));
  job.targetset.tvi_formula = "";
  EXPECT_EQ(job.Tints().first, cyanByLab);
}

TEST(CreateProcessedTone, ReprocessingUsesTheDensityMethodForEveryInk) {
  ToneJob job;
  const auto [cyanByDensity, spotByLab] = job.Tints();
  job.params.IsReprocess = true;
  job.targetset.tvi_formula = "tvi_colorimetric";
  // Neither setting names the density method any more, so a density result can come from nothing
  // but the reprocessing flag.
  job.it["cyan"]["tvi_formula"] = "tvi_sctv";
  const auto [cyan, spot] = job.Tints();
  EXPECT_EQ(cyan, cyanByDensity);
  // The spot ink's tone value by its densities, as the density method gives
  // it for the same patches.
  const TMeasurementProcessed m = job.Build();
  colorlib::TToneInput input;
  input.paperDensity = 0.05;
  // The 3 and the 4 in the next line are the patch numbers of the spot's solid and tint, and 50 is
  // the tint's percentage. The densities are taken from the built patches, so both sides start
  // from the same values.
  input.solids.push_back({3, m.Patches[2].Density, m.Patches[2].LAB});
  input.positions.push_back({50, {{4, m.Patches[3].Density, m.Patches[3].LAB}}});
  const std::vector<colorlib::TToneValue> expected = colorlib::DensityToneValues(input);
  // One tint position has to give one tone value; this also guards the index below.
  ASSERT_EQ(expected.size(), 1u);
  EXPECT_EQ(spot, expected[0].value);
  EXPECT_NE(spot, spotByLab);
}

// The colorimetric tone values take the paper the builder settled on: valid
// paper patches, else solids of an unassigned channel, else the instrument's
// white; refused paper patches are not the paper.
TEST(CreateProcessedTone, ColorimetricToneValuesUseTheSettledPaper) {
  ToneJob job;
  job.targetset.tvi_formula = "tvi_colorimetric";
  const double onMeasuredPaper = job.Tints().first;
  // Paper patches that measure the instrument's white.
  job.patches[4].lab = job.patches[5].lab = {93, 2, -4};
  const double onWhite = job.Tints().first;
  // The two papers must lead to different tone values, or the comparisons below would hold
  // whichever paper was used.
  ASSERT_NE(onWhite, onMeasuredPaper);

  // Both paper patches refused (16 away at L 80): the instrument's white.
  job.patches[4].lab = job.patches[5].lab = {80, 0, 7};
  const TMeasurementProcessed refused = job.Build();
  ASSERT_FALSE(refused.Patches[4].IsValid);
  EXPECT_EQ(refused.PaperSource, "instrument");
  // The patch readings changed, yet the value equals the one for paper patches of 93, 2, -4, which
  // is the instrument's white.
  EXPECT_EQ(refused.Patches[1].TVICalculatedValue, onWhite);

  // No paper places, but solids of a channel without ink measure the paper.
  job.bar.sequence[4] = job.bar.sequence[5] = BarPatch(6, "Solid");
  // These are the readings of the original paper patches, now on channel 6, which has no
  // assignment; the tone value has to return to the first one.
  job.patches[4].lab = job.patches[5].lab = {94, 0, -1};
  const TMeasurementProcessed candidates = job.Build();
  EXPECT_EQ(candidates.PaperSource, "patch");
  EXPECT_EQ(candidates.Patches[1].TVICalculatedValue, onMeasuredPaper);
}

// --- The sample sheet, raw.

std::string ReadScan(const std::string& name) {
  // Binary mode keeps line ends and any leading bytes as they are in the file. A file that cannot
  // be opened gives an empty string and no error.
  std::ifstream in(std::string(VEL_SCANS_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The numbers are the channel order K, C, M, Y that the bar uses. Other names, such as those of
// paper, greys and overprints, give -1.
int InkIndex(const std::string& ink) {
  if (ink == "black") return 0;
  if (ink == "cyan") return 1;
  if (ink == "magenta") return 2;
  if (ink == "yellow") return 3;
  return -1;
}

// A colour bar made from the processed sheet's own patch types; numbers the
// message leaves out are unused places.
TColorbarDoc BarOf(const TMeasurementProcessed& processed, const test::TJobFixture& job) {
  TColorbarDoc bar;
  // The last patch must carry the highest number, since it sets the length of the bar; an empty
  // sheet is not allowed here.
  bar.sequence.resize(static_cast<std::size_t>(processed.Patches.back().Number), BarPatch(-1, "NU"));
  for (const TPatchProcessed& p : processed.Patches) {
    TColorbarPatch& place = bar.sequence[static_cast<std::size_t>(p.Number - 1)];
    place.patch_type = p.PatchType;
    place.ink = InkIndex(p.InkName);
    if (p.PatchType == "TVI") {
      place.separation.assign(4, 0);
      // A tint has to be of one of the four process inks: -1 from InkIndex would index outside the
      // separation.
      place.separation[static_cast<std::size_t>(place.ink)] = p.TVIPosition;
    }
    // The grey code goes to index 1, the cyan channel, and has to be numeric, or std::stoi throws.
    if (p.PatchType == "Gray") place.separation = {0, std::stoi(p.GrayCode)};
  }
  bar.patches = static_cast<int>(bar.sequence.size());
  bar.patch_width_mm = 6;
  bar.raster = job.autoMatch.raster;
  bar.grays = job.autoMatch.grays;
  for (const auto& [code, ink] : std::vector<std::pair<const char*, const char*>>{
           {"K", "black"}, {"C", "cyan"}, {"M", "magenta"}, {"Y", "yellow"}}) {
    TColorbarAssignment a;
    a.patch = code;
    a.spot = ink;
    bar.spot_assignment.push_back(a);
  }
  return bar;
}

// The sample sheet read processed and raw, and the raw reading built with a
// colour bar from the processed one's patch types.
struct SampleSheet {
  // The constructor fills these members in a fixed order, because the bar and the key count are
  // derived from the processed reading.
  test::TJobFixture job;
  TMeasurement reader;
  TMeasurementProcessed processed;
  TInstrument instrument;
  TMeasurementRaw raw;
  TColorbarDoc bar;
  TPressDoc press;
  TJson it;

  SampleSheet() {
    const std::string text = ReadScan("sheet_600.jmf.xml");
    processed = reader.ReceiveProcessedFromXML(text, job.press, job.it, job.targetset, job.autoMatch, job.aliases);
    instrument.illuminant = "D50";
    instrument.observer = "O2";
    instrument.density_filter = "ISO_T";
    instrument.density_white_reference = "Absolute";
    raw = reader.ReceiveBareFromXML(text, "Front", instrument, TInstrument(), 7, false, 0);
    bar = BarOf(processed, job);
    press = job.press;
    press.ink_keys.count = processed.PressKeys;
    // With this width a key spans exactly 25 patches, so no evening out is needed to match the
    // keys of the processed sheet.
    press.ink_keys.key_width = 25 * bar.patch_width_mm;
    it = job.it;
    // The aims are repeated under the ink names, the same double keying that SmallJob writes out
    // by hand.
    for (const auto& [unit, ink] : std::vector<std::pair<const char*, const char*>>{
             {"1", "black"}, {"2", "cyan"}, {"3", "magenta"}, {"4", "yellow"}})
      it[ink] = it[unit];
  }

  TMeasurementProcessed Build() {
    TJson autoKeys;
    return reader.CreateProcessed(raw, press, bar, 1, instrument, TJson::object(), job.targetset, it,
                                  TMeasurementParseParams(), autoKeys);
  }
};

TEST(CreateProcessed, SampleSheetRawGivesTheProcessedReadersPatches) {
  // ReadScan hides a missing file behind an empty text, so this check comes before the sheet is
  // parsed.
  ASSERT_FALSE(ReadScan("sheet_600.jmf.xml").empty());
  SampleSheet sheet;
  const TMeasurementProcessed& processed = sheet.processed;
  const TMeasurementRaw& raw = sheet.raw;
  const TColorbarDoc& bar = sheet.bar;
  const TJson& it = sheet.it;
  TMeasurement& reader = sheet.reader;
  const TMeasurementProcessed built = sheet.Build();
  ASSERT_EQ(built.Patches.size(), raw.Patches.size());
  int compared = 0;
  for (const TPatchProcessed& p : processed.Patches) {
    // The raw sheet has a reading for each place while the processed one leaves out unused places,
    // so patches are paired by number and not by index.
    const TPatchProcessed& b = built.Patches.at(static_cast<std::size_t>(p.Number - 1));
    SCOPED_TRACE(p.Number);
    EXPECT_EQ(b.PatchType, p.PatchType);
    EXPECT_EQ(b.InkName, p.InkName);
    EXPECT_EQ(b.UnitNumber, p.UnitNumber);
    EXPECT_EQ(b.Key, p.Key);
    // The extra 1e-9 keeps a difference of exactly 0.02 from failing through floating-point
    // rounding.
    if (p.PatchType == "Solid" || p.PatchType == "TVI") EXPECT_NEAR(b.Density, p.Density, 0.02 + 1e-9);
    EXPECT_NEAR(b.LAB.L, p.LAB.L, 0.02 + 1e-9);
    EXPECT_NEAR(b.TargetLAB.L, p.TargetLAB.L, 1e-9);
    ++compared;
  }
  // Pins how many patches were compared, so that a reader that drops patches cannot pass by
  // comparing fewer.
  EXPECT_EQ(compared, 576);
  EXPECT_EQ(built.PaperSource, "patch");
  EXPECT_NEAR(built.PaperLAB.L, processed.Patches.back().LAB.L, 5);

  // The same sheet without its first five patches: the bar begins at the
  // sixth place.
  TMeasurementRaw shifted = raw;
  shifted.Patches.erase(shifted.Patches.begin(), shifted.Patches.begin() + 5);
  // The numbers start at 1 again, so nothing in the sheet tells of the missing patches; the
  // position must be found from the readings. Places count from 1, so five missing patches give 6.
  for (TPatchRaw& p : shifted.Patches) p.Number -= 5;
  EXPECT_EQ(reader.Detect1stPatch(shifted, bar, it), 6);
}

// Best match on the sample sheet: every solid's four best-match answers,
// bit for bit, as pinned in the golden file (number, density, colour
// difference, and both again against the substrate-corrected aim).
TEST(CreateProcessed, SampleSheetBestMatchAnswersArePinned) {
  SampleSheet sheet;
  const TMeasurementProcessed built = sheet.Build();
  std::ifstream golden(std::string(VEL_SCANS_DIR) + "/sheet_600.bestmatch.txt");
  ASSERT_TRUE(golden.good());
  std::size_t solids = 0;
  for (const TPatchProcessed& p : built.Patches) {
    // The golden file has one line for each solid or spot patch, in sheet order; a skipped patch
    // must not consume a line.
    if (p.PatchType != "Solid" && p.PatchType != "Spot") continue;
    SCOPED_TRACE(p.Number);
    int number = 0;
    double density = 0, deltaE = 0, sccaDensity = 0, sccaDeltaE = 0;
    ASSERT_TRUE(golden >> number >> density >> deltaE >> sccaDensity >> sccaDeltaE);
    EXPECT_EQ(p.Number, number);
    // The doubles are compared exactly, so the golden file must hold enough digits, 17 significant
    // ones, to read back the same value.
    EXPECT_EQ(p.DensityBestMatch, density);
    EXPECT_EQ(p.DeltaEBestMatch, deltaE);
    EXPECT_EQ(p.SccaDensityBestMatch, sccaDensity);
    EXPECT_EQ(p.SccaDeltaEBestMatch, sccaDeltaE);
    ++solids;
  }
  int extra = 0;
  // One more read has to fail; if it succeeds, the sheet gave fewer solids than were pinned.
  EXPECT_FALSE(golden >> extra) << "the golden file lists more solids than the sheet has";
  EXPECT_GT(solids, 0u);
}

}  // namespace
}  // namespace vel
