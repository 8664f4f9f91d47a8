// The steps both readers share, shown through the SVF reader: missing
// targets, paper density and reference paper, the tone value method.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "colour/Measurement.h"
#include "common/Rounding.h"
#include "tests/colour/ScanFixtures.h"

namespace vel {
namespace {

using test::SvfText;
using test::TTestPatch;

// Each call reads through a new TMeasurement, so no reader state passes from one text to the next
// within a test.
TMeasurementProcessed ReadSvf(const std::string& text, const test::TJobFixture& job) {
  return TMeasurement().ReceiveProcessedFromSVF(text, job.press, job.it, job.targetset, job.autoMatch, job.aliases);
}

// The measured values stay at the TTestPatch defaults (V 1.5, C 1.45, M 0.6), so the channel
// argument decides which of them becomes the density.
TTestPatch Row(int number, std::string type, std::string unit, std::string channel = "V") {
  TTestPatch p;
  p.number = number;
  p.svfType = std::move(type);
  p.unit = std::move(unit);
  p.channel = std::move(channel);
  return p;
}

// Every patch kind that looks up a target, with the target missing or empty.
TEST(ReaderSteps, MissingOrEmptyTargetMeansNoTargetAndNoDifference) {
  // Together the rows reach every key removed below: units 2 and 5 look up "2" and "5", the
  // overprint of 2+3 looks up "cm", the grey "cmy3" and the paper row "paper". The tint shares key
  // "2" with the cyan solid.
  const std::vector<TTestPatch> patches{Row(1, "Solid", "2", "C"), Row(2, "Solid", "5", "M"),
                                        Row(3, "Overprint", "2+3"), Row(4, "Gray50-40-40", "2+3+4"),
                                        Row(5, "Paper", "1"),        Row(6, "Tint50", "2", "C")};
  // A target that is there but empty must end the same way as one that is absent, so both rounds
  // make the same checks.
  for (const bool empty : {false, true}) {
    test::TJobFixture job;
    for (const char* key : {"2", "5", "cm", "cmy3", "paper"}) {
      if (empty)
        job.it[key] = TJson::object();
      else
        job.it.erase(key);
    }
    const TMeasurementProcessed m = ReadSvf(SvfText(patches), job);
    ASSERT_EQ(m.Patches.size(), patches.size());
    for (const TPatchProcessed& p : m.Patches) {
      SCOPED_TRACE(p.PatchType + (empty ? " empty" : " missing"));
      // Zero is the stored form of "no target": measured against a default target of 0, 0, 0
      // instead, the patch would show a large difference.
      EXPECT_EQ(p.DeltaE, 0);
      EXPECT_EQ(p.TargetDeltaE, 0);
      EXPECT_EQ(p.DeltaH, 0);
      EXPECT_EQ(p.TargetLAB.L, 0);
      EXPECT_EQ(p.TargetDensity, 0);
    }
    // The unit comes from the row's own cell, so it survives the loss of the target.
    EXPECT_EQ(m.Patches[0].UnitNumber, 2);
    // The mean comes from the measured paper row (channel V, 1.5), not from the removed paper
    // target.
    EXPECT_DOUBLE_EQ(m.PaperDensity, 1.5);
  }
}

TEST(ReaderSteps, TargetColourDifferenceThatCannotBeReadIsZero) {
  test::TJobFixture job;
  // The field normally holds a list such as [5, 6], whose first entry becomes the target
  // difference. Text in its place costs the patch that one value, while the density target beside
  // it is still read.
  job.it["2"]["deltae"] = "none";
  const TMeasurementProcessed m = ReadSvf(SvfText({Row(1, "Solid", "2", "C")}), job);
  EXPECT_EQ(m.Patches[0].TargetDeltaE, 0);
  EXPECT_DOUBLE_EQ(m.Patches[0].TargetDensity, 1.45);
}

TEST(ReaderSteps, PaperDensityIsTheMeanOfThePaperPatches) {
  test::TJobFixture job;
  std::vector<TTestPatch> papers{Row(1, "Paper", "1"), Row(2, "Paper", "1"), Row(3, "Paper", "1")};
  papers[0].V = 0.06;
  papers[1].V = 0.07;
  papers[2].V = 0.09;
  // The mean is rounded to two decimals: 0.22 / 3 = 0.0733 becomes 0.07.
  EXPECT_DOUBLE_EQ(ReadSvf(SvfText(papers), job).PaperDensity, 0.07);  // 0.07333
  // Without a paper patch there is nothing to divide by, and the result is 0.
  EXPECT_DOUBLE_EQ(ReadSvf(SvfText({Row(1, "Solid", "2", "C")}), job).PaperDensity, 0);
}

// A cyan and a spot ink with a solid and a tint each, no paper patch.
std::vector<TTestPatch> InksWithoutPaper() {
  // The order matters to the callers: they look at index 1 for the cyan tint and index 3 for the
  // spot tint. The solids keep the default densities, C 1.45 and M 0.6.
  std::vector<TTestPatch> patches{Row(1, "Solid", "2", "C"), Row(2, "Tint50", "2", "C"), Row(3, "Solid", "5", "M"),
                                  Row(4, "Tint50", "5", "M")};
  // Tint density 0.6 against solid density 1.45 are the two numbers the expected Murray-Davies
  // value is worked out from.
  patches[1].C = 0.6;
  patches[1].L = 72;
  patches[1].a = -22;
  patches[1].b = -30;
  patches[3].M = 0.55;
  patches[3].L = 70;
  patches[3].a = 35;
  patches[3].b = 25;
  return patches;
}

// The spectrum has 31 equal values in one comma-separated string, as many as a patch row has
// reflectance cells. It is added under "doc", next to the plain lab_target that the fixture
// already holds.
void AddPaperTarget(test::TJobFixture& job) {
  std::string spectrum;
  for (int i = 0; i < 31; ++i) spectrum += (i ? "," : "") + std::to_string(0.85);
  job.it["paper"]["doc"] = TJson{{"spectrum", {{"colorimetric", spectrum}}}, {"lab", {{"target", {95, 0, -2}}}}};
}

TEST(ReaderSteps, ToneValueMethodFollowsTheTargetSetAndTheInk) {
  // Density method for process inks: Murray-Davies with paper density 0.
  const double murrayDavies = 100 * (1 - std::pow(10, -0.6)) / (1 - std::pow(10, -1.45)) - 50;
  struct Case {
    const char* formula;
    bool paperTarget;
    bool cyanHasValue, spotHasValue;
  };
  // The density method needs no paper for a process ink, but the spot tint gets a value only once
  // a paper target exists. The other two methods give neither ink a value without it. An empty
  // formula acts as the density method.
  for (const Case& c : {Case{"tvi_density", false, true, false}, Case{"tvi_density", true, true, true},
                        Case{"", true, true, true}, Case{"tvi_colorimetric", false, false, false},
                        Case{"tvi_colorimetric", true, true, true}, Case{"tvi_sctv", false, false, false},
                        Case{"tvi_sctv", true, true, true}}) {
    SCOPED_TRACE(std::string(c.formula) + (c.paperTarget ? " with paper target" : ""));
    test::TJobFixture job;
    job.targetset.tvi_formula = c.formula;
    if (c.paperTarget) AddPaperTarget(job);
    const TMeasurementProcessed m = ReadSvf(SvfText(InksWithoutPaper()), job);
    EXPECT_EQ(m.PaperDensity, 0);
    EXPECT_EQ(m.Patches[1].TVICalculatedValue != 0, c.cyanHasValue);
    EXPECT_EQ(m.Patches[3].TVICalculatedValue != 0, c.spotHasValue);
    // Only the density method gives the cyan tint its Murray-Davies value.
    const bool density = std::string(c.formula) == "tvi_density" || std::string(c.formula).empty();
    // Two truth values are compared, so the check also fails when another method yields the
    // density result, not only when the density method misses it.
    EXPECT_EQ(std::fabs(m.Patches[1].TVICalculatedValue - RoundHalfEven(murrayDavies, 2)) < 1e-9, density);
  }
}

TEST(ReaderSteps, ReferencePaperNeedsAReadableTarget) {
  test::TJobFixture job;
  job.targetset.tvi_formula = "tvi_colorimetric";
  AddPaperTarget(job);
  // Only the middle Lab entry is spoilt and the spectrum stays whole, yet the tone value must drop
  // to 0: a reference paper with half a target is not used.
  job.it["paper"]["doc"]["lab"]["target"] = {95, "x", -2};
  const TMeasurementProcessed m = ReadSvf(SvfText(InksWithoutPaper()), job);
  EXPECT_EQ(m.Patches[1].TVICalculatedValue, 0);
}

TEST(ReaderSteps, InkNamedNotApplicableGetsNoToneValues) {
  test::TJobFixture job;
  // The fixture's density method would otherwise give this cyan tint a value, so the 0 below is
  // due to the ink name alone. The patch keeps its type.
  job.aliases = TJson{{"cyan", "N/A"}};
  const TMeasurementProcessed m = ReadSvf(SvfText(InksWithoutPaper()), job);
  EXPECT_EQ(m.Patches[1].InkName, "N/A");
  EXPECT_EQ(m.Patches[1].PatchType, "TVI");
  EXPECT_EQ(m.Patches[1].TVICalculatedValue, 0);
}

}  // namespace
}  // namespace vel
