// The instrument file readers on small hand-made files, and the completion
// of an instrument patch into a raw patch.
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "colour/Colors.h"
#include "colour/Measurement.h"

namespace vel {
namespace {

// Runs the instrument readers on texts built in the tests and checks how an instrument patch
// becomes a raw patch. Helpers write scan lines, a header or JSON spectra, each test hands the
// text to one reader method of TMeasurement, and the expectations look at number, order, validity
// and values of the patches that come back. The first group calls CompleteRawPatch directly; the
// messages it pins down turn up again in the reader tests. The instrument settings made here steer
// the results, and tests change single fields of their own copy before reading.
TInstrument Device(const char* deviceClass = "IntelliTrax2") {
  TInstrument instrument;
  instrument._id = "instrument_test";
  instrument.name = "Device";
  instrument.device_class = deviceClass;
  instrument.illuminant = "D50";
  instrument.observer = "O2";
  instrument.density_filter = "ISO_T";
  instrument.density_white_reference = "Absolute";
  return instrument;
}

// 31 equal values make a full spectrum. Reflectance is a fraction here, so 0.4 means 40 %.
TRemission Flat(double reflectance) { return TRemission(31, reflectance); }

// --- CompleteRawPatch: data x the instrument's verdict x its message.

struct CompleteCase {
  const char* name;
  // The first two flags choose which data the instrument patch carries; verdict is the IsValid it
  // arrives with.
  bool spectrum, colorimetric, verdict;
  const char* message;
  bool valid;
  const char* expectedMessage;
};

class CompleteRaw : public testing::TestWithParam<CompleteCase> {};

TEST_P(CompleteRaw, ValidityFollowsDataVerdictAndMessage) {
  const CompleteCase& c = GetParam();
  TPatchFromInstrument from;
  from.Number = 4;
  from.IsValid = c.verdict;
  from.ExceptionMessage = c.message;
  // Without the flag Remission stays empty, which is how a patch without a spectrum looks to
  // CompleteRawPatch.
  if (c.spectrum) from.Remission = Flat(0.4);
  if (c.colorimetric) from.LAB = {50, 10, -10}, from.XYZ = {20, 18, 25};
  const TPatchRaw patch = TMeasurement::CompleteRawPatch(from, Device());
  EXPECT_EQ(patch.IsValid, c.valid);
  EXPECT_EQ(patch.ExceptionMessage, c.expectedMessage);
  EXPECT_EQ(patch.Number, 4);
}

// A message alone does not invalidate a patch: "unstable" keeps its verdict and its text. A
// negative verdict stands even with a full spectrum and no message. The text about missing data
// appears only where the instrument gave no message of its own, as "nothing" and
// "nothingWithMessage" show side by side.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompleteRaw,
    testing::Values(CompleteCase{"spectrum", true, false, true, "", true, ""},
                    CompleteCase{"colorimetric", false, true, true, "", true, ""},
                    CompleteCase{"nothing", false, false, true, "", false,
                                 "Missing both spectral and colorimetric data"},
                    CompleteCase{"unstable", true, false, true, "Unstable patch", true, "Unstable patch"},
                    CompleteCase{"hickey", true, false, false, "Hickey", false, "Hickey"},
                    CompleteCase{"silentVerdict", true, false, false, "", false, ""},
                    CompleteCase{"nothingWithMessage", false, false, false, "Received status 0", false,
                                 "Received status 0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The parameterised tests register under the prefix Cases/, so this plain test can share the suite
// name with them.
TEST(CompleteRaw, MissingValuesComeFromTheReflectances) {
  TPatchFromInstrument from;
  from.IsValid = true;
  from.Remission = Flat(0.1);
  const TInstrument instrument = Device();
  const TPatchRaw patch = TMeasurement::CompleteRawPatch(from, instrument);
  // Only the two density settings are copied from the instrument. They must match those in
  // Device(), otherwise the directly computed density below would be on another scale than the
  // patch's.
  TInstrumentConditions conditions;
  conditions.density_filter = "ISO_T";
  conditions.density_white_reference = "Absolute";
  const TCMYK density = TColors::SpectrumToCMYKDensity(Flat(0.1), conditions);
  EXPECT_DOUBLE_EQ(patch.CMYK.K, density.K);
  // Density is the negative decimal logarithm of reflectance: -log10(0.1) = 1.0.
  EXPECT_NEAR(patch.CMYK.K, 1.0, 0.05);  // 10 % reflectance
  // For a flat spectrum the relative luminance equals the reflectance, so L = 116 * cbrt(0.1) - 16
  // = 116 * 0.46416 - 16 = 37.84.
  EXPECT_NEAR(patch.LAB.L, 37.84, 0.02);
  EXPECT_NEAR(patch.LCH.L, patch.LAB.L, 1e-9);
  EXPECT_GT(patch.RGB.R, 0);
  EXPECT_GT(patch.SpectralDensity, 0);
  EXPECT_FALSE(patch.DominantDensity.Channel.empty());

  // Values the instrument delivered stand.
  from.CMYK = {0.1, 0.2, 0.3, 0.4};
  from.LAB = {60, 1, 2};
  const TPatchRaw given = TMeasurement::CompleteRawPatch(from, instrument);
  // The spectrum is still the 10 % one, which gave about 1.0 and 37.84 above, so 0.4 and 60 can
  // only be the delivered values.
  EXPECT_DOUBLE_EQ(given.CMYK.K, 0.4);
  EXPECT_DOUBLE_EQ(given.LAB.L, 60);
}

// A spectrum of 3 values instead of 31 is present but cannot be used. CompleteRawPatch does not
// throw for it: it returns a patch marked invalid with the cause as its message, although the
// verdict was good and densities were delivered.
TEST(CompleteRaw, ShortSpectrumMakesThePatchInvalidWithTheCause) {
  TPatchFromInstrument from;
  from.IsValid = true;
  from.Remission = {0.5, 0.5, 0.5};
  from.CMYK = {1, 1, 1, 1};
  const TPatchRaw patch = TMeasurement::CompleteRawPatch(from, Device());
  EXPECT_FALSE(patch.IsValid);
  EXPECT_EQ(patch.ExceptionMessage, "Missing remission");
}

// --- Comma-separated scan file.

std::string ItxLine(int number, double position, double width, const char* status, double reflectancePercent) {
  // Seventeen columns come before the reflectances: five for number, position, row, width and
  // status, five unused zeros, then L 50, C 10, h 90 and four densities. Reflectances are in
  // percent in this format.
  std::string line = fmt::format("{},{},0,{},{},0,0,0,0,0,50,10,90,1.1,0.2,0.3,0.4", number, position, width, status);
  for (int i = 0; i < 31; ++i) line += fmt::format(",{}", reflectancePercent);
  return line;
}

std::string ItxHeader() {
  std::string header = "Patch,Position,Row,Width,Status,a,b,c,d,e,L,C,h,DC,DM,DY,DK,Reflectances";
  // The last name covers the first reflectance column; 30 empty columns follow, so header and data
  // lines both have 48 columns.
  for (int i = 1; i < 31; ++i) header += ",";
  return header;
}

TEST(RawItx, PatchesReversedAndRead) {
  // The text opens with a line before the header and mixes plain line feeds with carriage returns,
  // so the reader has to find the header by its content and cope with both line ends.
  const std::string text = "Sheet length broadcast 100\n" + ItxHeader() + "\r\n" + ItxLine(1, 20, 5, "OK", 40) +
                           "\r\n" + ItxLine(2, 25, 5, "OK", 20) + "\r\n" + ItxLine(3, 30, 5, "OK", 80) + "\r\n";
  TMeasurement reader;
  const TMeasurementRaw m = reader.ReceiveBareFromITX(text, "Front", Device(), 9, false);
  EXPECT_EQ(m._id, "raw_9");
  ASSERT_EQ(m.Patches.size(), 3u);
  // The last line comes first and is number 1.
  EXPECT_EQ(m.Patches[0].Number, 1);
  EXPECT_DOUBLE_EQ(m.Patches[0].Position, 30);
  // The third line holds 80 percent, which the reader stores as the fraction 0.8.
  EXPECT_DOUBLE_EQ(m.Patches[0].Remission.at(0), 0.8);
  // Numbers are given anew after reversing: the patch that was number 1 in the file, with 40
  // percent, is now number 3.
  EXPECT_EQ(m.Patches[2].Number, 3);
  EXPECT_DOUBLE_EQ(m.Patches[2].Remission.at(30), 0.4);
  const TPatchRaw& p = m.Patches[1];
  EXPECT_TRUE(p.IsValid);
  // The densities are those of the file. Computed from the 20 percent reflectance they would be
  // near 0.7 in each channel.
  EXPECT_DOUBLE_EQ(p.CMYK.C, 1.1);
  EXPECT_DOUBLE_EQ(p.CMYK.K, 0.4);
  EXPECT_DOUBLE_EQ(p.LCH.L, 50);
  // Lab is derived from LCh: b = 10 * sin(90) = 10 and a = 10 * cos(90) = 0. The cosine is not
  // exactly zero in floating point, hence the tolerance.
  EXPECT_NEAR(p.LAB.b, 10, 1e-9);  // C 10 at 90 degrees
  EXPECT_NEAR(p.LAB.a, 0, 1e-9);
}

TEST(RawItx, GhostsFillTheRoomBeforeTheFirstPatch) {
  // 20 before the first patch, 10 after the last: two widths more before.
  const std::string text = "Sheet length broadcast 100\n" + ItxHeader() + "\n" + ItxLine(1, 20, 5, "OK", 40) + "\n" +
                           ItxLine(2, 90, 5, "OK", 40) + "\n";
  TInstrument instrument = Device();
  TMeasurement reader;
  // The same text without the setting gives just the two patches read, so the additional ones
  // below come from add_missing_patches alone.
  EXPECT_EQ(reader.ReceiveBareFromITX(text, "Front", instrument, 1, false).Patches.size(), 2u);
  instrument.add_missing_patches = true;
  const TMeasurementRaw m = reader.ReceiveBareFromITX(text, "Front", instrument, 1, false);
  ASSERT_EQ(m.Patches.size(), 4u);
  // Room before is 20 and room after is 100 - 90 = 10. The difference of 10 divided by the width 5
  // gives 2 ghosts.
  int ghosts = 0;
  for (const TPatchRaw& p : m.Patches) {
    if (p.ExceptionMessage != "ITX missing patch") continue;
    ++ghosts;
    EXPECT_FALSE(p.IsValid);
  }
  EXPECT_EQ(ghosts, 2);
  // Ghosts stand before the first patch, which after reversing is the end.
  EXPECT_EQ(m.Patches[3].ExceptionMessage, "ITX missing patch");
  // Numbering covers ghosts as well, so the sequence has no holes.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(m.Patches[i].Number, i + 1);
}

// The number of ghosts is counted in patch widths. With a width of 0 there is nothing to count by,
// so the setting has no effect and the one patch read is returned.
TEST(RawItx, NoGhostsWithoutAPatchWidth) {
  const std::string text = "Sheet length broadcast 100\n" + ItxHeader() + "\n" + ItxLine(1, 20, 0, "OK", 40) + "\n";
  TInstrument instrument = Device();
  instrument.add_missing_patches = true;
  TMeasurement reader;
  EXPECT_EQ(reader.ReceiveBareFromITX(text, "Front", instrument, 1, false).Patches.size(), 1u);
}

TEST(RawItx, HeaderMissingAndShortLines) {
  TMeasurement reader;
  // One text has no header at all, the other a header of just three columns; both are refused with
  // the same message.
  for (const std::string text : {std::string("1,2,3\n"), std::string("Patch,Position,Width\n1,2,3\n")}) {
    try {
      reader.ReceiveBareFromITX(text, "Front", Device(), 1, false);
      FAIL() << text;
    } catch (const EGeneralError& e) {
      EXPECT_STREQ(e.what(), "ITX header not found");
    }
  }
  // The first data line breaks off after the width. It is kept as an invalid patch, so its place
  // in the sequence is not lost, and after reversing it stands second.
  const TMeasurementRaw m =
      reader.ReceiveBareFromITX(ItxHeader() + "\n1,20,0,5\n" + ItxLine(2, 25, 5, "OK", 40), "Front", Device(), 1, false);
  ASSERT_EQ(m.Patches.size(), 2u);
  EXPECT_TRUE(m.Patches[0].IsValid);
  EXPECT_FALSE(m.Patches[1].IsValid);
  EXPECT_EQ(m.Patches[1].ExceptionMessage, "Missing both spectral and colorimetric data");
}

// --- Tab-separated tables.

TEST(RawItx2, TablesReadMirroredAndMustAgreeInLength) {
  // The density table ends its lines with two carriage returns and a line feed, the other tables
  // with a line feed only; the reader must find two lines in each.
  const std::string densities = "1\t1.0\t0.1\t0.2\t0.3\r\r\n2\t0.1\t1.2\t0.2\t0.4\r\r\n";
  std::string remissions, labs = "1\t50\t1\t2\n2\t60\t3\t4\n";
  for (int line = 1; line <= 2; ++line) {
    remissions += std::to_string(line);
    // Unlike the comma-separated format, this table holds reflectances as fractions, so 0.6 is
    // read back unchanged.
    for (int i = 0; i < 31; ++i) remissions += line == 1 ? "\t0.3" : "\t0.6";
    remissions += "\n";
  }
  TMeasurement reader;
  const TMeasurementRaw m = reader.ReceiveBareFromITX2(densities, remissions, labs, "", "Front", Device(), 5);
  ASSERT_EQ(m.Patches.size(), 2u);
  EXPECT_EQ(m.Patches[0].Number, 1);
  // Patch 1 takes the values of the last lines.
  EXPECT_DOUBLE_EQ(m.Patches[0].CMYK.C, 0.1);
  EXPECT_DOUBLE_EQ(m.Patches[0].CMYK.K, 0.4);
  EXPECT_DOUBLE_EQ(m.Patches[0].LAB.L, 60);
  EXPECT_DOUBLE_EQ(m.Patches[0].Remission.at(0), 0.6);
  EXPECT_DOUBLE_EQ(m.Patches[1].CMYK.C, 1.0);
  EXPECT_TRUE(m.Patches[1].IsValid);
  // The Lab table has one line against two in the others. Values are matched by line, so a shorter
  // table fails the whole reading.
  EXPECT_THROW(reader.ReceiveBareFromITX2(densities, remissions, "1\t50\t1\t2\n", "", "Front", Device(), 5),
               EGeneralError);
}

TEST(RawItx2, GhostsFromTheScanGeometry) {
  // The patch is number 7 in all tables. The ghosts continue from there as 8 and 9 and do not
  // restart at 1.
  const std::string densities = "7\t1.0\t0.1\t0.2\t0.3\n";
  const std::string remissions = "7\t0.3\n";
  const std::string labs = "7\t50\t1\t2\n";
  // 10 before the patch, 20 after it: two widths more after.
  const std::string csv = "Sheet length broadcast 30\n" + ItxHeader() + "\n" + ItxLine(7, 10, 5, "OK", 40) + "\n";
  // The tables carry no positions; the scan text supplies them. Sheet length 30 and position 10
  // leave 20 after the patch, and (20 - 10) / 5 = 2 ghosts.
  TInstrument instrument = Device();
  instrument.add_missing_patches = true;
  TMeasurement reader;
  const TMeasurementRaw m = reader.ReceiveBareFromITX2(densities, remissions, labs, csv, "Front", instrument, 5);
  ASSERT_EQ(m.Patches.size(), 3u);
  EXPECT_EQ(m.Patches[1].Number, 8);
  EXPECT_EQ(m.Patches[1].ExceptionMessage, "ITX missing patch");
  EXPECT_EQ(m.Patches[2].Number, 9);
  EXPECT_FALSE(m.Patches[2].IsValid);
}

// --- JSON readers.

std::string Spectrum(double value) {
  // Builds a JSON array of 31 equal numbers, with a comma before each but the first.
  std::string text = "[";
  for (int i = 0; i < 31; ++i) text += fmt::format("{}{}", i ? "," : "", value);
  return text + "]";
}

TEST(RawJson, SpectroDriveTakesDensitometricReflectancesWhenColorimetricStartAtZero) {
  // Braces are doubled because the text is a format string. The four spectra fill the places in
  // order: colorimetric 0 and densitometric 0.3 for the first patch, 0.8 and 0.7 for the second.
  const std::string text = fmt::format(
      R"({{"Patches": [
        {{"patchNo": 1, "CMYK": {{"c": 1.2, "m": 0.1, "y": 0.1, "k": 0.3}}, "LAB": {{"L": 50, "a": -30, "b": -40}},
          "XYZ": {{"X": 0, "Y": 0, "Z": 0}}, "LCh": {{"L": 50, "c": 50, "h": 233}},
          "RemissionColori": {}, "RemissionDensi": {}}},
        {{"patchNo": 2, "CMYK": {{"c": 0.1, "m": 0.1, "y": 0.1, "k": 0.1}}, "LAB": {{"L": 90, "a": 0, "b": 2}},
          "XYZ": {{"X": 70, "Y": 75, "Z": 60}}, "LCh": {{"L": 90, "c": 2, "h": 90}},
          "RemissionColori": {}, "RemissionDensi": {}}}]}})",
      Spectrum(0), Spectrum(0.3), Spectrum(0.8), Spectrum(0.7));
  TMeasurement reader;
  TInstrument instrument = Device("SpectroDrive");
  const TMeasurementRaw m = reader.ReceiveBareFromSpectroDrive(text, "Front", instrument, 3, false);
  ASSERT_EQ(m.Patches.size(), 2u);
  EXPECT_DOUBLE_EQ(m.Patches[0].Remission.at(0), 0.3);
  // The colorimetric spectrum wins where it does not start at zero; otherwise 0.7 would stand
  // here.
  EXPECT_DOUBLE_EQ(m.Patches[1].Remission.at(0), 0.8);
  EXPECT_DOUBLE_EQ(m.Patches[0].CMYK.C, 1.2);
  EXPECT_GT(m.Patches[0].XYZ.Y, 0);  // from CIELAB
  // Delivered XYZ values are kept; only the all-zero triple of the first patch counts as absent.
  EXPECT_DOUBLE_EQ(m.Patches[1].XYZ.Y, 75);
  EXPECT_TRUE(m.Patches[0].IsValid);

