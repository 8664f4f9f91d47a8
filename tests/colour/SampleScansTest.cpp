// The sample sheets under scans/ were written by the conversion library from
// one scanner XML each, as SVF text and as JMF message. Both readers must
// make the same patches of them.
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "colour/Measurement.h"
#include "tests/colour/ScanFixtures.h"

namespace vel {
namespace {

// Binary mode keeps the line ends as they are on disk. A file that cannot be opened gives an empty
// text, which the test checks for before reading on.
std::string ReadFile(const std::string& name) {
  std::ifstream in(std::string(VEL_SCANS_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The stem names a pair of files, one ending in .svf and one in .jmf.xml.
struct SheetCase {
  const char* stem;
  const char* side;
  std::size_t patches;  // in the SVF; the JMF leaves out the unused duds
};

class SampleSheets : public testing::TestWithParam<SheetCase> {};

TEST_P(SampleSheets, SvfAndJmfGiveTheSamePatches) {
  const SheetCase& c = GetParam();
  test::TJobFixture job;
  job.targetset.tvi_formula = "tvi_colorimetric";
  // One reader object takes both texts in turn, so the second result must not depend on the first.
  TMeasurement reader;
  const std::string svfText = ReadFile(std::string(c.stem) + ".svf");
  const std::string jmfText = ReadFile(std::string(c.stem) + ".jmf.xml");
  // Stops with a clear failure when a sample is missing, instead of a conversion error from an
  // empty text.
  ASSERT_FALSE(svfText.empty());
  ASSERT_FALSE(jmfText.empty());
  const TMeasurementProcessed svf =
      reader.ReceiveProcessedFromSVF(svfText, job.press, job.it, job.targetset, job.autoMatch, job.aliases);
  const TMeasurementProcessed jmf =
      reader.ReceiveProcessedFromXML(jmfText, job.press, job.it, job.targetset, job.autoMatch, job.aliases);

  EXPECT_EQ(svf.Number, jmf.Number);
  EXPECT_EQ(svf._id, jmf._id);
  EXPECT_EQ(svf.Side, c.side);
  EXPECT_EQ(jmf.Side, c.side);
  EXPECT_EQ(svf.PressKeys, jmf.PressKeys);
  EXPECT_EQ(svf.Illuminant, jmf.Illuminant);
  EXPECT_EQ(svf.Observer, jmf.Observer);
  EXPECT_EQ(svf.ColorimetricPolarizationFilter, jmf.ColorimetricPolarizationFilter);
  EXPECT_DOUBLE_EQ(svf.PaperDensity, jmf.PaperDensity);
  // Keeps the comparison above from passing on two zeros, the value for a sheet without paper
  // patches.
  EXPECT_GT(svf.PaperDensity, 0);
  ASSERT_EQ(svf.Patches.size(), c.patches);

  // Patches are paired by number, since the two lists differ in length. The map points into svf,
  // which is constant and outlives it.
  std::map<int, const TPatchProcessed*> bySvf;
  for (const TPatchProcessed& p : svf.Patches) bySvf[p.Number] = &p;
  std::map<std::string, int> types;
  for (const TPatchProcessed& j : jmf.Patches) {
    SCOPED_TRACE("patch " + std::to_string(j.Number) + " " + j.PatchType);
    // This has to stop the test: looking up an absent number with [] would insert a null pointer,
    // which the next line dereferences.
    ASSERT_EQ(bySvf.count(j.Number), 1u);
    const TPatchProcessed& s = *bySvf[j.Number];
    // Taking each matched patch out leaves only what the JMF lacks, and makes a number that occurs
    // twice in the JMF fail the check above.
    bySvf.erase(j.Number);
    ++types[j.PatchType];
    EXPECT_EQ(s.IsValid, j.IsValid);
    EXPECT_EQ(s.Key, j.Key);
    EXPECT_DOUBLE_EQ(s.Position, j.Position);
    EXPECT_EQ(s.PatchType, j.PatchType);
    EXPECT_EQ(s.InkName, j.InkName);
    EXPECT_EQ(s.UnitNumber, j.UnitNumber);
    EXPECT_EQ(s.TVIPosition, j.TVIPosition);
    EXPECT_EQ(s.TVIZone, j.TVIZone);
    EXPECT_EQ(s.GrayCode, j.GrayCode);
    EXPECT_DOUBLE_EQ(s.CMYK.C, j.CMYK.C);
    EXPECT_DOUBLE_EQ(s.CMYK.M, j.CMYK.M);
    EXPECT_DOUBLE_EQ(s.CMYK.Y, j.CMYK.Y);
    EXPECT_DOUBLE_EQ(s.CMYK.K, j.CMYK.K);
    EXPECT_DOUBLE_EQ(s.LAB.L, j.LAB.L);
    EXPECT_DOUBLE_EQ(s.LAB.a, j.LAB.a);
    EXPECT_DOUBLE_EQ(s.LAB.b, j.LAB.b);
    EXPECT_DOUBLE_EQ(s.LCH.C, j.LCH.C);
    EXPECT_DOUBLE_EQ(s.LCH.h, j.LCH.h);
    EXPECT_EQ(s.DominantDensity.Channel, j.DominantDensity.Channel);
    EXPECT_DOUBLE_EQ(s.Density, j.Density);
    EXPECT_DOUBLE_EQ(s.TargetDensity, j.TargetDensity);
    EXPECT_DOUBLE_EQ(s.TargetLAB.L, j.TargetLAB.L);
    EXPECT_DOUBLE_EQ(s.TargetDeltaE, j.TargetDeltaE);
    EXPECT_DOUBLE_EQ(s.DeltaE, j.DeltaE);
    EXPECT_DOUBLE_EQ(s.DeltaH, j.DeltaH);
    // A small tolerance is used because the tone values may rest on reflectances that differ in
    // their last bits.
    EXPECT_NEAR(s.TVICalculatedValue, j.TVICalculatedValue, 1e-9);
    // Reflectances: percent with 2 decimals in the SVF, fractions with 4
    // decimals in the JMF.
    ASSERT_EQ(s.Remission.size(), j.Remission.size());
    // 45.67 divided by 100 and 0.4567 read directly need not be the same double, so these are
    // compared within 1e-9.
    for (std::size_t i = 0; i < s.Remission.size(); ++i) EXPECT_NEAR(s.Remission[i], j.Remission[i], 1e-9);
  }
  // What the JMF leaves out are the unused duds.
  for (const auto& [number, patch] : bySvf) {
    // Leftovers must be both unused and invalid. A real patch that the JMF reader dropped would
    // show up here.
    EXPECT_EQ(patch->PatchType, "NU") << number;
    EXPECT_FALSE(patch->IsValid) << number;
  }
  // Each type has to occur at least once on both sheets. Without this the comparisons above could
  // pass while never touching a type.
  for (const char* type : {"Solid", "TVI", "Gray", "CM", "MY", "CY", "Paper"}) EXPECT_GT(types[type], 0) << type;
  EXPECT_GT(types["TVI"], 0);
}

// The second sheet covers the back side, with only 25 patches in its SVF.
INSTANTIATE_TEST_SUITE_P(Sheets, SampleSheets,
                         testing::Values(SheetCase{"sheet_600", "Front", 600},
                                         SheetCase{"sheet_back_small", "Back", 25}));

}  // namespace
}  // namespace vel
