/*
 * Checks how measurement and patch records pass between JSON and their fields, and how a density
 * is chosen from a processed patch. The round trips parse text, read it with FromJson, inspect the
 * fields, then write with ToJson and inspect member order, defaults and undeclared members.
 * Because defaults apply in both directions, an empty value in the text or in a field comes out as
 * the default. The density tests need no JSON: they fill a patch by hand and go through tables of
 * inputs and expected results.
 */
#include <gtest/gtest.h>

#include "documents/JsonWriter.h"
#include "documents/MeasurementProcessed.h"
#include "documents/MeasurementRaw.h"
#include "tests/documents/RecordChecks.h"

namespace vel {
namespace {

// A processed measurement as the job database holds it, with a stale
// "raw-measurement" type, one patch, an empty list, unknown members and
// keys left out.
constexpr const char* kProcessed = R"({
  "_id": "measurement_3", "_rev": "2-ab", "type": "raw-measurement", "Number": 3, "Side": "Front",
  "Timestamp": "2024-03-05T14:22:10", "Illuminant": "D50", "Observer": "O2", "ScanCondition": "M1",
  "DensityFilter": "ISO_E", "InstrumentName": "Spectro \u00e9", "DensityPolarizationFilter": false,
  "Inks": [], "InksOnPress": ["black", "cyan", "magenta", "yellow"],
  "FirstPatch": 2, "PatchWidth": 5.2, "PatchHeight": 4, "PressKeys": 32,
  "Patches": [{
    "Number": 1, "Remission": [0.81, 0.83, 0.84], "CMYK": {"C": 1.42, "M": 0.31, "Y": 0.12, "K": 0.35},
    "LAB": {"L": 55.1, "a": -37.2, "b": -50.1}, "RGB": {"R": 0, "G": 158, "B": 224}, "IsValid": true,
    "DominantDensity": {"Value": 1.42, "Channel": ""}, "Key": 4, "UnitNumber": 2, "InkName": "cyan",
    "PatchType": "Solid", "InkChannel": "C", "SlurAngle": 0, "DeltaE": 1.8, "Comment": "kept"
  }],
  "PaperLAB": {"L": 95.0, "a": 0.5, "b": -2.0}, "User": "Zo\u00eb", "WebSpeed": 12000000000,
  "SheetCounter": 4521, "LegacyField": 1
})";

TEST(MeasurementProcessed, RoundTrip) {
  const TMeasurementProcessed m = FromJson<TMeasurementProcessed>(ordered_json::parse(kProcessed));
  // The stored text says "raw-measurement", yet the record reads as processed: a stale type is
  // replaced on reading, not carried along.
  EXPECT_EQ(m._type, "processed-measurement");
  EXPECT_EQ(m.Number, 3);
  EXPECT_EQ(m.InstrumentName, "Spectro \xC3\xA9");
  // 12000000000 is beyond the range of a 32-bit integer, so a narrower field would fail here.
  EXPECT_EQ(m.WebSpeed, 12000000000);
  EXPECT_TRUE(m.InksRGB.is_null());  // missing
  ASSERT_EQ(m.Patches.size(), 1u);
  const TPatchProcessed& p = m.Patches[0];
  EXPECT_EQ(p.CMYK.C, 1.42);
  EXPECT_EQ(p.RGB.G, 158);
  EXPECT_EQ(p.DominantDensity.Channel, "K");  // empty channel reads as its default
  // The text holds 0, which counts as empty for this field and so reads as its default, -1.
  EXPECT_EQ(p.SlurAngle, -1);
  EXPECT_EQ(p.Remission, (TRemission{0.81, 0.83, 0.84}));

  const ordered_json written = ToJson(m);
  test::ExpectMemberOrder(written, {"_id", "_rev", "type", "Number", "Side", "Timestamp"}, "LegacyField", 35);
  test::ExpectMemberOrder(written["Patches"][0], {"Number", "Remission", "RemissionDensi", "CMYK", "TargetCMYK"},
                          "Comment", 48);
  EXPECT_EQ(written["type"], "processed-measurement");
  EXPECT_TRUE(written["InksRGB"].is_null());
  EXPECT_EQ(written["Inks"], ordered_json::array());
  // A list missing from the text is written as [], whereas the missing free JSON value InksRGB
  // above is written as null.
  EXPECT_EQ(written["Patches"][0]["RemissionDensi"], ordered_json::array());
  EXPECT_EQ(written["LegacyField"], 1);  // not declared: kept after the record's own members
  EXPECT_EQ(written["Patches"][0]["Comment"], "kept");  // a nested record keeps its own too
  const std::string text = WriteJson(written);
  EXPECT_NE(text.find(R"("User":"Zo\u00eb")"), std::string::npos);
  EXPECT_NE(text.find(R"("SlurAngle":-1)"), std::string::npos);
  // Starts from the written form, since the first reading has already changed the type, the slur
  // angle and the channel from what the text held.
  test::ExpectStableRoundTrip<TMeasurementProcessed>(written);
}

// No reading takes place here, so the defaults must come from ToJson itself: type and channel are
// still unset, and the slur angle is set to 0 by hand.
TEST(MeasurementProcessed, EmptyTypeAndSlurAngleTakeTheirDefaultsOnWrite) {
  TMeasurementProcessed m;
  m.Patches.emplace_back();
  m.Patches.back().SlurAngle = 0;
  const ordered_json written = ToJson(m);
  EXPECT_EQ(written["type"], "processed-measurement");
  EXPECT_EQ(written["Patches"][0]["SlurAngle"], -1);
  EXPECT_EQ(written["Patches"][0]["DominantDensity"]["Channel"], "K");

  TPatchProcessed slur;
  slur.SlurAngle = 90;
  // An angle other than 0 is not empty and is written unchanged.
  EXPECT_EQ(ToJson(slur)["SlurAngle"], 90);
}

