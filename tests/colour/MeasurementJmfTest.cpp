/*
 * Checks how XML text in the JMF format is read into a processed measurement. Most cases are table
 * rows: JmfText makes a small message, a row changes one detail of it, and ReadJmf passes it to
 * the reader. Header rows compare one field as text, error rows expect EInvalidXMLMeasurement, and
 * patch rows read a message with a single patch. The separate tests at the end cover attribute
 * spelling, entities, the place of the XML declaration and the midtone spread. Each read uses a
 * new reader, so no case depends on another.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "colour/Measurement.h"
#include "tests/colour/ScanFixtures.h"

namespace vel {
namespace {

using test::JmfText;
using test::TTestPatch;

// Without a job argument each call gets a fresh default fixture, whose inks, aims and aliases
// decide the names, units and targets expected below.
TMeasurementProcessed ReadJmf(const std::string& text, const test::TJobFixture& job = {}) {
  return TMeasurement().ReceiveProcessedFromXML(text, job.press, job.it, job.targetset, job.autoMatch, job.aliases);
}

// A row that passes its own conditions replaces this whole string, so an attribute it does not
// name is missing from the message and the reader's default shows.
constexpr const char* kConditions =
    R"(InstrumentName="Intellitrax" Illumination="D50" Observer="2" Density_Filter="Status T" Density_Polarization_Filter="N" Density_White_Reference="absolute" Colorimetric_Polarization_Filter="N" Colorimetric_White_Reference="relative" Backing="Black")";
// The sheet number 4 is where the "measurement_4" in the expected ids comes from.
constexpr const char* kZones = R"(Mode="Production" SheetNumber="4")";

struct HeaderCase {
  const char* what;
  std::string text;
  // Turns the field into text, so that strings, counts and flags fit into one table.
  std::function<std::string(const TMeasurementProcessed&)> field;
  const char* expected;
};

class JmfHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(JmfHeader, ReadsTheField) {
  const HeaderCase& c = GetParam();
  EXPECT_EQ(c.field(ReadJmf(c.text)), c.expected) << c.what;
}

std::string WithConditions(const std::string& conditions) { return JmfText({}, conditions); }

std::string WithTime(const std::string& time) {
  // The time is swapped by text search, so JmfText has to write exactly this stamp by default; if
  // it is not found, replace throws std::out_of_range.
  std::string text = JmfText({});
  const std::string iso = "Time=\"2024-05-21T14:07:32\"";
  return text.replace(text.find(iso), iso.size(), "Time=\"" + time + "\"");
}

// Rows with a missing attribute pin the defaults: side "Front", observer "O2" and both
// polarisation filters on. The converted sheet's time has the month first and a 12-hour clock, so
// 2:07:32 PM becomes 14:07:32, while a zone offset is kept as written.
INSTANTIATE_TEST_SUITE_P(
    Fields, JmfHeader,
    testing::Values(
        HeaderCase{"sheet number", JmfText({}), [](auto& m) { return m._id; }, "measurement_4"},
        HeaderCase{"side", JmfText({}, kConditions, kZones, R"(Side="Back")"), [](auto& m) { return m.Side; },
                   "Back"},
        HeaderCase{"side element without Side", JmfText({}, kConditions, kZones, R"(Name="x")"),
                   [](auto& m) { return m.Side; }, "Front"},
        HeaderCase{"time stamp", JmfText({}), [](auto& m) { return m.Timestamp; }, "2024-05-21T14:07:32"},
        HeaderCase{"time stamp of a converted sheet",
                   WithTime("05-21-2024-2:07:32 PM"),
                   [](auto& m) { return m.Timestamp; }, "2024-05-21T14:07:32"},
        HeaderCase{"time stamp with a zone west of Greenwich",
                   WithTime("2024-05-21T14:07:32-05:00"),
                   [](auto& m) { return m.Timestamp; }, "2024-05-21T14:07:32-05:00"},
        HeaderCase{"zones", JmfText({}), [](auto& m) { return std::to_string(m.PressKeys); }, "24"},
        HeaderCase{"observer 10", WithConditions(R"(Observer="10")"), [](auto& m) { return m.Observer; }, "O10"},
        HeaderCase{"observer missing", WithConditions(R"(Illumination="D65")"), [](auto& m) { return m.Observer; },
                   "O2"},
        HeaderCase{"density polarisation missing", WithConditions(""),
                   [](auto& m) { return std::string(m.DensityPolarizationFilter ? "Y" : "N"); }, "Y"},
        HeaderCase{"density polarisation N", JmfText({}),
                   [](auto& m) { return std::string(m.DensityPolarizationFilter ? "Y" : "N"); }, "N"},
        HeaderCase{"colorimetric polarisation missing", WithConditions(""),
                   [](auto& m) { return std::string(m.ColorimetricPolarizationFilter ? "Y" : "N"); }, "Y"},
        HeaderCase{"instrument", JmfText({}), [](auto& m) { return m.InstrumentName; }, "Intellitrax"},
        HeaderCase{"illuminant", JmfText({}), [](auto& m) { return m.Illuminant; }, "D50"},
        HeaderCase{"density filter as written", JmfText({}), [](auto& m) { return m.DensityFilter; }, "Status T"},
        HeaderCase{"white reference", WithConditions(kConditions),
                   [](auto& m) { return m.ColorimetricWhiteReference; }, "relative"},
        HeaderCase{"backing", JmfText({}), [](auto& m) { return m.Backing; }, "Black"}));

struct JmfErrorCase {
  const char* what;
  std::string text;
  std::string message;  // empty: any message
};

class JmfErrors : public testing::TestWithParam<JmfErrorCase> {};

TEST_P(JmfErrors, RaiseInvalidXmlMeasurement) {
  const JmfErrorCase& c = GetParam();
  try {
    ReadJmf(c.text);
    // Reached when the reader accepts the text. An exception of another type is not caught here,
    // and gtest reports it as a failure too.
    ADD_FAILURE() << c.what << ": no exception";
  } catch (const EInvalidXMLMeasurement& e) {
    if (!c.message.empty()) EXPECT_EQ(e.what(), c.message) << c.what;
  }
}

// Replaces the first occurrence only, so an element needs one call for its opening tag and one for
// its closing tag. Text that is not found makes replace throw, which keeps a row from silently
// testing the unchanged message.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

std::string ManyFields() {
  // The patches are default ones, so their number is the one thing that can make the reader refuse
  // the message.
  std::vector<TTestPatch> patches(10001);
  return JmfText(patches);
}

// The row without zone details renames both tags to keep the XML well formed; the reader then gets
// as far as the sender and names it in the message. The truncated row is cut inside the document,
// so it fails earlier, as a format error.
INSTANTIATE_TEST_SUITE_P(
    Messages, JmfErrors,
    testing::Values(
        JmfErrorCase{"truncated", JmfText({TTestPatch{}}).substr(0, 900), "Invalid XML format for measurement"},
        JmfErrorCase{"not XML", test::SvfText({}), "Invalid XML format for measurement"},
        JmfErrorCase{"empty", "", "Invalid XML format for measurement"},
        JmfErrorCase{"no zone details, unknown sender",
                     Replace(Replace(JmfText({}), "<zq:ZoneDetails", "<zq:Other"), "</zq:ZoneDetails", "</zq:Other"),
                     "Invalid SenderId in XML format: Color Measurement System"},
        JmfErrorCase{"sender DAC is read elsewhere",
                     Replace(JmfText({}), "Color Measurement System", "DAC"), "Invalid SenderId in XML format: DAC"},
        JmfErrorCase{"sender of a Grapho Metronic console",
                     Replace(JmfText({}), "Color Measurement System", "IDS Grapho Metronic GmbH"),
                     "Invalid SenderId in XML format: IDS Grapho Metronic GmbH"},
        JmfErrorCase{"Qualitronic scan data", R"(<ScanData SenderID="Qualitronic"/>)",
                     "Invalid SenderId in XML format: Qualitronic"},
        JmfErrorCase{"no sheet number", JmfText({TTestPatch{}}, kConditions, R"(Mode="Production")"), ""},
        JmfErrorCase{"sheet number 0", JmfText({}, kConditions, R"(SheetNumber="0")"), ""},
        JmfErrorCase{"sheet number with decimals", JmfText({}, kConditions, R"(SheetNumber="2.5")"), ""},
        JmfErrorCase{"negative zones", Replace(JmfText({}), R"(Zones="24")", R"(Zones="-24")"), ""},
        JmfErrorCase{"too many patches", ManyFields(), ""}));

struct PatchCase {
  const char* what;
  TTestPatch patch;
  std::string patchType, inkName;
  // The empty default lets a row leave out extra checks; calling a std::function without a target
  // would throw.
  std::function<void(const TPatchProcessed&)> more = [](const TPatchProcessed&) {};
};

class JmfPatchTypes : public testing::TestWithParam<PatchCase> {};

TEST_P(JmfPatchTypes, FillThePatch) {
  const PatchCase& c = GetParam();
  const TMeasurementProcessed m = ReadJmf(JmfText({c.patch}));
  ASSERT_EQ(m.Patches.size(), 1u);
  const TPatchProcessed& p = m.Patches[0];
  EXPECT_TRUE(p.IsValid);
  EXPECT_EQ(p.PatchType, c.patchType) << c.what;
  EXPECT_EQ(p.InkName, c.inkName) << c.what;
  c.more(p);
}

// The screen lists the tone percentages in the order cyan, magenta, yellow, black, so "0 0 25 0"
// is a 25 % yellow tint. This differs from the colour bar's order, which starts with black.
TTestPatch Field(std::string type, std::string separation, std::string screen = "0 0 0 0") {
  TTestPatch p;
  p.jmfType = std::move(type);
  p.separation = std::move(separation);
  p.screen = std::move(screen);
  return p;
}

// Rows that need a member Field does not set build their patch in a lambda that is called on the
// spot.
INSTANTIATE_TEST_SUITE_P(
    Types, JmfPatchTypes,
    testing::Values(
        PatchCase{"solid of an ink written in capitals", Field("SD", "Cyan"), "Solid", "cyan",
                  [](const TPatchProcessed& p) {
                    EXPECT_EQ(p.UnitNumber, 2);
                    EXPECT_DOUBLE_EQ(p.CMYK.C, 1.45);
                    EXPECT_DOUBLE_EQ(p.CMYK.K, 1.5);
                    // A solid takes the density of its own ink's channel, here C with 1.45, even
                    // though K reads higher at 1.5; the higher one shows up as the dominant
                    // density.
                    EXPECT_DOUBLE_EQ(p.Density, 1.45);
                    EXPECT_DOUBLE_EQ(p.TargetDensity, 1.45);
                    // The default reading 55, -37, -50 is also cyan's aim, so the difference is
                    // zero.
                    EXPECT_DOUBLE_EQ(p.DeltaE, 0);
                    EXPECT_DOUBLE_EQ(p.TargetDeltaE, 5);
                    EXPECT_DOUBLE_EQ(p.Remission[1], 0.2);
                    EXPECT_EQ(p.DominantDensity.Channel, "K");
                  }},
        PatchCase{"spot with a spectral density", [] {
                    TTestPatch p = Field("SD", "Pantone 185 C");
                    p.targetFilter = "Spectrum";
                    p.density = "1.23";
                    return p;
                  }(), "Spot", "Pantone 185 C",
                  [](const TPatchProcessed& p) {
                    EXPECT_DOUBLE_EQ(p.SpectralDensity, 1.23);
                    EXPECT_EQ(p.UnitNumber, 5);
                  }},
        PatchCase{"tint", Field("DP", "Yellow", "0 0 25 0"), "TVI", "yellow",
                  [](const TPatchProcessed& p) {
                    EXPECT_EQ(p.TVIPosition, 25);
                    EXPECT_EQ(p.TVIZone, "Quarter");
                  }},
        PatchCase{"grey", Field("GB", "", "50 40 40 0"), "Gray", "cmy3",
                  [](const TPatchProcessed& p) {
                    // The code is the first of the three screen values 50, 40 and 40, kept as
                    // text.
                    EXPECT_EQ(p.GrayCode, "50");
                    EXPECT_DOUBLE_EQ(p.TargetLCH.L, 57);
                  }},
        PatchCase{"overprint", Field("MY", ""), "MY", "my",
                  [](const TPatchProcessed& p) { EXPECT_DOUBLE_EQ(p.TargetLAB.a, 68); }},
        PatchCase{"CMY is not used", Field("CMY", ""), "NU", ""},
        PatchCase{"paper with one density", [] {
                    TTestPatch p = Field("CAL", "");
                    // The decimal comma has to be read as a decimal point, giving 0.07 and not 0.
                    p.density = "0,07";
                    return p;
                  }(), "Paper", "paper", [](const TPatchProcessed& p) { EXPECT_DOUBLE_EQ(p.Density, 0.07); }},
        PatchCase{"paper with four densities takes the visual one", [] {
                    TTestPatch p = Field("CAL", "");
                    // The visual density is the last of the four, 0.09.
                    p.density = "0.06 0.07 0.08 0.09";
                    return p;
                  }(), "Paper", "paper", [](const TPatchProcessed& p) { EXPECT_DOUBLE_EQ(p.Density, 0.09); }},
        PatchCase{"centre with decimals keeps its position", [] {
                    TTestPatch p = Field("SD", "cyan");
                    p.position = 12.5;
                    return p;
                  }(), "Solid", "cyan", [](const TPatchProcessed& p) { EXPECT_DOUBLE_EQ(p.Position, 12.5); }}));

TEST(JmfReader, LabIsTriedBeforeLab) {
  const std::string base = JmfText({TTestPatch{}});
  const std::string lab = R"(LAB="55 -37 -50")";
  // The first two rows leave one spelling empty, and the reader must fall back to the other. In
  // the third both are filled and Lab has to win, giving L 50 and not 9.
  for (const std::string& attributes : {std::string(R"(Lab="" LAB="50 1 2")"), std::string(R"(LAB="" Lab="50 1 2")"),
                                        std::string(R"(Lab="50 1 2" LAB="9 9 9")")}) {
    const TMeasurementProcessed m = ReadJmf(Replace(base, lab, attributes));
    ASSERT_EQ(m.Patches.size(), 1u);
    EXPECT_DOUBLE_EQ(m.Patches[0].LAB.L, 50) << attributes;
    EXPECT_DOUBLE_EQ(m.Patches[0].LAB.b, 2) << attributes;
  }
}

TEST(JmfReader, EntitiesOfADoctypeAreNotExpanded) {
  std::string text = Replace(JmfText({TTestPatch{}}), R"(Separation="cyan")", R"(Separation="&ink;")");
  // The DOCTYPE goes between the XML declaration and the root element, where XML allows it. The
  // message must still be read, with its one patch, but the ink name must not become the entity's
  // text.
  text = Replace(text, "<JMF ", "<!DOCTYPE JMF [<!ENTITY ink \"cyan\">]>\r\n<JMF ");
  const TMeasurementProcessed m = ReadJmf(text);
  ASSERT_EQ(m.Patches.size(), 1u);
  EXPECT_NE(m.Patches[0].InkName, "cyan");
}

TEST(JmfReader, ReadsAlikeWhereverTheDeclarationStands) {
  const std::string base = JmfText({TTestPatch{}});
  const std::string declaration = R"(<?xml version="1.0" encoding="utf-8"?>)";
  const std::string body = Replace(base, declaration, "");
  // XML allows a declaration only at the very start. The texts have it there, left out, after a
  // byte order mark, after an empty line and behind the root element, and each must give the same
  // patch.
  for (const std::string& text : {base, body, "\xef\xbb\xbf" + base, "\r\n" + base, body + declaration + "\r\n"}) {
    SCOPED_TRACE(text.substr(0, 50));
    const TMeasurementProcessed m = ReadJmf(text);
    ASSERT_EQ(m.Patches.size(), 1u);
    EXPECT_EQ(m._id, "measurement_4");
    EXPECT_DOUBLE_EQ(m.Patches[0].LAB.L, 55);
    EXPECT_EQ(m.Patches[0].InkName, "cyan");
  }
}

TEST(JmfReader, MidtoneSpreadOfSingleValuesAt50Else40) {
  // C and M get the same density, so one helper serves tints of both inks, each of which is read
  // on its own channel.
  auto tint = [](int number, const char* ink, const char* screen, double density) {
    TTestPatch p = Field("DP", ink, screen);
    p.number = number;
    p.C = p.M = density;
    return p;
  };
  auto solid = [](int number, const char* ink) {
    TTestPatch p = Field("SD", ink);
    p.number = number;
    p.C = p.M = 1.4;
    return p;
  };
  // The 40 % tints are further apart, 0.30 against 0.70, than the 50 % ones, 0.45 against 0.62. If
  // they entered the result, the spread would no longer equal the difference of patches 3 and 4.
  const TMeasurementProcessed m =
      ReadJmf(JmfText({solid(1, "cyan"), solid(2, "magenta"), tint(3, "cyan", "50 0 0 0", 0.45),
                       tint(4, "magenta", "0 50 0 0", 0.62), tint(5, "cyan", "40 0 0 0", 0.30),
                       tint(6, "magenta", "0 40 0 0", 0.70)}));
  const auto& p = m.Patches;
  EXPECT_NEAR(m.MidtoneSpread, std::fabs(p[3].TVICalculatedValue - p[2].TVICalculatedValue), 1e-9);
  // Rules out a pass with tone values that are both zero.
  EXPECT_GT(m.MidtoneSpread, 5);

  // Without 50 % tints the 40 % ones are used. Their patch numbers stay 5 and 6, but in the list
  // they are at index 2 and 3.
  const TMeasurementProcessed only40 = ReadJmf(
      JmfText({solid(1, "cyan"), solid(2, "magenta"), tint(5, "cyan", "40 0 0 0", 0.30),
               tint(6, "magenta", "0 40 0 0", 0.70)}));
  const auto& q = only40.Patches;
  EXPECT_NEAR(only40.MidtoneSpread, std::fabs(q[3].TVICalculatedValue - q[2].TVICalculatedValue), 1e-9);
  EXPECT_GT(only40.MidtoneSpread, 5);
}

}  // namespace
}  // namespace vel
