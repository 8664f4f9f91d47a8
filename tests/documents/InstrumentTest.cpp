/*
 * Checks the instrument record: its JSON round trip, the two decisions derived from its settings,
 * and the embedded list of default instruments. Whether keys run reversed depends on the
 * instrument family and the scanning direction of one side. The measurement condition depends on
 * the family, the generation, the polarization filter and the scan mode. The last test reads every
 * embedded entry through the same record and applies the key direction rule to it, so a change to
 * the rule or to the list shows up there.
 */
#include <gtest/gtest.h>

#include "common/EmbeddedResources.h"
#include "documents/Instrument.h"
#include "documents/JsonWriter.h"
#include "tests/documents/RecordChecks.h"

namespace vel {
namespace {

// Sets just the fields the key direction rule reads. A side left out holds an empty direction, so
// a test that looked at the wrong side would not find the value it expects.
TInstrument Device(const char* deviceClass, const char* front = "", const char* back = "") {
  TInstrument instrument;
  instrument.device_class = deviceClass;
  instrument.scanning_direction_front = front;
  instrument.scanning_direction_back = back;
  return instrument;
}

TEST(Instrument, RoundTrip) {
  const auto json = ordered_json::parse(R"({
    "_id": "instrument_x", "type": "instrument", "name": "Pressroom \u00d8", "device_class": "",
    "backing": "White", "scan_mode": "", "inactivity_warning": 0, "white_paper_lab": [95, 0.5, -2],
    "kba_remote_port": 6060, "first_bad_patches_L_max": 85, "active": true
  })");
  const TInstrument instrument = FromJson<TInstrument>(json);
  // Empty and zero members take their defaults while reading, so an inactivity warning of 0
  // becomes 3. The missing illuminant stays empty until it is written as "D50".
  EXPECT_EQ(instrument.device_class, "Demo");
  EXPECT_EQ(instrument.backing, "White");
  EXPECT_EQ(instrument.scan_mode, "M0");
  EXPECT_EQ(instrument.inactivity_warning, 3);
  EXPECT_EQ(instrument.illuminant, "");  // missing
  EXPECT_EQ(instrument.kba_remote_port, 6060);