TEST(MeasurementRaw, RoundTrip) {
  const auto json = ordered_json::parse(R"({
    "_id": "raw_7", "type": "", "Number": 7, "Side": "Back",
    "Patches": [{"Number": 1, "Key": 3, "Position": 12.5, "IsValid": true, "SpectralDensity": 1.1,
                 "DominantDensity": {"Value": 1.1, "Channel": "M"}, "InkName": "kept"}],
    "Backing": "Black", "WebSpeed": 0, "IsInvalid": true, "SheetCounter": 9
  })");
  const TMeasurementRaw raw = FromJson<TMeasurementRaw>(json);
  // An empty type is filled in just as a stale one is.
  EXPECT_EQ(raw._type, "raw-measurement");
  EXPECT_TRUE(raw.IsInvalid);
  ASSERT_EQ(raw.Patches.size(), 1u);
  EXPECT_EQ(raw.Patches[0].DominantDensity.Channel, "M");

  const ordered_json written = ToJson(raw);
  test::ExpectMemberOrder(written, {"_id", "_rev", "type", "Number", "Side", "Timestamp", "Patches"},
                          "SheetCounter", 21);
  test::ExpectMemberOrder(written["Patches"][0], {"Number", "Remission"}, "InkName", 16);
  // ToJson writes the revision even when the text had none; leaving out an empty one is the work
  // of WriteDocumentJson.
  EXPECT_EQ(written["_rev"], "");
  EXPECT_EQ(written["Patches"][0]["InkName"], "kept");  // not declared by a raw patch: kept
  test::ExpectStableRoundTrip<TMeasurementRaw>(written);
}

TEST(PatchFromInstrument, HoldsTheFirstThirteenKeysOfARawPatch) {
  TPatchFromInstrument patch;
  patch.Number = 4;
  patch.ExceptionMessage = "Out of range";
  const ordered_json written = ToJson(patch);
  // auto makes a copy, so the resize below shortens this list and leaves the shared field table of
  // TPatchRaw as it was.
  auto rawKeys = TPatchRaw::Fields().Keys();
  rawKeys.resize(13);
  // Ties the two records together: a key added, renamed or moved among the first thirteen of
  // TPatchRaw needs the same change in TPatchFromInstrument.
  EXPECT_EQ(test::MemberKeys(written), rawKeys);
  EXPECT_EQ(FromJson<TPatchFromInstrument>(written).ExceptionMessage, "Out of range");
}

TEST(PatchProcessed, GetDensity) {
  struct Case {
    const char* patchType;
    const char* channel;
    TCMYK cmyk;
    double spectral;
    double dominant;
    double expected;
  };
  // CMYK values stand in the order C, M, Y, K. For "spot" with channel "K" the result is the
  // fourth, 0.4, and neither the spectral 0.9 nor the dominant 1.1. The mixed spellings of "spot"
  // show that case does not matter.
  const Case cases[] = {
      {"Solid", "", {1.4, 0.3, 0.1, 0.2}, 0.9, 1.4, 1.4},   // not a spot: the dominant density
      {"TVI", "C", {0.6, 0.1, 0.1, 0.1}, 0.5, 0.6, 0.6},
      {"Spot", "M", {0.2, 1.1, 0.3, 0.4}, 0.9, 1.1, 1.1},   // spot with a channel: that channel
      {"spot", "K", {0.2, 1.1, 0.3, 0.4}, 0.9, 1.1, 0.4},
      {"SPOT", "X", {0.2, 1.1, 0.3, 0.4}, 0.9, 1.1, 0.0},   // an unknown channel
      {"Spot", "", {0.2, 1.1, 0.3, 0.4}, 0.9, 1.1, 0.9},    // no channel: the spectral density
      {"sPoT", "", {0.0, 1.1, 0.3, 0.0}, 0.9, 1.1, 0.0},    // ... unless K and C are both 0
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.patchType) + "/" + c.channel);
    TPatchProcessed patch;
    patch.PatchType = c.patchType;
    patch.InkChannel = c.channel;
    patch.CMYK = c.cmyk;
    patch.SpectralDensity = c.spectral;
    patch.DominantDensity.Value = c.dominant;
    EXPECT_DOUBLE_EQ(TPatchProcessed::GetDensity(patch), c.expected);
  }
}

// The ink name alone selects the channel here, in any case; a name outside the four process inks,
// or an empty one, falls back to Density.
TEST(PatchProcessed, GetDensityForCMYK) {
  TPatchProcessed patch;
  // Five different densities, so a mixed-up channel shows: "Black" must give 1.4, the last of the
  // four, and "Pantone 286" the 0.7 below.
  patch.CMYK = {1.1, 1.2, 1.3, 1.4};
  patch.Density = 0.7;
  const std::pair<const char*, double> cases[] = {
      {"Black", 1.4}, {"cyan", 1.1}, {"MAGENTA", 1.2}, {"yellow", 1.3}, {"Pantone 286", 0.7}, {"", 0.7}};
  for (const auto& [ink, expected] : cases) {
    patch.InkName = ink;
    EXPECT_DOUBLE_EQ(TPatchProcessed::GetDensityForCMYK(patch), expected) << ink;
  }
}

}  // namespace
}  // namespace vel
