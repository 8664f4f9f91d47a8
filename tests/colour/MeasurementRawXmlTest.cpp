// The raw XML reader on small hand-made messages of each sender, and the
// sample sheet read raw against the processed reader.
#include <fstream>
#include <sstream>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "colour/Measurement.h"
#include "common/DateTime.h"
#include "tests/colour/ScanFixtures.h"

namespace vel {
namespace {

// Checks that raw XML messages from several senders turn into the same kind of measurement record.
// Small builders write a message in one sender's layout, Read passes it to ReceiveBareFromXML with
// this instrument and a fixed sheet number, and the tests look at the record's head and its
// patches. The sender name in the message decides which layout is expected and what state numbers
// mean. The last test reads a full sheet from disk and compares values computed from its spectra
// with those of the processed reader.
TInstrument Spectro() {
  TInstrument instrument;
  instrument._id = "instrument_test";
  instrument.name = "Scanner";
  instrument.illuminant = "D50";
  instrument.observer = "O2";
  instrument.density_filter = "ISO_T";
  instrument.backing = "Black";
  return instrument;
}

// A flat spectrum at the reflectance, 31 values blank-separated.
std::string Flat(double reflectance) {
  // Four decimals are the precision of the sample sheet's reflectances too; 0.5 is written as
  // "0.5000".
  std::string text;
  for (int i = 0; i < 31; ++i) text += fmt::format("{}{:.4f}", i ? " " : "", reflectance);
  return text;
}

std::string ZoneMessage(const std::string& fields, const std::string& sheet = "3") {
  // The side stands only on the innermost of four nested PrintCondition elements, while the zone
  // details hang on the outermost, under a namespace prefix declared at the root.
  return fmt::format(R"(<?xml version="1.0" encoding="utf-8"?>
<JMF SenderID="Color Measurement System" SheetNumber="{}" WebSpeed="12" xmlns:zq="urn:zq">
 <Command><ResourceCmdParams><PrintCondition>
  <PrintCondition><PrintCondition><PrintCondition Side="Back"/></PrintCondition></PrintCondition>
  <zq:ZoneDetails>{}</zq:ZoneDetails>
 </PrintCondition></ResourceCmdParams></Command>
</JMF>)",
                     sheet, fields);
}

std::string ZoneField(int patch, double reflectance) {
  // Density and Lab are chosen to differ clearly from what the spectrum yields: a flat 0.5 gives a
  // density near 0.3, not 1 to 4. A test can therefore tell which source was used.
  return fmt::format(R"(<DensityMeasuringField Patch="{}" RemissionColorimetric="{}" Density="1 2 3 4" Lab="50 1 2"/>)",
                     patch, Flat(reflectance));
}

TMeasurementRaw Read(const std::string& text, const std::string& side = "Front", bool fromFile = false,
                     const TInstrument& inlineInstrument = TInstrument()) {
  // 42 is the caller's sheet number. It shows up in a record only when the message supplies none.
  TMeasurement reader;
  return reader.ReceiveBareFromXML(text, side, Spectro(), inlineInstrument, 42, fromFile, 0);
}

TEST(RawXml, ZoneDetailsFillGapsAndNumberFromOne) {
  // Holds the clock still, so the reader's timestamp and the one computed for comparison below
  // come from the same moment.
  TFixedClockGuard clock(std::chrono::system_clock::from_time_t(1767225600));  // 2026-01-01 00:00 UTC
  // Patches 5, 6 and 8 span four places. Number 7 is filled in as a gap, and all are renumbered
  // from 1, which puts the gap at index 2. The empty side lets the message decide.
  const TMeasurementRaw m = Read(ZoneMessage(ZoneField(5, 0.5) + ZoneField(6, 0.2) + ZoneField(8, 0.8)), "");
  ASSERT_EQ(m.Patches.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m.Patches[i].Number, i + 1);
  EXPECT_TRUE(m.Patches[0].IsValid);
  EXPECT_TRUE(m.Patches[3].IsValid);
  const TPatchRaw& gap = m.Patches[2];
  EXPECT_FALSE(gap.IsValid);
  EXPECT_TRUE(gap.Remission.empty());
  // A gap is shown as white, 255 in each channel.
  EXPECT_EQ(gap.RGB.R + gap.RGB.G + gap.RGB.B, 3 * 255);
  // Values from the reflectances: a flat 50 % grey is L 76.07 under D50.
  EXPECT_NEAR(m.Patches[0].LAB.L, 76.07, 0.02);
  EXPECT_NEAR(m.Patches[0].LAB.a, 0, 0.2);
  // Reflectance 0.2 against 0.5 means a density of about 0.7 against 0.3.
  EXPECT_GT(m.Patches[1].CMYK.K, m.Patches[0].CMYK.K);
  // Head of the record: sheet number from the message, side from the
  // print condition when none is given, time of the reading.
  EXPECT_EQ(m._id, "raw_3");
  EXPECT_EQ(m.Number, 3);
  EXPECT_EQ(m.Side, "Back");
  EXPECT_EQ(m.WebSpeed, 12);
  EXPECT_EQ(m.Timestamp, TStr::GetISODate(Now(), false));
  EXPECT_EQ(m.Timestamp.substr(0, 4), "2026");
  EXPECT_EQ(m.InstrumentName, "Scanner");
  EXPECT_EQ(m.Illuminant, "D50");
  EXPECT_EQ(m.DensityFilter, "ISO_T");
  EXPECT_EQ(m.Backing, "Black");
}

TEST(RawXml, ZoneDetailsTakeTheFileValuesOnlyWhenAsked) {
  // One text is read twice, and only the flag differs: without it the values come from the
  // spectrum, with it from the Density and Lab attributes.
  const std::string text = ZoneMessage(ZoneField(1, 0.5));
  const TPatchRaw computed = Read(text, "Front", false).Patches.at(0);
  const TPatchRaw fromFile = Read(text, "Front", true).Patches.at(0);
  EXPECT_DOUBLE_EQ(fromFile.CMYK.C, 1);
  EXPECT_DOUBLE_EQ(fromFile.CMYK.K, 4);
  EXPECT_DOUBLE_EQ(fromFile.LAB.L, 50);
  EXPECT_NE(computed.CMYK.K, 4);
  EXPECT_NE(computed.LAB.L, 50);
}

TEST(RawXml, ZoneDetailsRefuseNumbersThatDoNotAscendOrSpanTooFar) {
  // The cases are a descending pair, a repeated number, and two spans that gap filling could not
  // serve: the first would need about two billion patches, and the difference in the second,
  // 4294967294, does not even fit a signed 32-bit integer.
  for (const std::string& fields :
       {ZoneField(5, 0.5) + ZoneField(4, 0.5), ZoneField(5, 0.5) + ZoneField(5, 0.5),
        ZoneField(1, 0.5) + ZoneField(2147483647, 0.5), ZoneField(-2147483647, 0.5) + ZoneField(2147483647, 0.5)}) {
    // Each field carries 31 reflectances, so the trace is cut to the part that shows the first
    // patch number.
    SCOPED_TRACE(fields.substr(0, 60));
    EXPECT_THROW(Read(ZoneMessage(fields)), EInvalidXMLMeasurement);
  }
}

struct StateCase {
  const char* root;  // message around the fields
  int state;
  bool valid;
  const char* message;
};

// Sheet number 0 counts as none, so the record takes the caller's number.
std::string GraphoMessage(const std::string& fields) {
  return R"(<JMF SenderID="IDS Grapho Metronic GmbH" SheetNumber="0">)" + fields + "</JMF>";
}
std::string KbaMessage(const std::string& fields) {
  return R"(<ScanData SenderID="Qualitronic" SheetNumber="4" Speed="9" Side="Front">)" + fields + "</ScanData>";
}

class RawXmlStates : public testing::TestWithParam<StateCase> {};

TEST_P(RawXmlStates, StateGivesVerdictAndMessage) {
  const StateCase& c = GetParam();
  const std::string field =
      fmt::format(R"(<DensityMeasuringField Patch="3" Zone="2" State="{}" Density="1.25"/>)", c.state);
  // The conversion to std::string makes this a comparison of text; two const char pointers would
  // be compared by address.
  const std::string text = std::string(c.root) == "grapho" ? GraphoMessage(field) : KbaMessage(field);
  const TMeasurementRaw m = Read(text);
  ASSERT_EQ(m.Patches.size(), 1u);
  const TPatchRaw& p = m.Patches[0];
  EXPECT_EQ(p.IsValid, c.valid);
  EXPECT_EQ(p.ExceptionMessage, c.message);
  // Here the patch keeps number 3 from the message, unlike zone details, which are renumbered from
  // 1. The zone becomes the key.
  EXPECT_EQ(p.Number, 3);
  EXPECT_EQ(p.Key, 2);
  // One density stands for all four channels.
  EXPECT_DOUBLE_EQ(p.CMYK.C, 1.25);
  EXPECT_DOUBLE_EQ(p.CMYK.K, 1.25);
}

// The same state means different things by sender: 0 is a failure for grapho but a good patch for
// kba, and 3 is a valid unstable patch for grapho but an invalid one without message for kba.
// States may therefore not be mapped before the sender is known.
INSTANTIATE_TEST_SUITE_P(
    Senders, RawXmlStates,
    testing::Values(StateCase{"grapho", 7, true, ""}, StateCase{"grapho", 0, false, "Received status 0"},
                    StateCase{"grapho", 2, false, "Received status 2"}, StateCase{"grapho", 3, true, "Unstable patch"},
                    StateCase{"grapho", 5, false, ""}, StateCase{"kba", 0, true, ""},
                    StateCase{"kba", 1, false, "Hickey"}, StateCase{"kba", 2, false, "PW"},
                    StateCase{"kba", 4, false, "Not calibrated"}, StateCase{"kba", 3, false, ""}));

TEST(RawXml, ScanDataForTheBackCountsTheNextSheet) {
  const TMeasurementRaw m = Read(
      R"(<ScanData SenderID="Qualitronic" SheetNumber="10" Speed="250" Side="Back">)"
      R"(<DensityMeasuringField Patch="1" Zone="1" State="0" Density="1.5 1.4 1.0 1.8"/></ScanData>)",
      "Front");
  // The back side is counted one sheet on: 10 + 1 = 11, and the id follows the raised number.
  EXPECT_EQ(m.Number, 11);
  EXPECT_EQ(m._id, "raw_11");
  // The side in the message overrides the "Front" passed by the caller.
  EXPECT_EQ(m.Side, "Back");
  EXPECT_EQ(m.WebSpeed, 250);
  // The name is set by the sender and not taken from the instrument passed in, which is called
  // "Scanner".
  EXPECT_EQ(m.InstrumentName, "KBA");
}

struct PrintCase {
  const char* sender;
  const char* instrumentName;
};

class RawXmlPrint : public testing::TestWithParam<PrintCase> {};

// In these fields the suffix 2 marks the measured densities and 1 the targets. Mixing them up
// would swap 1.1 with 1.0.
TEST_P(RawXmlPrint, PrintFieldsGiveDensitiesAndTargets) {
  const PrintCase& c = GetParam();
  const TMeasurementRaw m = Read(fmt::format(
      R"(<JMF SenderID="{}" SheetNumber="0"><Print Number="7">)"
      R"(<DensityMeasuringField Patch="2" C2="1.1" M2="0.2" Y2="0.3" K2="0.4" C1="1.0" M1="0" Y1="0" K1="0.5"/>)"
      R"(</Print></JMF>)",
      c.sender));
  // The number comes from the Print element, since the message itself has 0; the caller's 42 is
  // not needed.
  EXPECT_EQ(m.Number, 7);
  EXPECT_EQ(m.InstrumentName, c.instrumentName);
  ASSERT_EQ(m.Patches.size(), 1u);
  const TPatchRaw& p = m.Patches[0];
  EXPECT_TRUE(p.IsValid);
  EXPECT_EQ(p.Number, 2);
  EXPECT_DOUBLE_EQ(p.CMYK.C, 1.1);
  EXPECT_DOUBLE_EQ(p.CMYK.K, 0.4);
  EXPECT_DOUBLE_EQ(p.TargetCMYK.C, 1.0);
  EXPECT_DOUBLE_EQ(p.TargetCMYK.K, 0.5);
  EXPECT_EQ(p.DominantDensity.Channel.empty(), false);
}

INSTANTIATE_TEST_SUITE_P(Senders, RawXmlPrint,
                         testing::Values(PrintCase{"WebTech", "Webtech"}, PrintCase{"GICS", "GICS"},
                                         PrintCase{"DAC", "Inline QC Camera"}));

TEST(RawXml, SheetNumberFromTheCallerWhenTheMessageHasNone) {
  EXPECT_EQ(Read(GraphoMessage(R"(<DensityMeasuringField Patch="1" State="7" Density="1"/>)")).Number, 42);
}

TEST(RawXml, FailuresCarryTheReaderMessages) {
  try {
    // Well-formed XML with a sender the reader does not know; the message names that sender.
    Read(R"(<JMF SenderID="Somebody"/>)");
    FAIL();
  } catch (const EInvalidXMLMeasurement& e) {
    EXPECT_STREQ(e.what(), "Invalid SenderId in XML format: Somebody");
  }
  try {
    // The text breaks off inside an attribute. The caller gets the same exception type as above,
    // with a fixed message.
    Read("<JMF SenderID=");
    FAIL();
  } catch (const EInvalidXMLMeasurement& e) {
    EXPECT_STREQ(e.what(), "Invalid XML format for measurement");
  }
}

TEST(RawXml, DeclarationRemovedOnce) {
  EXPECT_EQ(TMeasurement::ExtractXMLHeadInfo("<?xml version=\"1.0\"?><a/>"), "<a/>");
  // Only the leading declaration goes; a second one right after it stays in the text.
  EXPECT_EQ(TMeasurement::ExtractXMLHeadInfo("<?xml version=\"1.0\"?><?xml x?><a/>"), "<?xml x?><a/>");
  // The target must be exactly xml. A longer name that merely starts with it is another
  // instruction and is kept.
  EXPECT_EQ(TMeasurement::ExtractXMLHeadInfo("<?xmlfoo?><a/>"), "<?xmlfoo?><a/>");
  EXPECT_EQ(TMeasurement::ExtractXMLHeadInfo("<a/>"), "<a/>");
}

std::string ReadScan(const std::string& name) {
  // Binary mode keeps the bytes and line ends as stored. If the file cannot be opened, the result
  // is an empty string and no error, which the caller has to check.
  std::ifstream in(std::string(VEL_SCANS_DIR) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The sample sheet's reflectances give back the values its scanner wrote.
TEST(RawXml, SampleSheetFromItsSpectraMatchesTheProcessedReader) {
  const std::string text = ReadScan("sheet_600.jmf.xml");
  // Stops here when the sample could not be read, so the failure does not surface later as a
  // parsing error.
  ASSERT_FALSE(text.empty());
  test::TJobFixture job;
  TMeasurement reader;
  const TMeasurementProcessed processed =
      reader.ReceiveProcessedFromXML(text, job.press, job.it, job.targetset, job.autoMatch, job.aliases);
  TInstrument instrument = Spectro();
  instrument.density_white_reference = "Absolute";  // Status T as the scanner measured
  // The sheet number stands on the zone details, not on the message.
  const TMeasurementRaw raw = reader.ReceiveBareFromXML(text, "Front", instrument, TInstrument(), 7, false, 0);
  EXPECT_EQ(raw._id, "raw_7");
  // The message leaves out unused patches; the raw reading has a gap there.
  ASSERT_EQ(raw.Patches.size(), static_cast<std::size_t>(processed.Patches.back().Number));
  // Both sides hold two decimals, the reflectances four: 0.02 apart at most.
  // On the darkest patches the four-decimal reflectances are coarse enough
  // to move a and b a little further.
  constexpr double kWithin = 0.02 + 1e-9;
  int compared = 0;
  for (const TPatchProcessed& p : processed.Patches) {
    // With gaps filled, patch number n stands at index n - 1. at() throws if a number falls
    // outside the raw list.
    const TPatchRaw& r = raw.Patches.at(static_cast<std::size_t>(p.Number - 1));
    // Without a full spectrum the raw reader has nothing to compute from, so there are no values
    // to compare.
    if (p.Remission.size() != 31) continue;
    SCOPED_TRACE(p.Number);
    EXPECT_EQ(r.Number, p.Number);
    EXPECT_NEAR(r.LAB.L, p.LAB.L, kWithin);
    // Near black, the cube root in Lab is steep, so a rounding step in reflectance moves a and b
    // more than on light patches.
    const double abWithin = p.LAB.L < 20 ? 0.05 : kWithin;
    EXPECT_NEAR(r.LAB.a, p.LAB.a, abWithin);
    EXPECT_NEAR(r.LAB.b, p.LAB.b, abWithin);
    EXPECT_NEAR(r.CMYK.C, p.CMYK.C, kWithin);
    EXPECT_NEAR(r.CMYK.M, p.CMYK.M, kWithin);
    EXPECT_NEAR(r.CMYK.Y, p.CMYK.Y, kWithin);
    EXPECT_NEAR(r.CMYK.K, p.CMYK.K, kWithin);
    ++compared;
  }
  // Patches may be skipped above, so without this check the test could pass after comparing hardly
  // anything.
  EXPECT_GT(compared, 500);
}

}  // namespace
}  // namespace vel