  const ordered_json written = ToJson(instrument);
  test::ExpectMemberOrder(written, {"_id", "_rev", "type", "name", "device_class", "serial", "fixed_serial"},
                          "active", 79);
  EXPECT_EQ(written["illuminant"], "D50");
  EXPECT_EQ(written["scanning_direction_back"], "lowest_to_highest");
  EXPECT_EQ(written["spectrojet_track_return_modifier"], 1);
  // A paper value that was never measured is written as null, which keeps it apart from a measured
  // list such as the one below.
  EXPECT_TRUE(written["white_paper_kcmy"].is_null());
  EXPECT_EQ(written["white_paper_lab"], json["white_paper_lab"]);
  // Members the record does not declare are kept after its own, in their
  // order.
  const auto keys = test::MemberKeys(written);
  // The first of these three is the record's own last member; the other two are undeclared ones in
  // the order of the input.
  EXPECT_EQ(std::vector<std::string>(keys.end() - 3, keys.end()),
            (std::vector<std::string>{"spectral_use_densi_remission", "first_bad_patches_L_max", "active"}));
  EXPECT_EQ(written["first_bad_patches_L_max"], 85);
  EXPECT_NE(WriteJson(written).find(R"("Pressroom \u00d8")"), std::string::npos);
  test::ExpectStableRoundTrip<TInstrument>(written);
}

TEST(Instrument, AreKeysReversedByFamily) {
  struct Case {
    TInstrument instrument;
    const char* side;
    bool reversed;
  };
  // The two sides get opposite directions, so the rows for "Front" and "Back" also prove that the
  // right side is read.
  TInstrument server = Device("IntelliTrax", "lowest_key_to_highest", "highest_key_to_lowest");
  server.use_instrument_server = true;
  // Two families read the direction in opposite ways. For the first three rows, without the
  // server, "lowest_key_to_highest" is reversed; for the others "highest_key_to_lowest" is. The
  // server flag moves an instrument from the first group to the second, as the last two rows show.
  // "lowest_to_highest", the written default, is reversed in neither group.
  const Case cases[] = {
      {Device("IntelliTrax", "", "lowest_key_to_highest"), "Back", true},
      {Device("IntelliTrax2", "lowest_key_to_highest", ""), "Front", true},
      {Device("IntelliTrax", "highest_key_to_lowest", ""), "Front", false},
      {Device("SpectroDrive", "", "lowest_key_to_highest"), "Back", false},
      {Device("SpectroDrive", "", "highest_key_to_lowest"), "Back", true},
      {Device("eXact", "highest_key_to_lowest", ""), "front", true},  // any side but "Back" is the front
      {Device("Demo", "lowest_to_highest", "lowest_to_highest"), "Front", false},
      {Device("IntelliTrax", "lowest_to_highest", "lowest_to_highest"), "Back", false},
      {server, "Front", false},  // family 8 whatever the device class
      {server, "Back", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.instrument.AreKeysReversed(c.side), c.reversed)
        << c.instrument.device_class << " " << c.side << " server " << c.instrument.use_instrument_server;
  }
}

TEST(Instrument, DetermineMeasurementCondition) {
  struct Case {
    const char* deviceClass;
    bool polarization;
    int generation;
    bool server;
    const char* expected;
  };
  // In most rows the polarization filter decides: on gives "M3", off gives "M0". The scan mode is
  // used instead in rows three and four, and in row five, where the generation is 2. Row six has
  // generation 1 and row seven uses the server, so both return to the filter rule. Generation 2
  // alone is not enough, as the last row shows.
  const Case cases[] = {
      {"Demo", false, 0, false, "M0"},         {"Demo", true, 0, false, "M3"},
      {"IntelliTrax2", true, 0, false, "M1"},  {"IntelliTrax2", false, 0, false, "M1"},
      {"SpectroDrive", true, 2, false, "M1"},  {"SpectroDrive", true, 1, false, "M3"},
      {"IntelliTrax2", true, 0, true, "M3"},   {"IntelliTrax", false, 2, false, "M0"},
  };
  for (const auto& c : cases) {
    TInstrument instrument = Device(c.deviceClass);
    // "M1" is a value the filter rule does not give in these rows, so it reveals when the scan
    // mode was used.
    instrument.scan_mode = "M1";
    instrument.colorimetric_polarization_filter = c.polarization;
    instrument.device_generation = c.generation;
    instrument.use_instrument_server = c.server;
    EXPECT_EQ(instrument.DetermineMeasurementCondition(), c.expected)
        << c.deviceClass << " " << c.polarization << " " << c.generation << " " << c.server;
  }
}

TEST(Instrument, DefaultDocumentsResource) {
  const auto resource = FindEmbeddedResource("instruments");
  // Fatal, because the next line dereferences the optional.
  ASSERT_TRUE(resource.has_value());
  const auto documents = ordered_json::parse(*resource);
  ASSERT_TRUE(documents.is_array());
  // The count is fixed, as are the first and last ids below, so adding or reordering entries in
  // the resource means updating this test.
  ASSERT_EQ(documents.size(), 14u);
  std::vector<std::string> ids;
  for (const auto& document : documents) {
    const TInstrument instrument = FromJson<TInstrument>(document);
    ids.push_back(instrument._id);
    // Names the entry in failures, as the checks in this loop are the same for all of them.
    SCOPED_TRACE(instrument._id);
    EXPECT_EQ(instrument._type, "instrument");
    EXPECT_EQ(instrument.density_filter, "ISO_E");
    EXPECT_TRUE(instrument.density_polarization_filter);
    EXPECT_FALSE(instrument.colorimetric_polarization_filter);
    EXPECT_EQ(instrument.scanning_direction_front, instrument.scanning_direction_back);
    // The prefix test also takes in device classes that add a number to the name, such as the
    // later generation used in the tables above.
    const bool intelliTrax = instrument.device_class.starts_with("IntelliTrax");
    EXPECT_EQ(instrument.scanning_direction_front, intelliTrax ? "highest_key_to_lowest" : "lowest_key_to_highest");
    // The IntelliTrax entries go through the instrument server (family 8),
    // for which "highest_key_to_lowest" counts as reversed.
    EXPECT_EQ(instrument.AreKeysReversed("Front"), intelliTrax);
  }
  EXPECT_EQ(ids.front(), "instrument_Demo");
  EXPECT_EQ(ids.back(), "instrument_SpectroDens");
}

}  // namespace
}  // namespace vel
