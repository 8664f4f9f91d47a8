// A realistic scanner XML converted to SVF and on to JMF, compared with the
// reviewed outputs under data/. VEL_UPDATE_GOLDEN=1 rewrites them.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "convert/ScanXmlToSheet.h"
#include "convert/SheetToJmf.h"
#include "tests/convert/SheetTestSupport.h"

namespace vel::qdc {
namespace {

// A file that cannot be opened gives an empty string, not an error, which is why the callers check
// for emptiness first.
std::string Read(const std::string& name) {
  std::ifstream in(std::string(VEL_CONVERT_DATA) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The variable only has to exist: even an empty value or 0 rewrites the file and returns without
// comparing anything. A fatal assertion here leaves this helper only, so the calling test carries
// on.
void CompareWithGolden(const std::string& name, const std::string& actual) {
  if (std::getenv("VEL_UPDATE_GOLDEN")) {
    std::ofstream(std::string(VEL_CONVERT_DATA) + "/" + name, std::ios::binary) << actual;
    return;
  }
  const std::string golden = Read(name);
  ASSERT_FALSE(golden.empty()) << name;
  EXPECT_EQ(actual, golden) << name;
}

TEST(Golden, ScanXmlToSvfToJmf) {
  const std::string xml = Read("scan_front.xml");
  ASSERT_FALSE(xml.empty());
  auto svf = ConvertScanXmlToSheetText(xml, "INTELLITRAX");
  ASSERT_EQ(svf.code, ConversionOk) << svf.lastError;
  CompareWithGolden("scan_front.svf", svf.output);
  // The second step is fed the fresh sheet, not the stored one, so a change in the sheet can show
  // up in both comparisons.
  auto jmf = ConvertSheetTextToJmf(svf.output, "");
  ASSERT_EQ(jmf.code, ConversionOk) << jmf.lastError;
  CompareWithGolden("scan_front.jmf", jmf.output);
}

// Every value of a patch arrives unchanged from the scanner XML in the JMF.
TEST(Golden, RoundTripKeepsPatchValues) {
  const std::string xml = Read("scan_front.xml");
  pugi::xml_document scan;
  ASSERT_TRUE(scan.load_string(xml.c_str()));
  const std::string jmfText = ConvertSheetTextToJmf(ConvertScanXmlToSheetText(xml, "X").output, "").output;
  pugi::xml_document jmf;
  ASSERT_TRUE(jmf.load_string(jmfText.c_str()));

  auto fields = jmf.select_nodes("/JMF/Command/ResourceCmdParams/PrintCondition/zq:ZoneDetails/DensityMeasuringField");
  // Without a lower bound, a path that matched nothing would let the loop below pass without
  // checking a single field.
  ASSERT_GT(fields.size(), 20u);
  for (const auto& f : fields) {
    const pugi::xml_node field = f.node();
    const std::string number = field.attribute("Patch").value();
    // The patch number is the join between the two documents.
    const pugi::xml_node patch = scan.select_node(("//Patch[@PatchNo='" + number + "']").c_str()).node();
    ASSERT_TRUE(patch) << number;
    // Reads numbers until the first thing that is not one; an empty attribute gives an empty
    // vector.
    auto split = [](const std::string& s) {
      std::vector<double> v;
      std::istringstream in(s);
      for (double d; in >> d;) v.push_back(d);
      return v;
    };
    const auto vcmy = split(patch.attribute("DensityVCMY").value());
    const auto lab = split(patch.attribute("LabCH").value());
    const auto remission = split(patch.attribute("RemissionColorimetric").value());
    const auto density = split(field.attribute("Density").value());
    const auto fieldLab = split(field.attribute("LAB").value());
    const auto fieldLch = split(field.attribute("LCh").value());
    const auto fieldRemission = split(field.attribute("RemissionColorimetric").value());
    ASSERT_EQ(density.size(), 4u);
    // The scanner lists V C M Y while the field lists C M Y V, so V moves from first place to
    // last.
    EXPECT_EQ(density, (std::vector<double>{vcmy[1], vcmy[2], vcmy[3], vcmy[0]})) << number;
    EXPECT_EQ(fieldLab, (std::vector<double>{lab[0], lab[1], lab[2]})) << number;
    // LabCH holds L a b C h; LCh takes L again and then the last two, skipping a and b.
    EXPECT_EQ(fieldLch, (std::vector<double>{lab[0], lab[3], lab[4]})) << number;
    ASSERT_EQ(fieldRemission.size(), 31u) << number;
    // The scan has percent, the field a fraction: 70.77 becomes 0.7077. The division is why this
    // compares with a tolerance and not exactly.
    for (int i = 0; i < 31; ++i) EXPECT_NEAR(fieldRemission[i], remission[i] / 100, 1e-9) << number;
    EXPECT_STREQ(field.attribute("Key").value(), patch.attribute("Key").value());
  }
}

}  // namespace
}  // namespace vel::qdc