  // A QDTrack scan from the highest key runs backwards; numbers stay.
  instrument.device_class = "SpectroDens";
  instrument.spectrojet_mode = "QDTrack";
  instrument.scanning_direction_front = "highest_key_to_lowest";
  const TMeasurementRaw flipped = reader.ReceiveBareFromSpectroDrive(text, "Front", instrument, 3, false);
  // The values change places while the numbers keep ascending: number 1 now carries what the text
  // gave as patch 2.
  EXPECT_EQ(flipped.Patches[0].Number, 1);
  EXPECT_DOUBLE_EQ(flipped.Patches[0].CMYK.C, 0.1);
  EXPECT_EQ(flipped.Patches[1].Number, 2);
  EXPECT_DOUBLE_EQ(flipped.Patches[1].CMYK.C, 1.2);
}

TEST(RawJson, ColorSentinelAndMyiroNumberFromOne) {
  TMeasurement reader;
  // These entries have no patch number, so the place in the array gives it, starting at 1. The
  // second entry has Lab but no spectrum.
  const TMeasurementRaw sentinel = reader.ReceiveBareFromColorSentinel(
      R"([{"lab": {"L": 50, "a": 2, "b": 3}, "remission": )" + Spectrum(0.2) + R"(}, {"lab": {"L": 90, "a": 0, "b": 1}}])",
      "Back", Device("ColorSentinel"), 2, false);
  ASSERT_EQ(sentinel.Patches.size(), 2u);
  EXPECT_EQ(sentinel.Patches[1].Number, 2);
  EXPECT_DOUBLE_EQ(sentinel.Patches[0].LAB.L, 50);
  // No density was in the text, so it comes from the 20 % spectrum, about 0.7.
  EXPECT_GT(sentinel.Patches[0].CMYK.K, 0);
  EXPECT_EQ(sentinel.Side, "Back");

  // Here Lab and density are plain arrays, read by position. The second entry has only a spectrum,
  // so its other values must be derived.
  const TMeasurementRaw myiro = reader.ReceiveFromMYIRO(
      R"([{"remission": )" + Spectrum(0.5) + R"(, "lab": [70, 1, 2], "density": [0.1, 0.2, 0.3, 0.4]}, {"remission": )" +
          Spectrum(0.4) + "}]",
      "Front", Device("MYIRO"), 2, false);
  ASSERT_EQ(myiro.Patches.size(), 2u);
  EXPECT_DOUBLE_EQ(myiro.Patches[0].LAB.L, 70);
  EXPECT_DOUBLE_EQ(myiro.Patches[0].CMYK.K, 0.4);
  EXPECT_GT(myiro.Patches[1].CMYK.K, 0);
  EXPECT_TRUE(myiro.Patches[1].IsValid);
}

