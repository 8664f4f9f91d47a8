/*
 * Turns sheets into JMF with ConvertSheetTextToJmf and checks the fields, header values and
 * escaping of the result. The sheets are not written by hand but made by the scan converter from
 * the generated scan, so a change in that converter can fail tests here too. Small edits to the
 * sheet text then set up the special cases. Most checks search the output as text; where escaping
 * matters it is parsed with pugixml instead. The last test calls DescribePatchSeparation directly,
 * with its own ink lists.
 */
#include "convert/SheetToJmf.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "convert/PatchSeparation.h"
#include "convert/ScanXmlToSheet.h"
#include "tests/convert/ScanXmlFixture.h"
#include "tests/convert/SheetTestSupport.h"

namespace vel::qdc {
namespace {

using test::AttributeOf;
using test::Fields;
using test::ReplaceFirst;

// Uses a non-fatal check because a function that returns a value cannot hold a fatal gtest
// assertion.
std::string Sheet(const std::string& xml, const char* device = "X") {
  auto r = ConvertScanXmlToSheetText(xml, device);
  EXPECT_EQ(r.code, ConversionOk) << r.lastError;
  return r.output;
}

const std::string kSheet = Sheet(test::MakeScanXml(1));

std::vector<std::string> Column(const std::vector<std::string>& fields, const char* attribute) {
  std::vector<std::string> r;
  for (const auto& f : fields) r.push_back(AttributeOf(f, attribute));
  return r;
}

// Twelve fields come from fourteen patches: number 13 has no row in the sheet, and number 14 is an
// unused patch. Overprints are named after their inks, so units 2 and 3 give CM, and 3 and 4 give
// MY.
TEST(SheetToJmf, OneFieldPerCompleteRow) {
  auto r = ConvertSheetTextToJmf(kSheet, "");
  ASSERT_EQ(r.code, ConversionOk);
  EXPECT_EQ(r.lastError, "");
  auto fields = Fields(r.output);
  EXPECT_EQ(Column(fields, "Patch"),
            (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}));
  EXPECT_EQ(Column(fields, "PatchType"),
            (std::vector<std::string>{"SD", "SD", "SD", "SD", "SD", "DP", "DP", "GB", "GB", "CAL", "CM", "MY"}));
  EXPECT_EQ(AttributeOf(fields[1], "Screen"), "100 0 0 0 0 0 0 0 0");
  EXPECT_EQ(AttributeOf(fields[1], "TargetFilter"), "Cyan");
  // The sheet's V C M Y order changes to C M Y V, which puts 1.40 last.
  EXPECT_EQ(AttributeOf(fields[1], "Density"), "1.26 0.98 0.70 1.40");
  EXPECT_EQ(AttributeOf(fields[4], "Separation"), "Pantone 185 c");
  EXPECT_EQ(AttributeOf(fields[7], "TargetFilter"), "");
  EXPECT_EQ(AttributeOf(fields[7], "Screen"), "50 40 40 0 0 0 0 0 0");
  EXPECT_TRUE(AttributeOf(fields[0], "RemissionColorimetric").starts_with("0.7077 0.7633 "));

