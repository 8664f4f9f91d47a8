// The stored texts of every sample scan: the processed measurement as the
// measurement task writes it and the score sheet, compared byte for byte
// with the files under golden/. Any change of a number's digits, a member's
// place or an escape shows here. After an intended change of the output,
// run the test with VEL_WRITE_GOLDEN=1 to write the files anew and review
// their difference.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "colour/Measurement.h"
#include "colour/ScoringCalculator.h"
#include "common/Json.h"
#include "documents/JsonWriter.h"
#include "documents/ScoringDoc.h"

namespace vel {
namespace {

const std::string kColourDir = std::string(VEL_SOURCE_DIR) + "/tests/colour/";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Compares `text` with the golden file (or writes it when asked to).
void ExpectGolden(const std::string& name, const std::string& text) {
  const std::string path = kColourDir + "golden/" + name;
  if (std::getenv("VEL_WRITE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << text;
    return;
  }
  const std::string golden = ReadFile(path);
  ASSERT_FALSE(golden.empty()) << "no golden file " << path;
  if (golden == text) return;
  std::size_t at = 0;
  while (at < golden.size() && at < text.size() && golden[at] == text[at]) ++at;
  const std::size_t from = at < 80 ? 0 : at - 80;
  ADD_FAILURE() << name << " differs at byte " << at << " (sizes " << golden.size() << " / " << text.size()
                << ")\n golden: " << golden.substr(from, 160) << "\n now:    " << text.substr(from, 160);
}

struct TSample {
  const char* file;
  const char* type;  // "svf" or "xml"
};

class SheetGolden : public testing::TestWithParam<TSample> {};

TEST_P(SheetGolden, StoredTextsStayTheSame) {
  const TSample sample = GetParam();
  TPressDoc press;
  for (const char* ink : {"black", "cyan", "magenta", "yellow"}) press.unit_nonperfecting.emplace_back().color_name = ink;
  press.number_of_units = 4;
  const TJson inktargets = TJson::parse(ReadFile(kColourDir + "scoring/inktargets.json"));
  TTargetsetDoc targetset;
  targetset.delta_e_formula = "CIE L*a*b*";
  targetset.tvi_formula = "tvi_density";
  TAutoMatchDoc autoMatch;
  autoMatch.raster = {0, 25, 50, 75, 0};
  autoMatch.SetDefaultGrays();
  TScoringDoc rules;
  rules.EnsureValidArrays();
  rules.UseDefaultScores();

  const std::string scan = ReadFile(kColourDir + "scans/" + sample.file);
  ASSERT_FALSE(scan.empty());
  TMeasurement reader;
  const TMeasurementProcessed processed =
      std::string(sample.type) == "svf"
          ? reader.ReceiveProcessedFromSVF(scan, press, inktargets, targetset, autoMatch, TJson::object())
          : reader.ReceiveProcessedFromXML(scan, press, inktargets, targetset, autoMatch, TJson::object());
  // The stored text, written from the record and from its JSON.
  TMeasurementProcessed stored = processed;
  stored._id = "measurement_" + std::to_string(processed.Number);
  TJson measurement = ToJson(processed);
  measurement["_id"] = stored._id;
  measurement.erase("_rev");
  const std::string text = WriteDocumentJson(stored);
  ExpectGolden(std::string(sample.file) + ".measurement.json", text);
  EXPECT_TRUE(text == WriteJson(measurement));

  // The score sheet of the record, and of its stored JSON through the entry
  // for callers that hold only JSON: the same text.
  TScoringCalculator calculator;
  for (const bool scca : {false, true}) {
    const std::string sheet =
        WriteJson(calculator.GenerateScoreSheet(ToJson(press), inktargets, ToJson(rules), processed, scca));
    ExpectGolden(std::string(sample.file) + (scca ? ".scca" : "") + ".scoring.json", sheet);
    EXPECT_EQ(WriteJson(calculator.GenerateScoreSheet(ToJson(press), inktargets, ToJson(rules), measurement, scca)),
              sheet);
  }

  // A deleted sheet with a counter, its inks on other units and some
  // patches cut off the press's keys: both entries agree again.
  TMeasurementProcessed changed = processed;
  changed.IsDeleted = true;
  changed.SheetCounter = 81234;
  changed.User = "night shift";
  for (std::size_t i = 0; i < changed.Patches.size(); i += 7) changed.Patches[i].Key = 0;
  TPressDoc otherUnits = press;
  std::swap(otherUnits.unit_nonperfecting[1], otherUnits.unit_nonperfecting[2]);
  const TJson typed = calculator.GenerateScoreSheet(ToJson(otherUnits), inktargets, ToJson(rules), changed, true);
  EXPECT_EQ(typed["IsDeleted"], true);
  EXPECT_EQ(typed["SheetCounter"], 81234);
  EXPECT_EQ(WriteJson(calculator.GenerateScoreSheet(ToJson(otherUnits), inktargets, ToJson(rules), ToJson(changed),
                                                    true)),
            WriteJson(typed));
}

INSTANTIATE_TEST_SUITE_P(Samples, SheetGolden,
                         testing::Values(TSample{"sheet_600.svf", "svf"}, TSample{"sheet_600.jmf.xml", "xml"},
                                         TSample{"sheet_back_small.svf", "svf"},
                                         TSample{"sheet_back_small.jmf.xml", "xml"}),
                         [](const testing::TestParamInfo<TSample>& info) {
                           std::string name = info.param.file;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
}  // namespace vel