TEST(RawJson, FailuresCarryTheReaderMessages) {
  TMeasurement reader;
  try {
    reader.ReceiveFromMYIRO(R"([{"lab": [1]}])", "Front", Device("MYIRO"), 1, false);
    FAIL();
  } catch (const EConvertError& e) {
    // rfind with start 0 tests whether the text begins with the prefix. What follows it depends on
    // the underlying error and is left open.
    EXPECT_EQ(std::string(e.what()).rfind("Error parsing patches: ", 0), 0u) << e.what();
  }
  EXPECT_THROW(reader.ReceiveBareFromColorSentinel("{", "Front", Device(), 1, false), EConvertError);
  EXPECT_THROW(reader.ReceiveBareFromSpectroDrive(R"({"Patches": 3})", "Front", Device(), 1, false), EConvertError);
  // 1e300 is a valid JSON number but fits no integer type. The reader has to refuse it, since
  // converting such a value to an integer is undefined in C++.
  EXPECT_THROW(reader.ReceiveBareFromSpectroDrive(R"({"Patches": [{"patchNo": 1e300}]})", "Front", Device(), 1, false),
               EConvertError);
}

TEST(RawJson, eXactDensitiesAndPolarisedReflectances) {
  TInstrument instrument = Device("eXact");
  // Two ordinary patches but a single polarised one, so the same text serves both the good reading
  // and the failing one below.
  const std::string two = R"({"patches": [{"remission": )" + Spectrum(0.1) + R"(}, {"remission": )" + Spectrum(0.9) +
                          "}], \"patches_m3\": [{\"remission\": " + Spectrum(0.05) + "}]}";
  TMeasurement reader;
  const TMeasurementRaw m = reader.ReceiveBareFromeXact(two, "Front", instrument, 1, false);
  ASSERT_EQ(m.Patches.size(), 2u);
  // The 10 % patch is darker than the 90 % one, so its density is higher, about 1.0 against 0.05.
  EXPECT_GT(m.Patches[0].CMYK.K, m.Patches[1].CMYK.K);
  EXPECT_FALSE(m.IsInvalid);
  // With the polarisation filter the second patch has no polarised values.
  instrument.density_polarization_filter = true;
  try {
    reader.ReceiveBareFromeXact(two, "Front", instrument, 1, false);
    FAIL();
  } catch (const EGeneralError& e) {
    // The gap in the polarised values fails the whole reading; the reader does not return the
    // second patch as merely invalid.
    EXPECT_STREQ(e.what(),
                 "Cannot find available M3 remission for usage with density polarization fliter option. Check your "
                 "instrument settings.");
  }
}

}  // namespace
}  // namespace vel