  // A row with an empty cell has one cell too few.
  auto gap = ConvertSheetTextToJmf(ReplaceFirst(kSheet, "\n2\t1\t4.50\t", "\n2\t1\t\t"), "");
  EXPECT_EQ(Fields(gap.output).size(), 11u);
}

// Only the DUD cell of row 9 changes. By default the row is left out; with the option set to 1 it
// comes back in its old place, index 8.
TEST(SheetToJmf, KeepOptionWritesDudThreeColourOverprints) {
  const std::string sheet = ReplaceFirst(kSheet, "3overprint\t2+3+4\tFALSE", "3overprint\t2+3+4\tTRUE");
  EXPECT_EQ(Fields(ConvertSheetTextToJmf(sheet, "").output).size(), 11u);
  auto kept = Fields(ConvertSheetTextToJmf(sheet, "1").output);
  ASSERT_EQ(kept.size(), 12u);
  EXPECT_EQ(AttributeOf(kept[8], "PatchType"), "GB");
}

TEST(SheetToJmf, ConflictingSolidTargetsEmptyEveryInkDensity) {
  std::string xml = test::MakeScanXml(2);
  // The search starts at the first patch of key 2, so it finds the cyan solid of the second key
  // and not the one of the first.
  const auto second = xml.find("Screen=\"100 0 0 0 0\"", xml.find("Key=\"2\""));
  // 20 is the length of the replaced attribute. Cyan now has a target of 1.45 in key 1 and 1.40 in
  // key 2.
  xml.replace(xml.find("TargetDensity=\"1.45\"", second), 20, "TargetDensity=\"1.40\"");
  auto r = ConvertSheetTextToJmf(Sheet(xml), "");
  EXPECT_NE(r.output.find("<PrintCondition Separation=\"Cyan\" Density=\"\" Alias=\"cyan\"/>"), std::string::npos);
  // Black has the same target in both keys, yet its density is emptied too: one conflict clears
  // the whole set. The unedited sheet below shows that equal targets are kept.
  EXPECT_NE(r.output.find("<PrintCondition Separation=\"Black\" Density=\"\" Alias=\"black\"/>"), std::string::npos);
  auto same = ConvertSheetTextToJmf(Sheet(test::MakeScanXml(2)), "");
  EXPECT_NE(same.output.find("Separation=\"Cyan\" Density=\"1.45\""), std::string::npos);
}

// The reduced sheet has placeholders in its tint row, and just the five solids become fields. With
// no Channel column the filter is Black for all five, the cyan solid included, while the density
// values are the same as from the full sheet.
TEST(SheetToJmf, SheetWithoutChannelColumnDerivesChannels) {
  auto r = ConvertSheetTextToJmf(Sheet(test::MakeScanXml(1), "SAKURAI"), "");
  auto fields = Fields(r.output);
  // Only solids have values; each has a V density.
  EXPECT_EQ(Column(fields, "Patch"), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(Column(fields, "TargetFilter"), (std::vector<std::string>{"Black", "Black", "Black", "Black", "Black"}));
  EXPECT_EQ(AttributeOf(fields[1], "Density"), "1.26 0.98 0.70 1.40");
  EXPECT_EQ(AttributeOf(fields[1], "RemissionColorimetric"), "");
  EXPECT_NE(r.output.find("Spectral_Range=\"-\""), std::string::npos);
}

TEST(SheetToJmf, HeaderValues) {
  // The old version number must not reach the output; version 2 is written whatever the sheet
  // says.
  std::string sheet = ReplaceFirst(kSheet, "FileVersion:\t2.00", "FileVersion:\t1.00");
  // Top is not a known side and falls back to Front. The press name is split at the slash, the
  // second part becoming the paper name.
  sheet = ReplaceFirst(sheet, "Scanside:\tFront", "Scanside:\tTop");
  sheet = ReplaceFirst(sheet, "PressName:\tSpeedmaster XL 106", "PressName:\tXL 106/Gloss 150g");
  // A value that holds another key's text does not stand in for it.
  sheet = ReplaceFirst(sheet, "ProjectName:\tISO Coated v2", "ProjectName:\tScanDate: 1999 Mode: fake");
  auto r = ConvertSheetTextToJmf(sheet, "");
  ASSERT_EQ(r.code, ConversionOk);
  EXPECT_EQ(r.output.find("\"1.00\""), std::string::npos);
  EXPECT_NE(r.output.find("<zq:Information ScanDataVersion=\"2\"/>"), std::string::npos);
  EXPECT_NE(r.output.find("StripType=\"ZQ Bar 6mm\" AgentVersion=\"2\""), std::string::npos);
  EXPECT_NE(r.output.find("<ColorantControl Side=\"Front\">"), std::string::npos);
  EXPECT_NE(r.output.find("PressName=\"XL 106\""), std::string::npos);
  EXPECT_NE(r.output.find("PaperName=\"Gloss 150g\""), std::string::npos);
  // Date and time are joined by a hyphen, and the space at the end of the sheet's time is dropped.
  EXPECT_NE(r.output.find("Time=\"2024-03-14-09:26:53\""), std::string::npos);
  EXPECT_NE(r.output.find("Mode=\"Production\""), std::string::npos);

  auto back = ConvertSheetTextToJmf(ReplaceFirst(kSheet, "Scanside:\tFront", "Scanside:\tBack"), "");
  EXPECT_NE(back.output.find("PartIDKeys=\"SignatureName SheetName Back Separation\""), std::string::npos);
}

TEST(SheetToJmf, LineEnds) {
  // CR LF, lone CR and lone LF all end one line; nothing after a CR is lost.
  std::string lf, onlyCr;
  for (char c : kSheet)
    if (c != '\r') lf += c;
  for (std::size_t i = 0; i < kSheet.size(); ++i) {
    // Of a CR LF pair the CR is skipped and the LF turned into a CR, so a pair becomes one line
    // end and not two.
    if (kSheet[i] == '\r' && i + 1 < kSheet.size() && kSheet[i + 1] == '\n') continue;
    onlyCr += kSheet[i] == '\n' ? '\r' : kSheet[i];
  }
  const std::string expected = ConvertSheetTextToJmf(kSheet, "").output;
  EXPECT_EQ(ConvertSheetTextToJmf(lf, "").output, expected);
  EXPECT_EQ(ConvertSheetTextToJmf(onlyCr, "").output, expected);
}

TEST(SheetToJmf, EveryAttributeIsEscaped) {
  std::string sheet = ReplaceFirst(kSheet, "ColorbarPos:\tGripper/Front", "ColorbarPos:\tGrip\"<&>'per");
  // Written without escaping, this value would close its attribute and open a new element. Parsing
  // the output and reading the value back shows both that the document holds together and that the
  // text is unchanged.
  sheet = ReplaceFirst(sheet, "Mode:\tProduction", "Mode:\t\"/><x a=\"");
  sheet = ReplaceFirst(sheet, "\t cyan(1.2)", "\t c<y>&an(1.2)");
  auto r = ConvertSheetTextToJmf(sheet, "");
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(r.output.c_str())) << r.output.substr(0, 300);
  EXPECT_STREQ(doc.select_node("//ColorControlStrip").node().attribute("Center").value(), "Grip\"<&>'per");
  EXPECT_STREQ(doc.select_node("//zq:ZoneDetails").node().attribute("Mode").value(), "\"/><x a=\"");
  EXPECT_TRUE(doc.select_node("//PrintCondition[@Alias='c<y>&an']"));
}

// Nine characters are refused and ten accepted, which pins the limit from both sides. Ten
// characters without any sheet content still have to give a document that loads.
TEST(SheetToJmf, ShortText) {
  for (const char* text : {"", "123456789"}) {
    auto r = ConvertSheetTextToJmf(text, "");
    EXPECT_EQ(r.code, ConversionWarnings);
    EXPECT_EQ(r.lastError, "file L<10");
    EXPECT_EQ(r.output, "");
  }
  auto r = ConvertSheetTextToJmf("0123456789", "");
  EXPECT_EQ(r.code, ConversionOk);
  EXPECT_TRUE(pugi::xml_document().load_string(r.output.c_str()));
}

// Cyan, magenta, yellow and black have the first four places, found by ink name in any letter case
// and not by unit number. Four more places follow, then one for each spot ink.
TEST(DescribePatchSeparation, PlacesAndValues) {
  const std::vector<InkEntry> cmyk = {{1, "cyan", ""}, {2, "Magenta", ""}, {3, "YELLOW", ""}, {4, "black", ""}};
  std::vector<InkEntry> many = cmyk;
  // Seven spot inks make 8 + 7 = 15 places. Unit 5 is the first of them, at index 8, and unit 10
  // lands at 8 + 5 = 13.
  for (int i = 5; i <= 11; ++i) many.push_back({i, "spot " + std::to_string(i), ""});
  struct Case {
    const char* code;
    const char* typeCell;
    const char* units;
    const std::vector<InkEntry>* inks;
    const char* screen;
  } cases[] = {
      {"SD", "Solid", "1", &cmyk, "100 0 0 0 0 0 0 0"},
      {"SD", "Solid", "4", &cmyk, "0 0 0 100 0 0 0 0"},
      {"DP", "Tint40", "2", &cmyk, "0 40 0 0 0 0 0 0"},
      {"GB", "Gray50-40-41", "1+2+3", &cmyk, "50 40 41 0 0 0 0 0"},
      {"GB", "3overprint", "1+2+3", &cmyk, "100 100 100 0 0 0 0 0"},
      {"GB", "Gray50", "1+2+3", &cmyk, "50 0 0 0 0 0 0 0"},  // no value for the later units
      {"CM", "Overprint", "1+2", &cmyk, "100 100 0 0 0 0 0 0"},
      {"CAL", "Paper", "1", &cmyk, "0 0 0 0 0 0 0 0"},
      {"SD", "Solid", "10", &many, "0 0 0 0 0 0 0 0 0 0 0 0 0 100 0"},  // S10, not S1
      {"SD", "Solid", "5", &many, "0 0 0 0 0 0 0 0 100 0 0 0 0 0 0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DescribePatchSeparation(c.code, c.typeCell, c.units, *c.inks), c.screen) << c.code << " " << c.units;
}

}  // namespace
}  // namespace vel::qdc
