/*
 * Feeds SVF texts from the fixture builders to the reader and compares the resulting measurement,
 * or the conversion error, with what is expected. Header lines, error cases and patch types run as
 * parameter tables, while special rows get their own tests, which cut or replace pieces of a built
 * text and so depend on the exact cells and line ends that SvfText and SvfRow write. The closing
 * tests hold the quick decimal reader against the tolerant one, comparing bit patterns because an
 * ordinary comparison would take -0.0 and 0.0 as equal.
 */
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "colour/Colors.h"
#include "colour/Measurement.h"
#include "colour/TextItems.h"
#include "common/FastNumber.h"
#include "common/Str.h"
#include "common/Rounding.h"
#include "tests/colour/ScanFixtures.h"

namespace vel {
namespace {

using test::SvfText;
using test::TTestPatch;

// The default argument builds a complete fixture for each call. A test that needs other aliases or
// targets passes its own.
TMeasurementProcessed ReadSvf(const std::string& text, const test::TJobFixture& job = {}) {
  return TMeasurement().ReceiveProcessedFromSVF(text, job.press, job.it, job.targetset, job.autoMatch, job.aliases);
}

// The field function turns a text, number or flag of the measurement into a string, so one table
// can cover members of different types.
struct HeaderCase {
  const char* key;
  const char* value;
  std::function<std::string(const TMeasurementProcessed&)> field;
  const char* expected;
};

class SvfHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(SvfHeader, ReadsTheKeyLine) {
  const HeaderCase& c = GetParam();
  // One default patch goes into the text because a file without patches is refused, whatever its
  // header says.
  EXPECT_EQ(c.field(ReadSvf(SvfText({TTestPatch{}}, {{c.key, c.value}}))), c.expected) << c.key << " " << c.value;
}

std::string Illuminant(const TMeasurementProcessed& m) { return m.Illuminant; }
std::string Observer(const TMeasurementProcessed& m) { return m.Observer; }
std::string Filter(const TMeasurementProcessed& m) { return m.DensityFilter; }
// The flag is written as a letter so that it fits the string comparison of the table.
std::string Polarised(const TMeasurementProcessed& m) { return m.ColorimetricPolarizationFilter ? "Y" : "N"; }
std::string Side(const TMeasurementProcessed& m) { return m.Side; }
std::string Stamp(const TMeasurementProcessed& m) { return m.Timestamp; }
std::string Keys(const TMeasurementProcessed& m) { return std::to_string(m.PressKeys); }
std::string Id(const TMeasurementProcessed& m) { return m._id; }

// Each case changes one line of the default header. An illuminant of A is read as D50 while its
// observer is still taken from the same cell. The side is the part after the slash. On the 12-hour
// clock 2 PM becomes 14 and 12:05 AM becomes 00:05. The date may come as 5/21/2024 or 2024-05-21,
// and a space before a number does no harm.
INSTANTIATE_TEST_SUITE_P(
    Keys, SvfHeader,
    testing::Values(HeaderCase{"Ill_Obs:", "D65/10", Illuminant, "D65"},
                    HeaderCase{"Ill_Obs:", "D65/10", Observer, "O10"},
                    HeaderCase{"Ill_Obs:", "A/2", Illuminant, "D50"},
                    HeaderCase{"Ill_Obs:", "A/2", Observer, "O2"},
                    HeaderCase{"Ill_Obs:", "F11/2", Illuminant, "F11"},
                    HeaderCase{"DenStatus:", "Status E", Filter, "ISO_E"},
                    HeaderCase{"DenStatus:", "Status T", Filter, "ISO_T"},
                    HeaderCase{"Polarization:", "YES", Polarised, "Y"},
                    HeaderCase{"Polarization:", "NO", Polarised, "N"},
                    HeaderCase{"ColorbarPos:", "Gripper/Back", Side, "Back"},
                    HeaderCase{"ColorbarPos:", "Tail/Front", Side, "Front"},
                    HeaderCase{"ScanTime:", "2:07:32 PM", Stamp, "2024-05-21T14:07:32"},
                    HeaderCase{"ScanTime:", "12:05:00 AM", Stamp, "2024-05-21T00:05:00"},
                    HeaderCase{"ScanDate:", "2024-05-21", Stamp, "2024-05-21T14:07:32"},
                    HeaderCase{"NumberKeys:", " 32", Keys, "32"},
                    HeaderCase{"SheetNumber:", "17", Id, "measurement_17"}));

TEST(SvfReader, DateAndTimeMeetWhateverTheirOrder) {
  std::string text = SvfText({TTestPatch{}});
  // This must equal the fixture's line byte for byte, with its tab and line end. If it were not
  // found, erase would throw on the position npos.
  const std::string date = "ScanDate:\t5/21/2024\r\n";
  text.erase(text.find(date), date.size());
  text += date;  // after the patch table
  const TMeasurementProcessed m = ReadSvf(text);
  // The time line is met long before the date line here, so the reader has to keep both halves
  // until the timestamp can be put together.
  EXPECT_EQ(m.Timestamp, "2024-05-21T14:07:32");
  EXPECT_EQ(m.InstrumentName, "SVF");
  // The sheet number comes from the fixture's default header.
  EXPECT_EQ(m.Number, 4);
}

// The text is an owned string because most cases are put together by builder functions, and "what"
// names the case when the expectation fails.
struct SvfErrorCase {
  const char* what;
  std::string text;
};

class SvfErrors : public testing::TestWithParam<SvfErrorCase> {};

TEST_P(SvfErrors, RaiseAConversionError) {
  EXPECT_THROW(ReadSvf(GetParam().text), EConvertError) << GetParam().what;
}

std::string Truncated() {
  std::string text = SvfText({TTestPatch{}, TTestPatch{}});
  // Each row ends in 31 cells of two digits and a tab, 93 characters, plus a line feed. Cutting 80
  // characters leaves the second row ending in the cell "14" with 26 cells missing. The first row
  // is whole, so one good patch does not rescue a file that was cut.
  return text.substr(0, text.size() - 80);
}

std::string BadKey() {
  TTestPatch p;
  std::string row = test::SvfRow(p);
  // The search starts at index 2, past "1" and its tab, and so finds the tab after the key cell.
  // Everything from there on is kept behind the new start "1", tab, "K1". This works only while
  // the default patch number has a single digit.
  return SvfText({}) + "1\tK1" + row.substr(row.find('\t', 2)) + "\n";
}

// The same row is appended 10001 times, so the count of rows is the only thing unusual about the
// text.
std::string ManyPatches() {
  std::string text = SvfText({});
  const std::string row = test::SvfRow(TTestPatch{}) + "\n";
  for (int i = 0; i < 10001; ++i) text += row;
  return text;
}

// An empty header value drops the line, which is how the case without a sheet number is made.
// Sheet numbers have to be whole and above 0, and the number of keys may not be negative.
INSTANTIATE_TEST_SUITE_P(
    Files, SvfErrors,
    testing::Values(SvfErrorCase{"sheet number not an integer", SvfText({}, {{"SheetNumber:", "4a"}})},
                    SvfErrorCase{"no sheet number", SvfText({TTestPatch{}}, {{"SheetNumber:", ""}})},
                    SvfErrorCase{"sheet number 0", SvfText({}, {{"SheetNumber:", "0"}})},
                    SvfErrorCase{"negative sheet number", SvfText({}, {{"SheetNumber:", "-2"}})},
                    SvfErrorCase{"number of keys not an integer", SvfText({}, {{"NumberKeys:", "many"}})},
                    SvfErrorCase{"negative number of keys", SvfText({}, {{"NumberKeys:", "-24"}})},
                    SvfErrorCase{"key cell not an integer", BadKey()},
                    SvfErrorCase{"file cut in a patch row", Truncated()},
                    SvfErrorCase{"a JMF message", test::JmfText({TTestPatch{}})},
                    SvfErrorCase{"empty text", ""},
                    SvfErrorCase{"too many patches", ManyPatches()}));

// A file that holds no patch (cut off before or inside the patch table's
// head) is no measurement of its sheet: it must not stand in for one.
TEST(SvfReader, FileWithoutPatchesIsRefused) {
  const std::string whole = SvfText({TTestPatch{}});
  // The cuts fall before the patch section, between its heading and the column names, and after a
  // complete head with no row below it.
  const std::string cuts[] = {
      whole.substr(0, whole.find("[Patch Information]")),
      whole.substr(0, whole.find("Patch#")),
      SvfText({}),
  };
  for (const std::string& text : cuts) {
    try {
      ReadSvf(text);
      // Reached only when the reader returned normally. The end of the text shows which cut was
      // accepted.
      ADD_FAILURE() << "read: " << text.substr(text.size() - 40);
    } catch (const EConvertError& e) {
      // The exact message is compared, so an error raised for another reason does not pass.
      EXPECT_STREQ(e.what(), "SVF file has no patches");
    }
  }
}

// A finite but huge cell makes conversions and differences infinite; the
// patch is named instead of an infinity being stored (as null, read back as
// 0, a perfect match).
TEST(SvfReader, ValueThatMakesAResultNonFiniteIsRefusedNamingThePatch) {
  // The pointer to member lets one loop body set L, a or b in turn.
  const struct {
    const char* cell;
    double TTestPatch::*value;
  } cases[] = {{"L", &TTestPatch::L}, {"a", &TTestPatch::a}, {"b", &TTestPatch::b}};
  for (const auto& c : cases) {
    TTestPatch good, huge;
    // The good patch keeps number 1, so a message that names patch 7 proves that the right row was
    // blamed.
    huge.number = 7;
    huge.*c.value = 1e308;
    std::string text = SvfText({good, huge});
    const std::string written = fmt::format("\t{}\t", 1e308);
    text.replace(text.rfind(written), written.size(), "\t1e308\t");
    try {
      ReadSvf(text);
      ADD_FAILURE() << c.cell << " 1e308 was read";
    } catch (const EConvertError& e) {
      // rfind with start position 0 can match only at the very beginning, which makes this a test
      // for the prefix.
      EXPECT_EQ(std::string(e.what()).rfind("SVF patch 7: ", 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find("is not a finite number"), std::string::npos) << e.what();
    }
  }
  // The largest values that keep every result finite are read.
  TTestPatch large;
  // A density of this size is accepted, unlike the Lab values above.
  large.C = 1e300;
  EXPECT_EQ(ReadSvf(SvfText({large})).Patches.size(), 1u);
}

// Per patch type: what one row becomes.
struct PatchCase {
  // The name of this struct also appears in another test file. The unnamed namespace keeps the two
  // apart when both are linked into one program.
  const char* what;
  TTestPatch patch;
  std::string patchType, inkName;
  int unitNumber;
  // The default does nothing, so a case may leave out its extra checks and the test can still call
  // the function without testing it first.
  std::function<void(const TPatchProcessed&)> more = [](const TPatchProcessed&) {};
};

class SvfPatchTypes : public testing::TestWithParam<PatchCase> {};

TEST_P(SvfPatchTypes, FillThePatch) {
  const PatchCase& c = GetParam();
  const TMeasurementProcessed m = ReadSvf(SvfText({c.patch}));
  // Stops the test here when the count is wrong, because the next line would otherwise index an
  // empty list.
  ASSERT_EQ(m.Patches.size(), 1u);
  const TPatchProcessed& p = m.Patches[0];
  EXPECT_EQ(p.PatchType, c.patchType) << c.what;
  EXPECT_EQ(p.InkName, c.inkName) << c.what;
  EXPECT_EQ(p.UnitNumber, c.unitNumber) << c.what;
  c.more(p);
}

// The patch number stays 1, as most tests using this helper read a single row.
TTestPatch Row(std::string type, std::string unit, std::string channel = "V") {
  TTestPatch p;
  p.svfType = std::move(type);
  p.unit = std::move(unit);
  p.channel = std::move(channel);
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Types, SvfPatchTypes,
    testing::Values(
        PatchCase{"process solid", Row("Solid", "2", "C"), "Solid", "cyan", 2,
                  [](const TPatchProcessed& p) {
                    EXPECT_TRUE(p.IsValid);
                    // Channel C was named in the row, so the C value is the density.
                    EXPECT_DOUBLE_EQ(p.Density, 1.45);
                    EXPECT_DOUBLE_EQ(p.TargetDensity, 1.45);
                    // The target holds [5, 6] and the first entry counts.
                    EXPECT_DOUBLE_EQ(p.TargetDeltaE, 5);
                    EXPECT_DOUBLE_EQ(p.Position, 10);
                    EXPECT_EQ(p.Remission.size(), 31u);
                    // The row's last reflectance cell is 40 percent, stored as a fraction.
                    EXPECT_DOUBLE_EQ(p.Remission[30], 0.4);
                    EXPECT_DOUBLE_EQ(p.CMYK.K, 1.5);
                    // Chroma is the distance from the grey axis: sqrt(37 * 37 + 50 * 50), about
                    // 62.2.
                    EXPECT_DOUBLE_EQ(p.LCH.C, std::hypot(-37, -50));
                  }},
        PatchCase{"black solid takes the visual density", Row("Solid", "1"), "Solid", "black", 1,
                  [](const TPatchProcessed& p) { EXPECT_DOUBLE_EQ(p.Density, 1.5); }},
        PatchCase{"spot solid: channel density, the target's own formula", Row("Solid", "5", "M"), "Spot",
                  "Pantone 185 C", 5,
                  [](const TPatchProcessed& p) {
                    // The row names channel M, whose default value is 0.6.
                    EXPECT_DOUBLE_EQ(p.SpectralDensity, 0.6);
                    // The target of unit 5 carries its own formula, CIE 2000, which goes before
                    // the "CIE L*a*b*" of the target set.
                    EXPECT_DOUBLE_EQ(p.DeltaE, TColors::DeltaE(p.LAB, TLAB{47, 68, 48}, "CIE 2000", -2));
                    // Makes sure the two formulas differ for these colours. Without this the line
                    // above could pass with the wrong one.
                    EXPECT_NE(p.DeltaE, TColors::DeltaE76(p.LAB, TLAB{47, 68, 48}, -2));
                    EXPECT_DOUBLE_EQ(p.TargetDeltaE, 2.5);
                  }},
        PatchCase{"tint", Row("Tint40", "3", "M"), "TVI", "magenta", 3,
                  [](const TPatchProcessed& p) {
                    // The position is the number in the type cell "Tint40".
                    EXPECT_EQ(p.TVIPosition, 40);
                    EXPECT_EQ(p.TVIZone, "Half");
                    EXPECT_DOUBLE_EQ(p.Density, 0.6);
                  }},
        PatchCase{"grey", Row("Gray50-40-40", "2+3+4"), "Gray", "cmy3", 0,
                  [](const TPatchProcessed& p) {
                    // Only the first number of "Gray50-40-40" becomes the code. It leads to the
                    // target "cmy3", whose L is 57.
                    EXPECT_EQ(p.GrayCode, "50");
                    EXPECT_DOUBLE_EQ(p.TargetLAB.L, 57);
                    EXPECT_DOUBLE_EQ(p.TargetLCH.L, 57);
                    EXPECT_DOUBLE_EQ(p.TargetDensity, 0.55);
                    EXPECT_GT(p.DeltaE, 0);
                    EXPECT_GT(p.DeltaH, 0);
                  }},
        PatchCase{"three-colour overprint is a grey", Row("3overprint", "2+3+4"), "Gray", "cmy", 0,
                  [](const TPatchProcessed& p) {
                    // The full overprint counts as grey code 100 and takes the target "cmy" with L
                    // 23. The type cell is matched by case, as the "3Overprint" row that follows
                    // shows.
                    EXPECT_EQ(p.GrayCode, "100");
                    EXPECT_DOUBLE_EQ(p.TargetLAB.L, 23);
                  }},
        PatchCase{"3Overprint is not used", Row("3Overprint", "2+3+4"), "NU", "", 0},
        PatchCase{"two-colour overprint", Row("Overprint", "2+3", "M"), "CM", "cm", 0,
                  [](const TPatchProcessed& p) {
                    // Units 2+3 become the first letters of cyan and magenta, and "cm" is the key
                    // of the target.
                    EXPECT_DOUBLE_EQ(p.TargetLAB.b, -46);
                    EXPECT_DOUBLE_EQ(p.TargetDeltaE, 8);
                    EXPECT_GT(p.DeltaH, 0);
                  }},
        PatchCase{"three-colour overprint by units", Row("Overprint", "2+3+4"), "CMY", "cmy", 0},
        PatchCase{"paper: density of its channel", Row("Paper", "1", "V"), "Paper", "paper", 0,
                  [](const TPatchProcessed& p) {
                    // The density is the measured V value, not the 0.07 of the paper target.
                    EXPECT_DOUBLE_EQ(p.Density, 1.5);
                    EXPECT_DOUBLE_EQ(p.TargetLAB.L, 95);
                  }},
        PatchCase{"dud row is read but not valid", [] {
                    // Row takes no dud flag, so a lambda called on the spot sets it and hands back
                    // the finished patch.
                    TTestPatch p = Row("Unused", "");
                    p.dud = true;
                    return p;
                  }(), "NU", "", 0, [](const TPatchProcessed& p) { EXPECT_FALSE(p.IsValid); }},
        PatchCase{"unit not on the ink line: solid without ink is a spot", Row("Solid", "9"), "Spot", "", 0},
        PatchCase{"distance with decimals", [] {
                    // Built the same way, for a distance that is not a whole number.
                    TTestPatch p = Row("Solid", "2", "C");
                    p.position = 12.5;
                    return p;
                  }(), "Solid", "cyan", 2, [](const TPatchProcessed& p) { EXPECT_DOUBLE_EQ(p.Position, 12.5); }}));

// Remission cells are percentages: each reads as its number divided by 100,
// bit for bit, whatever its form (two decimals below and above 100, other
// decimals, signs, commas, text that is no plain decimal).
TEST(SvfReader, RemissionCellsReadAsPercentages) {
  // The list needs exactly 31 entries, one for each reflectance cell of a row. A comma counts as
  // the decimal point, so "0,50" is half a percent.
  const std::vector<std::string> cells = {
      "1.57",  "0.00", "-0.00", "-0.03", "99.99", "100.00", "0,50",  "12.345", "7",     "0.1",  "--",
      "57.60", "3.05", "45.67", "0.07",  "-1.25", "250.5",  "09.99", "1e1",    "0.005", "33.33", "66.67",
      "1,01",  "2.2",  "88.88", "0.99",  "10.00", "1.00",   "5.55",  "-99.99", "12.34"};
  ASSERT_EQ(cells.size(), 31u);
  std::string text = SvfText({TTestPatch{}});
  std::string written, wanted;
  for (int i = 0; i < 31; ++i) {
    // Rebuilds the run of cells "10", "11" up to "40" that SvfRow writes, so that it can be found
    // in the text and swapped as one piece.
    written += std::to_string(10 + i) + "\t";
    wanted += cells[static_cast<std::size_t>(i)] + "\t";
  }
  // Guards the replace below, which would throw if the fixture wrote its cells in another form.
  ASSERT_NE(text.find(written), std::string::npos);
  text.replace(text.find(written), written.size(), wanted);
  const TMeasurementProcessed m = ReadSvf(text);
  ASSERT_EQ(m.Patches.size(), 1u);
  ASSERT_EQ(m.Patches[0].Remission.size(), cells.size());
  for (std::size_t i = 0; i < cells.size(); ++i) {
    // The division matters: multiplying by 0.01, which a double cannot hold exactly, can give a
    // different last bit.
    const double expected = colourtext::ToNumber(cells[i]) / 100;
    double read = m.Patches[0].Remission[i];
    std::uint64_t a, b;
    // Comparing the bytes tells -0.0 from 0.0, which the "-0.00" cell needs.
    std::memcpy(&a, &expected, sizeof a);
    std::memcpy(&b, &read, sizeof b);
    EXPECT_EQ(a, b) << cells[i];
  }
}

TEST(SvfReader, PatchWithoutNumberTakesItsPlace) {
  std::string text = SvfText({TTestPatch{}, TTestPatch{}});
  // The leading line feed ties the match to the start of a row. Both rows are alike, and rfind
  // picks the last.
  const std::string second = "\n" + test::SvfRow(TTestPatch{});
  const auto at = text.rfind(second);
  // Only the digit goes. Its tab stays, so the other cells keep their columns.
  text.replace(at + 1, 1, "");  // the second row's number cell becomes empty
  const TMeasurementProcessed m = ReadSvf(text);
  ASSERT_EQ(m.Patches.size(), 2u);
  // The empty cell is filled by the row's place in the table.
  EXPECT_EQ(m.Patches[1].Number, 2);
}

TEST(SvfReader, InkNamesAreTrimmedAndResolvedPerSide) {
  test::TJobFixture job;
  // The raw string needs the delimiter j because the pattern contains a closing bracket followed
  // by a quote, which would end a plain one. The first alias keeps the captured word, so "Process
  // Cyan" leads to cyan. The second matches inside "P185", and the whole name is replaced, not
  // just the digits.
  job.aliases = TJson::parse(R"j({"^Process (\\w+)": "\\1", "185": "Pantone 185 C"})j");
  // The number after the dot is the unit: the third entry belongs to unit 5, and the row with unit
  // 5 below finds it. The extra spaces have to be trimmed before names are compared.
  const std::string inks = "Black(2.1)\t  Process Cyan (2.2)\t P185(2.5)\t";
  const TMeasurementProcessed m = ReadSvf(
      SvfText({Row("Solid", "1"), Row("Solid", "2", "C"), Row("Solid", "5", "M")},
              {{"ColorbarPos:", "Gripper/Back"}, {"InkNames:", inks}}),
      job);
  ASSERT_EQ(m.Patches.size(), 3u);
  EXPECT_EQ(m.Side, "Back");
  EXPECT_EQ(m.Patches[0].InkName, "black");
  EXPECT_EQ(m.Patches[1].InkName, "cyan");
  EXPECT_EQ(m.Patches[1].PatchType, "Solid");
  EXPECT_EQ(m.Patches[2].InkName, "Pantone 185 C");
  EXPECT_EQ(m.Patches[2].PatchType, "Spot");
}

TEST(SvfReader, WithoutInkLineEverySolidIsASpotWithoutInk) {
  // The empty value drops the ink line. Unit 2 then has no name, and a solid whose ink is not a
  // process ink is a spot.
  const TMeasurementProcessed m = ReadSvf(SvfText({Row("Solid", "2", "C")}, {{"InkNames:", ""}}));
  ASSERT_EQ(m.Patches.size(), 1u);
  EXPECT_EQ(m.Patches[0].PatchType, "Spot");
  EXPECT_EQ(m.Patches[0].InkName, "");
}

// Four tints at one position: the spread is that of the per-ink averages,
// which differs here from the spread of the single values.
TEST(SvfReader, MidtoneSpreadComesFromPerInkAverages) {
  // C and M get the same density, so the tone value does not depend on which of the two is read
  // for an ink.
  auto tint = [](int number, const char* position, const char* unit, double density) {
    TTestPatch p = Row(std::string("Tint") + position, unit, "C");
    p.number = number;
    p.C = p.M = density;
    return p;
  };
  auto solid = [](int number, const char* unit) {
    TTestPatch p = Row("Solid", unit, "C");
    p.number = number;
    p.C = p.M = 1.4;
    return p;
  };
  // Tints at 50 and at 40 both count as midtones, each tried on a sheet of its own.
  for (const char* position : {"50", "40"}) {
    const TMeasurementProcessed m = ReadSvf(SvfText({solid(1, "2"), solid(2, "3"), tint(3, position, "2", 0.45),
                                                     tint(4, position, "2", 0.62), tint(5, position, "3", 0.52),
                                                     tint(6, position, "3", 0.56)}));
    ASSERT_EQ(m.Patches.size(), 6u);
    const auto& p = m.Patches;
    // A tone value of 0 would mean that none was worked out, and the averages below would say
    // nothing.
    for (int i = 2; i < 6; ++i) EXPECT_GT(p[i].TVICalculatedValue, 0) << i;
    // The per-ink average is rounded to two decimals before the difference is taken, and the
    // expected value has to follow the same order.
    auto avg = [](double x, double y) { return RoundHalfEven((x + y) / 2, 2); };
    // Indexes 2 and 3 are the tints of unit 2, 4 and 5 those of unit 3. At position 50 the values
    // are about 17.19 and 29.16 against 22.69 and 25.46, so the averages lie only about 0.9 apart.
    const double expected =
        std::fabs(avg(p[2].TVICalculatedValue, p[3].TVICalculatedValue) -
                  avg(p[4].TVICalculatedValue, p[5].TVICalculatedValue));
    EXPECT_NEAR(m.MidtoneSpread, expected, 1e-9) << position;
    // The two tints of unit 2 alone differ by about 12 at position 50, so a spread taken from
    // single values could not pass the check above.
    EXPECT_GT(std::fabs(p[3].TVICalculatedValue - p[2].TVICalculatedValue), expected + 1) << position;
  }
}

}  // namespace
}  // namespace vel

// The quick decimal reader that scan cells and colour lists go through must
// give exactly what the tolerant reader gives, bit for bit, or leave the text
// to it.
namespace vel {
namespace {

// Copying the bytes is the defined way to see a double's bit pattern. A pointer cast would break
// the aliasing rules.
std::uint64_t Bits(double value) {
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// The quick reader may decline a text, and then its value is not looked at. ToNumber has no such
// choice: it must match the tolerant reader on every text, including unreadable ones, where the
// fallback 0 is expected.
void ExpectSameAsTolerantReader(const std::string& text) {
  const double tolerant = TStr(text).ToDoubleSafe(0);
  double quick = 0;
  if (ReadPlainDecimal(text, quick)) {
    EXPECT_EQ(Bits(quick), Bits(tolerant)) << '"' << text << '"';
  }
  EXPECT_EQ(Bits(colourtext::ToNumber(text)), Bits(tolerant)) << '"' << text << '"';
}

TEST(PlainDecimal, ReadsPlainDecimalsAndLeavesTheRest) {
  struct Case {
    const char* text;
    bool plain;
    double value;
  };
  // Fifteen digits in all are accepted, as in "1234567.89012345", and sixteen are left to the
  // tolerant reader. Any whole number of 15 digits fits a double exactly. A comma may replace the
  // point, but a second separator, a plus sign, a leading space or an exponent is declined, and so
  // is a text that starts with the point.
  const Case cases[] = {
      {"57.60", true, 57.6},       {"-0.0157", true, -0.0157},  {"0,75", true, 0.75},
      {"5.", true, 5},             {"-0", true, -0.0},          {"123456789012345", true, 123456789012345.0},
      {"1234567.89012345", true, 1234567.89012345},           {"1234567890123456", false, 0},
      {"1.2.3", false, 0},         {"1,2.3", false, 0},         {".5", false, 0},
      {"+1.5", false, 0},          {" 1.5", false, 0},          {"1e5", false, 0},
      {"--", false, 0},            {"-", false, 0},             {"", false, 0},
      // Decimals are read four at a time: characters next to the digits in
      // code ('/' and ':'), high bytes and a short tail after a full step.
      {"0.0157", true, 0.0157},    {"0.01579", true, 0.01579},  {"2.99999999", true, 2.99999999},
      {"0.01:7", false, 0},        {"0.0/57", false, 0},        {"0.015\xb9", false, 0},
      {"0.\xff157", false, 0},     {"0.0157:", false, 0},       {"0.1234567890123", true, 0.1234567890123},
  };
  for (const Case& c : cases) {
    double value = 0;
    EXPECT_EQ(ReadPlainDecimal(c.text, value), c.plain) << c.text;
    if (c.plain) {
      // Bits are compared so that "-0" has to keep its sign.
      EXPECT_EQ(Bits(value), Bits(c.value)) << c.text;
    }
    ExpectSameAsTolerantReader(c.text);
  }
}

TEST(PlainDecimal, RandomTextsReadAsTheTolerantReaderReadsThem) {
  // The engine's sequence is fixed by the standard for a given seed, so each run sees the same
  // texts on every platform.
  std::mt19937 random(20240521);
  // The plain remainder keeps the texts repeatable too, since the library's distributions may
  // differ between implementations. n has to be above 0.
  const auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto digits = [&](std::string& text, int count) {
    for (int i = 0; i < count; ++i) text += static_cast<char>('0' + below(10));
  };
  static constexpr char kOdd[] = {' ', '+', '-', '.', ',', 'e', 'E', 'x', '\t'};
  // Counts the accepted texts. A quick reader that declined everything would agree with the
  // tolerant one without proving anything.
  int plain = 0;
  for (int n = 0; n < 200000; ++n) {
    std::string text;
    if (below(4) == 0) text += '-';
    // Up to 17 digits on either side of the separator takes many texts past the 15-digit limit,
    // and a count of 0 gives texts with an empty side.
    digits(text, below(18));
    if (below(3) != 0) text += below(4) == 0 ? ',' : '.';
    digits(text, below(18));
    // Now and then a character out of place.
    if (below(8) == 0) text.insert(static_cast<std::size_t>(below(static_cast<int>(text.size()) + 1)), 1,
                                   kOdd[below(static_cast<int>(sizeof kOdd))]);
    double value;
    if (ReadPlainDecimal(text, value)) ++plain;
    ExpectSameAsTolerantReader(text);
    // One differing text is enough. Going on could print a failure for each of the remaining
    // thousands.
    if (HasFailure()) break;
  }
  // Plenty of the texts took the quick path.
  EXPECT_GT(plain, 50000);
}

}  // namespace
}  // namespace vel
