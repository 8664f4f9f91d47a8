/*
 * Feeds one generated scan, and edited copies of it, to ConvertScanXmlToSheetText and checks the
 * result code, the warning text and the tab separated sheet. Edits go through ReplaceFirst, which
 * returns its input unchanged when the searched text is absent, so they depend on the exact
 * wording of the fixture. Rows are then picked by their first cell and split into cells addressed
 * by index. A new or removed column therefore shifts the expected positions in several tests.
 */
#include "convert/ScanXmlToSheet.h"

#include <gtest/gtest.h>

#include "tests/convert/ScanXmlFixture.h"
#include "tests/convert/SheetTestSupport.h"

namespace vel::qdc {
namespace {

using test::Cells;
using test::LineStartingWith;
using test::MakeScanXml;
using test::ReplaceFirst;

// One key, so patches 1 to 14. It is constant: tests that need a variation edit a copy.
const std::string kXml = MakeScanXml(1);

// The sheet has 34 leading columns and 31 spectral ones, 400 to 700 in steps of 10, which makes 65
// cells with the first wavelength at index 34.
TEST(ScanXmlToSheet, FullSheetHasChannelAndSpectralColumns) {
  auto r = ConvertScanXmlToSheetText(kXml, "X");
  ASSERT_EQ(r.code, ConversionOk) << r.lastError;
  EXPECT_EQ(r.lastError, "");
  auto header = Cells(LineStartingWith(r.output, "Patch#"));
  ASSERT_EQ(header.size(), 65u);
  EXPECT_EQ(header[6], "Channel");
  EXPECT_EQ(header[34], "400");
  EXPECT_EQ(header[64], "700");
  // The line above the header is found by its seven leading tabs, which stand for seven empty
  // cells.
  EXPECT_EQ(Cells(LineStartingWith(r.output, "\t\t\t\t\t\t\tDen Diff"))[34], "Meas. Spectral");
  // One row per patch except the slur patch, each ending in a single LF.
  EXPECT_EQ(r.output.find("\n13\t"), std::string::npos);
  EXPECT_NE(r.output.find("\t\n14\t"), std::string::npos);

  // Patch 2 is the cyan solid. Its centre is 2 * 2.25 = 4.50, and the difference of -0.19 is the
  // measured cyan density 1.26 less the target 1.45.
  auto solid = Cells(LineStartingWith(r.output, "2\t"));
  ASSERT_EQ(solid.size(), 65u);
  EXPECT_EQ(std::vector<std::string>(solid.begin(), solid.begin() + 11),
            (std::vector<std::string>{"2", "1", "4.50", "Solid", "2", "FALSE", "C", "--", "-0.19", "--", "--"}));
  EXPECT_EQ(solid[17], "1.45");  // target density in the C column
  EXPECT_EQ(LineStartingWith(r.output, "ScanDate:"), "ScanDate:\t2024-03-14");
  EXPECT_EQ(LineStartingWith(r.output, "ScanTime:"), "ScanTime:\t09:26:53 ");  // date, time and an empty third part
  EXPECT_EQ(LineStartingWith(r.output, "Customer:"), "Customer:\tAlpen & Co");
}

// Gray or overprint depends on the screen values: 50 40 40 gives a gray name, three times 100 a
// 3overprint. The unit list changes its spaces to plus signs. The paper patch has no unit in the
// fixture, yet its row shows unit 1 and channel V.
TEST(ScanXmlToSheet, PatchTypesGiveTheirCells) {
  auto r = ConvertScanXmlToSheetText(kXml, "X");
  struct Case {
    const char* row;
    const char* type;
    const char* unit;
    const char* channel;
  } cases[] = {
      {"6\t", "Tint50", "2", "C"},          {"8\t", "Gray50-40-40", "2+3+4", "V"},
      {"9\t", "3overprint", "2+3+4", "V"},  {"10\t", "Paper", "1", "V"},  // whatever the paper patch says
      {"11\t", "Overprint", "2+3", "Y"},    {"14\t", "Unused", "", ""},
  };
  for (const Case& c : cases) {
    auto cells = Cells(LineStartingWith(r.output, c.row));
    // Index 6 is read below, so a shorter row, such as the text returned for a missing line, has
    // to stop the test here.
    ASSERT_GE(cells.size(), 7u) << c.row;
    EXPECT_EQ(cells[3], c.type) << c.row;
    EXPECT_EQ(cells[4], c.unit) << c.row;
    EXPECT_EQ(cells[6], c.channel) << c.row;
  }
}

// Without the Channel column and the 31 spectral ones, 65 cells become 33. What follows the
// dropped Channel moves one place left, so the cyan difference is at index 7 here and at 8 in the
// full sheet.
TEST(ScanXmlToSheet, SakuraiSheetIsReduced) {
  auto r = ConvertScanXmlToSheetText(kXml, "SAKURAI");
  ASSERT_EQ(r.code, ConversionOk) << r.lastError;
  auto header = Cells(LineStartingWith(r.output, "Patch#"));
  EXPECT_EQ(header.size(), 33u);
  EXPECT_EQ(header[6], "V");
  EXPECT_EQ(Cells(LineStartingWith(r.output, "\t\t\t\t\t\tDen Diff"))[6], "Den Diff");
  auto tint = Cells(LineStartingWith(r.output, "6\t"));
  ASSERT_EQ(tint.size(), 33u);
  // A tint keeps its row but shows a placeholder instead of numbers from the first density column
  // on.
  for (std::size_t i = 6; i < 33; ++i) EXPECT_EQ(tint[i], "--");
  auto solid = Cells(LineStartingWith(r.output, "2\t"));
  ASSERT_EQ(solid.size(), 33u);
  EXPECT_EQ(solid[7], "-0.19");
}

TEST(ScanXmlToSheet, MissingValuesAreWarnings) {
  // The same missing value has two outcomes: with patches present the output is empty, while
  // without any the sheet is still written and the value left blank.
  const std::string noUser = ReplaceFirst(kXml, " LoggedUser=\"operator\"", "");
  auto r = ConvertScanXmlToSheetText(noUser, "X");
  EXPECT_EQ(r.code, ConversionWarnings);
  EXPECT_EQ(r.lastError, "LoggedUser;");
  EXPECT_EQ(r.output, "");

  // Without patches the sheet is written all the same.
  std::string noPatches = noUser.substr(0, noUser.find("<Patch ")) + "</Scan_Info>\n</ZQ_Scan>";
  r = ConvertScanXmlToSheetText(noPatches, "X");
  EXPECT_EQ(r.code, ConversionWarnings);
  EXPECT_EQ(r.lastError, "LoggedUser;");
  EXPECT_EQ(LineStartingWith(r.output, "User:"), "User:\t");

  // A missing block reports each of its values.
  std::string noPress = ReplaceFirst(noPatches, "<Press_Info", "<Other_Info");
  r = ConvertScanXmlToSheetText(noPress, "X");
  EXPECT_EQ(r.lastError, "LoggedUser;PressName;KeysNumber;FullUnitsNumber;MesuredUnitsNumber;KeySize;");

  // A slur patch is skipped before anything of it is read.
  std::string slur = ReplaceFirst(kXml, "<Patch PatchNo=\"1\"", "<Patch PatchNo=\"99\" PatchType=\"sd90\"/><Patch PatchNo=\"1\"");
  EXPECT_EQ(ConvertScanXmlToSheetText(slur, "X").code, ConversionOk);

  // Three screen values for a press of five units. The user name is taken out as well, so that
  // there is an earlier warning to be replaced.
  std::string fewScreens = ReplaceFirst(kXml, "Screen=\"0 0 0 100 0\"", "Screen=\"0 0 100\"");
  r = ConvertScanXmlToSheetText(ReplaceFirst(fewScreens, " LoggedUser=\"operator\"", ""), "X");
  EXPECT_EQ(r.code, ConversionWarnings);
  EXPECT_EQ(r.lastError, "screen;");  // replaces the warnings gathered before
  EXPECT_EQ(r.output, "");
}

// A step that is zero, negative or empty cannot advance through the range, and two thousand
// million steps of 1 would ask for that many columns. The last range has no start value. In these
// cases a single warning is expected and no output.
TEST(ScanXmlToSheet, SpectralRangesThatCannotBeWrittenAreRefused) {
  struct Case {
    const char* range;
    const char* step;
    const char* warning;
  } cases[] = {
      {"400-700", "0", "Spectral_Step;"},
      {"400-700", "-10", "Spectral_Step;"},
      {"400-700", "", "Spectral_Step;"},
      {"0-2000000000", "1", "Spectral_Range;"},
      {"-700", "10", "Spectral_Range;"},
  };
  for (const Case& c : cases) {
    // Range and step are replaced as one piece of text, so both must stay next to each other in
    // the fixture.
    std::string xml = ReplaceFirst(kXml, "Spectral_Range=\"400-700\" Spectral_Step=\"10\"",
                                   std::string("Spectral_Range=\"") + c.range + "\" Spectral_Step=\"" + c.step + "\"");
    auto r = ConvertScanXmlToSheetText(xml, "X");
    EXPECT_EQ(r.code, ConversionWarnings) << c.range << " " << c.step;
    EXPECT_EQ(r.lastError, c.warning) << c.range << " " << c.step;
    EXPECT_EQ(r.output, "");
  }
}

TEST(ScanXmlToSheet, UnitsAndPerfector) {
  std::string xml = ReplaceFirst(kXml, "<Unit id=\"5\">Pantone 185 C</Unit>", "<Unit id=\"6\">Blau &amp; Gr&#252;n</Unit>");
  // With a perfector after unit 4, unit 6 is counted from there: 6 - 4 = 2, written as 1.2. The
  // PrintingUnit line keeps the real number 6. The value on Scan_Info is used here although
  // Press_Info still says 0.
  auto r = ConvertScanXmlToSheetText(ReplaceFirst(xml, "<Scan_Info ", "<Scan_Info Perfector=\"4\" "), "X");
  EXPECT_EQ(LineStartingWith(r.output, "PrintingUnit:"), "PrintingUnit:\t1\t2\t3\t4\t6");
  EXPECT_EQ(LineStartingWith(r.output, "InkNames:"),
            "InkNames:\tblack(1.1)\t cyan(1.2)\t magenta(1.3)\t yellow(1.4)\t Blau & Gr&#252;n(1.2)\t");
  // The scanner's own export writes the perfector on Press_Info.
  r = ConvertScanXmlToSheetText(ReplaceFirst(xml, "Perfector=\"0\"", "Perfector=\"4\""), "X");
  EXPECT_NE(LineStartingWith(r.output, "InkNames:").find("Gr&#252;n(1.2)"), std::string::npos);
  // A back side scan.
  r = ConvertScanXmlToSheetText(ReplaceFirst(kXml, "ScanSide=\"Front\"", "ScanSide=\"back\""), "X");
  EXPECT_EQ(LineStartingWith(r.output, "ColorbarPos:"), "ColorbarPos:\tGripper/back");
  EXPECT_NE(LineStartingWith(r.output, "InkNames:").find("black(2.1)"), std::string::npos);
}

TEST(ScanXmlToSheet, TintZeroTakesTheScreenOfItsUnit) {
  // The value moves from the second to the third place, which is that of unit 3, and has to keep
  // its fraction in the type name.
  std::string xml = ReplaceFirst(kXml, "Screen=\"0 50 0 0 0\"", "Screen=\"0 0 0.5 0 0\"");
  auto r = ConvertScanXmlToSheetText(xml, "X");
  EXPECT_EQ(Cells(LineStartingWith(r.output, "7\t"))[3], "Tint0.5");  // magenta is unit 3
}

TEST(ScanXmlToSheet, HeaderValuesCannotBreakTheSheet) {
  // A tab, CR or LF in a value would start a new cell or line, so each becomes one space; CR LF
  // therefore leaves two. The text between the hash signs comes through as it stands, and the Mode
  // line still holds the real mode.
  std::string xml = ReplaceFirst(kXml, "JobName=\"Brochure 2024-117\"", "JobName=\"#KeySize#\tA\r\nMode:\tX\"");
  xml = ReplaceFirst(xml, "Center=\"2.25\"", "Center=\"2\t25\"");
  auto r = ConvertScanXmlToSheetText(xml, "X");
  ASSERT_EQ(r.code, ConversionOk);
  EXPECT_EQ(LineStartingWith(r.output, "JobName:"), "JobName:\t#KeySize# A  Mode: X");
  EXPECT_EQ(LineStartingWith(r.output, "Mode:"), "Mode:\tProduction");
  EXPECT_EQ(Cells(LineStartingWith(r.output, "1\t"))[2], "2 25");
}

TEST(ScanXmlToSheet, HeaderDefaults) {
  std::string xml = ReplaceFirst(kXml, "ScanTimeStamp=\"2024-03-14 09:26:53 \"", "ScanTimeStamp=\"\"");
  xml = ReplaceFirst(xml, "DenStatus=\"StatusT\"", "DenStatus=\"\"");
  xml = ReplaceFirst(xml, "Observer=\"2\"", "Observer=\"O10\"");
  // The patches are cut off because with them the warnings would leave the output empty and there
  // would be no header to look at.
  xml = xml.substr(0, xml.find("<Patch ")) + "</Scan_Info></ZQ_Scan>";
  auto r = ConvertScanXmlToSheetText(xml, "X");
  EXPECT_EQ(r.lastError, "ScanTimeStamp;DenStatus;");
  EXPECT_EQ(LineStartingWith(r.output, "DenStatus:"), "DenStatus:\tStatus ");
  EXPECT_EQ(LineStartingWith(r.output, "Ill_Obs:"), "Ill_Obs:\tD50/10");
  const std::string date = LineStartingWith(r.output, "ScanDate:");
  // The key and its tab take 10 characters, leaving 10 for the date; index 12 is thus its third
  // character, the slash after two digits. The time has 11 characters, the last three being a
  // space and AM or PM.
  ASSERT_EQ(date.size(), 20u);
  EXPECT_EQ(date[12], '/');
  const std::string time = LineStartingWith(r.output, "ScanTime:");
  ASSERT_EQ(time.size(), 21u);
  EXPECT_TRUE(time.ends_with(" AM") || time.ends_with(" PM")) << time;

  // A stamp with a date alone is treated like an empty one: same warning, and the date line falls
  // back to the same form.
  r = ConvertScanXmlToSheetText(ReplaceFirst(xml, "ScanTimeStamp=\"\"", "ScanTimeStamp=\"2024-03-14\""), "X");
  EXPECT_EQ(r.lastError, "ScanTimeStamp;DenStatus;");  // not three parts
  EXPECT_EQ(LineStartingWith(r.output, "ScanDate:"), date);
}

// Covers empty text, text without markup, tags that do not match and a declaration with no element
// after it. They share one code and one message.
TEST(ScanXmlToSheet, UnreadableXml) {
  for (const char* text : {"", "no element", "<a><b></c></a>", "<?xml version=\"1.0\"?>"}) {
    auto r = ConvertScanXmlToSheetText(text, "X");
    EXPECT_EQ(r.code, XmlNotLoaded) << text;
    EXPECT_EQ(r.lastError, "no eligible xml");
  }
}

}  // namespace
}  // namespace vel::qdc
