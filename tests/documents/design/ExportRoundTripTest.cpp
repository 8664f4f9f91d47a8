// Round trips of the job exports on the development database server: the
// sample scans are stored as sheets of a job (one before the OK sheet, one
// after it, one of the back), exported by the job design document's lists
// and shows, and read back by our own readers: the JMF and SVF readers, the
// conversion library, the CGATS target-set import and the colour-bar imports.
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "colour/Measurement.h"
#include "colour/TargetsetDoc.h"
#include "common/Str.h"
#include "convert/qdconvert.h"
#include "documents/ColorbarDoc.h"
#include "documents/DesignDoc.h"
#include "documents/DesignInstall.h"
#include "documents/JobStatusDoc.h"
#include "tests/colour/ScanFixtures.h"
#include "tests/couch/CouchFixture.h"

namespace vel {
namespace {

namespace fs = std::filesystem;

// Fills a fresh database with three scanned sheets and the documents they belong to, fetches each
// export from the server and reads the text back with the program's readers. The fixture's SetUp
// makes the stored data and keeps a copy in memory; List fetches an export, ReadJmf and ReadSvf
// turn it into a sheet again, and ExpectSameSheet or ExpectSameBar compares the result with the
// copy. The readers use the fixture's press and targets, so SetUp has to finish first. Convert
// passes its result through one global string, so conversions have to run one after another.
constexpr int kBefore = 2, kOkSheet = 3, kAfter = 5, kBack = 6;
constexpr int kKeys = 24;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

fs::path SourcePath(const std::string& relative) { return fs::path(VEL_SOURCE_DIR) / relative; }

// The conversion library through its exported functions; the callback keeps
// the last output.
std::string conversionOutput;

void KeepOutput(int32_t, const char* text, const char*) { conversionOutput = text ? text : ""; }

// The result is read as soon as QDC_Convert returns, so this relies on the callback having run by
// then. An error is recorded as a test failure but the text is still returned, and the caller
// decides whether it can go on.
std::string Convert(ConversionType type, const std::string& input) {
  QDC_Init(&KeepOutput);
  // Without this a conversion that delivers nothing would hand back the output of the one before
  // it.
  conversionOutput.clear();
  QDC_Convert(type, input.c_str(), "X", "");
  const char* error = QDC_GetLastError();
  EXPECT_EQ(error, nullptr) << error;
  return conversionOutput;
}

// A folder of its own for files handed to the colour-bar import.
class TTempFolder {
 public:
  // The process id keeps apart test programs running at the same time, the counter the folders
  // within one program: the second folder of process 4711 is vel-export-4711-2.
  TTempFolder() {
    static std::atomic<int> counter{0};
    path_ = fs::temp_directory_path() / fmt::format("vel-export-{}-{}", ::getpid(), ++counter);
    fs::create_directories(path_);
  }
  ~TTempFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  std::string Write(const std::string& name, const std::string& text) const {
    const fs::path file = path_ / name;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file, so the import can read it as soon as the path is returned.
    std::ofstream(file, std::ios::binary) << text;
    return file.string();
  }

 private:
  fs::path path_;
};

// Returns the first patch with the number, or null if there is none. The pointer leads into the
// sheet's own patch list, so it is valid only while that sheet lives and its list stays unchanged.
const TPatchProcessed* FindPatch(const TMeasurementProcessed& m, int number) {
  for (const TPatchProcessed& p : m.Patches)
    if (p.Number == number) return &p;
  return nullptr;
}

bool IsProcessInk(const std::string& ink) {
  return ink == "black" || ink == "cyan" || ink == "magenta" || ink == "yellow";
}

// The sheet read back from an export against the stored one: number, side,
// time, and for every stored patch that was measured on a key its key,
// type, validity, densities, CIELAB, tint and grey position.
void ExpectSameSheet(const TMeasurementProcessed& stored, const TMeasurementProcessed& back,
                     const std::string& timestamp) {
  EXPECT_EQ(back.Number, stored.Number);
  EXPECT_EQ(back.Side, stored.Side);
  // The expected time comes from the caller because not every format keeps the stored text:
  // 14:07:32.000 comes back from the sheet text as 14:07:32.
  EXPECT_EQ(back.Timestamp, timestamp);
  std::map<std::string, int> types;
  for (const TPatchProcessed& s : stored.Patches) {
    if (!s.IsValid || s.Key < 1) continue;
    SCOPED_TRACE(fmt::format("patch {} {} {}", s.Number, s.PatchType, s.InkName));
    const TPatchProcessed* b = FindPatch(back, s.Number);
    ASSERT_NE(b, nullptr);
    ++types[s.PatchType];
    EXPECT_EQ(b->Key, s.Key);
    EXPECT_EQ(b->PatchType, s.PatchType);
    EXPECT_EQ(b->IsValid, s.IsValid);
    EXPECT_EQ(b->InkName, s.InkName);
    EXPECT_NEAR(b->LAB.L, s.LAB.L, 1e-9);
    EXPECT_NEAR(b->LAB.a, s.LAB.a, 1e-9);
    EXPECT_NEAR(b->LAB.b, s.LAB.b, 1e-9);
    if (IsProcessInk(s.InkName)) {
      EXPECT_NEAR(b->CMYK.C, s.CMYK.C, 1e-9);
      EXPECT_NEAR(b->CMYK.M, s.CMYK.M, 1e-9);
      EXPECT_NEAR(b->CMYK.Y, s.CMYK.Y, 1e-9);
      EXPECT_NEAR(b->CMYK.K, s.CMYK.K, 1e-9);
    }
    if (s.PatchType == "Paper") {
      EXPECT_NEAR(b->Density, s.Density, 1e-9);
    }
    EXPECT_EQ(b->TVIPosition, s.TVIPosition);
    EXPECT_EQ(b->GrayCode, s.GrayCode);
    // The loop indexes both spectra by the stored length, so a different length has to stop the
    // helper first.
    ASSERT_EQ(b->Remission.size(), s.Remission.size());
    for (std::size_t i = 0; i < s.Remission.size(); ++i) EXPECT_NEAR(b->Remission[i], s.Remission[i], 1e-6);
  }
  // Every sheet has to contribute at least one patch of each of these types; otherwise a sheet
  // with nothing to compare would pass.
  for (const char* type : {"Solid", "TVI", "Gray", "Paper"}) EXPECT_GT(types[type], 0) << type;
}

class ExportRoundTrip : public test::CouchFixture {
 protected:
  void SetUp() override {
    CouchFixture::SetUp();
    db = NewDatabase();
    ASSERT_TRUE(InstallDesignDocument(*client, db, TDesignDoc::CreateJobDesign()));

    job.press._id = "press";
    // The ampersand and angle brackets here, and the quotes in the status name below, have to come
    // through the XML exports as they are stored.
    job.press.name = "XL & <106>";
    job.press.ink_keys.count = kKeys;
    job.press.ink_keys.width = 32.5;
    TJobStatusDoc status;
    status._id = "status";
    status.name = "Catalogue \"A & B\" <2024>";
    status.customer = "Nord & Licht";
    status.logged_username = "operator";
    // Sheet 2 lies before this number and sheet 5 after it, which is what the make-ready and print
    // modes of the JMF export are tested with.
    status.ok_sheet_number_front = kOkSheet;
    TJson oksheet = {{"_id", "oksheet"}, {"density", TJson::object()}};
    // Each unit gets its own density, the same on all keys: 1.1 for unit 1 up to 1.4 for unit 4. A
    // test can then tell from the value which unit an export took it from. Unit 5, the spot ink,
    // has no entry.
    for (int unit = 1; unit <= 4; ++unit)
      oksheet["density"][std::to_string(unit)] = std::vector<double>(kKeys, 1.0 + unit / 10.0);
    bar = TColorbarDoc::ImportColorbar(SourcePath("tests/documents/fixtures/Sheetfed52.CBF").string());
    bar._id = "colorbar_front";
    TColorbarDoc backBar = bar;
    backBar._id = "colorbar_back";

    std::vector<TJson> docs = {ToJson(job.press), ToJson(status), oksheet, ToJson(bar), ToJson(backBar),
                               {{"_id", "targetset"}, {"type", "targetset"}, {"name", "ISO <Coated> & v2"}}};
    // The densities are those of the targets the readers are given, so server and readers work
    // from the same figures.
    for (const auto& [unit, ink] : std::map<int, std::string>{{1, "black"}, {2, "cyan"}, {3, "magenta"},
                                                               {4, "yellow"}, {5, "Pantone 185 C"}})
      docs.push_back({{"_id", "inktarget_" + std::to_string(unit)}, {"type", "inktarget"}, {"unit_number", unit},
                      {"color_id", ink}, {"channel", unit == 5 ? "" : "K"},
                      {"density", job.it[std::to_string(unit)]["density"]}});

    // One sheet read from a JMF message, two from SVF sheet texts.
    TMeasurement reader;
    const std::string scans = "tests/colour/scans/";
    // The stored sheets are made with the same press, targets and aliases the exports are read
    // back with later, so a difference in the comparison points to the export or conversion in
    // between.
    sheets[kBefore] = reader.ReceiveProcessedFromXML(ReadFile(SourcePath(scans + "sheet_600.jmf.xml")), job.press,
                                                     job.it, job.targetset, job.autoMatch, job.aliases);
    sheets[kAfter] = reader.ReceiveProcessedFromSVF(ReadFile(SourcePath(scans + "sheet_600.svf")), job.press, job.it,
                                                    job.targetset, job.autoMatch, job.aliases);
    sheets[kBack] = reader.ReceiveProcessedFromSVF(ReadFile(SourcePath(scans + "sheet_back_small.svf")), job.press,
                                                   job.it, job.targetset, job.autoMatch, job.aliases);
    // The times cover a leading zero in the hour, an afternoon hour with milliseconds and the
    // first hour after midnight.
    const std::map<int, std::string> times = {
        {kBefore, "2024-05-21T09:07:32"}, {kAfter, "2024-05-21T14:07:32.000"}, {kBack, "2024-05-21T00:30:05"}};
    // Goes by reference, so number, id and time are changed in the fixture's own sheets too and
    // these stay equal to what is stored.
    for (auto& [number, sheet] : sheets) {
      sheet.Number = number;
      sheet._id = "measurement_" + std::to_string(number);
      sheet._type = "processed-measurement";
      sheet.Timestamp = times.at(number);
      docs.push_back(ToJson(sheet));
    }
    ASSERT_EQ(sheets[kBack].Side, "Back");
    for (auto& doc : docs) client->SaveDocument(db, doc);
  }

  // A list over the export view with the rows of one sheet.
  std::string List(const char* list, int number, const std::string& query = "") {
    // CouchDB returns the rows in the order of the keys, so the job's documents reach the list
    // function before the sheet. The document ids are JSON strings while the sheet number is a
    // bare number. Extra query text has to bring its own leading ampersand.
    return client->GetXml(fmt::format(
        R"({}/_design/job/_list/{}/export?include_docs=true&keys=["status","press","oksheet","ink","targetset","Front","Back",{}]{})",
        db, list, number, query));
  }

  TMeasurementProcessed ReadJmf(const std::string& text) {
    return TMeasurement().ReceiveProcessedFromXML(text, job.press, job.it, job.targetset, job.autoMatch, job.aliases);
  }
  TMeasurementProcessed ReadSvf(const std::string& text) {
    return TMeasurement().ReceiveProcessedFromSVF(text, job.press, job.it, job.targetset, job.autoMatch, job.aliases);
  }

  std::string db;
  test::TJobFixture job;
  TColorbarDoc bar;
  std::map<int, TMeasurementProcessed> sheets;
};

TEST_F(ExportRoundTrip, JmfExportReadsBackAsStored) {
  for (const int number : {kBefore, kAfter, kBack}) {
    SCOPED_TRACE(fmt::format("sheet {}", number));
    const TMeasurementProcessed& stored = sheets.at(number);
    const TMeasurementProcessed back = ReadJmf(List("export-xml", number));
    ExpectSameSheet(stored, back, stored.Timestamp);
    // Patches that were not measured on a key come back unused.
    for (const TPatchProcessed& s : stored.Patches) {
      // The exact opposite of the condition ExpectSameSheet skips on, so every stored patch is
      // checked in one of the two places.
      if (s.IsValid && s.Key > 0) continue;
      const TPatchProcessed* b = FindPatch(back, s.Number);
      ASSERT_NE(b, nullptr);
      EXPECT_EQ(b->PatchType, "NU") << s.Number;
    }
  }
  // The show builds the same message from the documents in its body.
  TJson body = {{"status", client->GetDocument(db, "status")}, {"press", client->GetDocument(db, "press")},
                {"oksheet", client->GetDocument(db, "oksheet")}, {"targetset", TJson::object()},
                {"colorbar", TJson::object()}, {"inktargets", TJson::object()}};
  for (int unit = 1; unit <= 5; ++unit)
    body["inktargets"][std::to_string(unit)] = client->GetDocument(db, "inktarget_" + std::to_string(unit));
  // A CouchDB show function is given a single document, here the measurement, so everything the
  // list reads as further rows has to come in the request body.
  const std::string shown =
      client->PostShowXML(db, "job", "loop_xml_export", "measurement_" + std::to_string(kAfter), body);
  ExpectSameSheet(sheets.at(kAfter), ReadJmf(shown), sheets.at(kAfter).Timestamp);
}

TEST_F(ExportRoundTrip, JmfExportMarksTheOkSheetAndItsTargets) {
  // Before the OK sheet the job is in make-ready, after it in print; the
  // units carry their ink targets' densities and each solid the OK sheet's
  // density of its unit and key.
  pugi::xml_document before, after;
  ASSERT_TRUE(before.load_string(List("export-xml", kBefore).c_str()));
  ASSERT_TRUE(after.load_string(List("export-xml", kAfter).c_str()));
  // In pugixml a missing child gives an empty node whose attributes read as empty text, so a
  // changed structure fails the comparisons below instead of crashing.
  const auto zones = [](const pugi::xml_document& d) {
    return d.child("JMF").child("Command").child("ResourceCmdParams").child("PrintCondition").child("zq:ZoneDetails");
  };
  EXPECT_STREQ(zones(before).attribute("Mode").value(), "Makeready");
  EXPECT_STREQ(zones(after).attribute("Mode").value(), "Print");
  EXPECT_STREQ(before.child("JMF").child("Command").child("ResourceCmdParams").attribute("JobID").value(),
               "Catalogue \"A & B\" <2024>");
  const pugi::xml_node side = before.child("JMF").child("Command").child("ResourceCmdParams").find_child_by_attribute(
      "PrintCondition", "ID", "r0001");
  std::vector<std::pair<std::string, double>> units;
  // A unit without a density is read as -1, which matches none of the expected values. Comparing
  // whole vectors also checks the number of units and their order.
  for (const pugi::xml_node unit : side.child("PrintCondition").child("PrintCondition").child("PrintCondition")
                                       .children("PrintCondition"))
    units.emplace_back(unit.attribute("Separation").value(), unit.attribute("Density").as_double(-1));
  EXPECT_EQ(units, (std::vector<std::pair<std::string, double>>{
                       {"Black", 1.8}, {"Cyan", 1.45}, {"Magenta", 1.4}, {"Yellow", 1.05}, {"Pantone 185 C", 1.3}}));
  int solids = 0;
  for (const pugi::xml_node field : zones(after).children("DensityMeasuringField")) {
    if (std::string(field.attribute("PatchType").value()) != "SD") continue;
    ++solids;
    const std::string ink = field.attribute("Separation").value();
    // Leads back from the ink to the unit of the OK sheet's densities: magenta is unit 3, so 1.3
    // is expected on every key.
    const int unit = ink == "Black" ? 1 : ink == "Cyan" ? 2 : ink == "Magenta" ? 3 : 4;
    EXPECT_DOUBLE_EQ(TStr(field.attribute("TargetDensity").value()).ToDoubleSafe(0), 1.0 + unit / 10.0) << ink;
  }
  EXPECT_GT(solids, 0);
}

TEST_F(ExportRoundTrip, ScanXmlConvertsToSheetTextThatReadsBackAsStored) {
  const std::map<int, std::string> times = {
      {kBefore, "2024-05-21T09:07:32"}, {kAfter, "2024-05-21T14:07:32"}, {kBack, "2024-05-21T00:30:05"}};
  for (const int number : {kBefore, kAfter, kBack}) {
    SCOPED_TRACE(fmt::format("sheet {}", number));
    const std::string scanXml = List("export-xml-internal", number);
    const std::string svf = Convert(ScanXmlToSheetText, scanXml);
    ASSERT_FALSE(svf.empty()) << scanXml.substr(0, 2000);
    const TMeasurementProcessed back = ReadSvf(svf);
    ExpectSameSheet(sheets.at(number), back, times.at(number));

    // The sheet text goes on to a JMF message that our reader takes too.
    const TMeasurementProcessed again = ReadJmf(Convert(SheetTextToJmf, svf));
    EXPECT_EQ(again.Number, number);
    EXPECT_EQ(again.Side, back.Side);
    // Runs over the patches of the JMF message, so one that the second conversion dropped isn't
    // reported here; the last check sets the limit for that.
    for (const TPatchProcessed& p : again.Patches) {
      const TPatchProcessed* b = FindPatch(back, p.Number);
      ASSERT_NE(b, nullptr) << p.Number;
      EXPECT_EQ(p.PatchType, b->PatchType) << p.Number;
      EXPECT_EQ(p.Key, b->Key) << p.Number;
      EXPECT_NEAR(p.LAB.L, b->LAB.L, 1e-9) << p.Number;
    }
    // Integer division: with 101 patches in the sheet text, at least 51 have to reach the message.
    EXPECT_GT(again.Patches.size(), back.Patches.size() / 2);
  }
}

TEST_F(ExportRoundTrip, CgatsExportImportsAsTargetSet) {
  const std::string text = List("export-cgats", kAfter, "&lab=true&remission=true");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_GT(lines.size(), 10u) << text;
  EXPECT_EQ(lines[0], "Catalogue \"A & B\" <2024>");
  EXPECT_EQ(lines[6], "NUMBER_OF_FIELDS\t39");
  const auto begin = std::find(lines.begin(), lines.end(), "BEGIN_DATA");
  const auto end = std::find(lines.begin(), lines.end(), "END_DATA");
  ASSERT_TRUE(begin != lines.end() && end != lines.end());
  // The count stands two lines above BEGIN_DATA. With the markers at positions 20 and 25 there are
  // 25 - 20 - 1 = 4 data lines between them, and the header has to state just that.
  EXPECT_EQ(*(begin - 2), fmt::format("NUMBER_OF_SETS\t{}", end - begin - 1));

  const TTargetsetDoc imported = TTargetsetDoc::ImportFromCGATS(
      text, TJson{5, 4, 4}, TJson{25, 19, 19}, TJson{50, 40, 40}, TJson{75, 66, 66}, TJson{90, 85, 85},
      TJson::object(), "", "", "", "", "ECI-Fogra39");
  // The last solid of each ink on the sheet gives its CIELAB.
  std::map<std::string, TLAB> lastSolid;
  // Assignment in sheet order leaves the last patch of each ink in the map. Paper has a type of
  // its own and is let in beside the solids.
  for (const TPatchProcessed& p : sheets.at(kAfter).Patches)
    if (p.IsValid && p.Key > 0 && (p.PatchType == "Solid" || p.PatchType == "Paper")) lastSolid[p.InkName] = p.LAB;
  for (const char* ink : {"black", "cyan", "magenta", "yellow", "paper"}) {
    SCOPED_TRACE(ink);
    ASSERT_TRUE(lastSolid.count(ink));
    ASSERT_TRUE(imported.inks.contains(ink));
    const TJson& lab = imported.inks[ink]["lab"]["target"];
    // Half a hundredth of tolerance lets the export round to two decimals: 54.237 written as 54.24
    // is 0.003 off.
    EXPECT_NEAR(lab[0].get<double>(), lastSolid[ink].L, 0.005);
    EXPECT_NEAR(lab[1].get<double>(), lastSolid[ink].a, 0.005);
    EXPECT_NEAR(lab[2].get<double>(), lastSolid[ink].b, 0.005);
    EXPECT_EQ(imported.inks[ink]["spectrum"]["colorimetric"].size(), 31u);
  }
}

// Compares sizes, tone steps and the patch sequence, position by position. slurTypes says whether
// the format can express slur patches; if not, those have to come back with type and definition
// blank, while their separation still has to match.
void ExpectSameBar(const TColorbarDoc& stored, const TColorbarDoc& back, bool slurTypes) {
  EXPECT_DOUBLE_EQ(back.patch_width_mm, stored.patch_width_mm);
  EXPECT_DOUBLE_EQ(back.height_mm, stored.height_mm);
  EXPECT_EQ(back.raster.HighLight, stored.raster.HighLight);
  EXPECT_EQ(back.raster.Quarter, stored.raster.Quarter);
  EXPECT_EQ(back.raster.Half, stored.raster.Half);
  EXPECT_EQ(back.raster.TriQuarter, stored.raster.TriQuarter);
  EXPECT_EQ(back.raster.Shadow, stored.raster.Shadow);
  EXPECT_EQ(back.grays.HighLight, stored.grays.HighLight);
  EXPECT_EQ(back.grays.Quarter, stored.grays.Quarter);
  EXPECT_EQ(back.grays.Half, stored.grays.Half);
  EXPECT_EQ(back.grays.TriQuarter, stored.grays.TriQuarter);
  EXPECT_EQ(back.grays.Shadow, stored.grays.Shadow);
  EXPECT_EQ(back.grays.Solid, stored.grays.Solid);
  ASSERT_EQ(back.sequence.size(), stored.sequence.size());
  for (std::size_t i = 0; i < stored.sequence.size(); ++i) {
    const TColorbarPatch& s = stored.sequence[i];
    const TColorbarPatch& b = back.sequence[i];
    SCOPED_TRACE(fmt::format("patch {} {}", i + 1, s.patch_type));
    const bool slur = s.patch_type.starts_with("Slur");
    // The console's XML has no slur type: such a patch comes back untyped.
    EXPECT_EQ(b.patch_type, slur && !slurTypes ? "" : s.patch_type);
    // The ink of a slur patch that lost its type isn't compared at all.
    if (!slur || slurTypes) {
      EXPECT_EQ(b.ink, s.ink);
    }
    EXPECT_EQ(b.definition, slur && !slurTypes ? "" : s.definition);
    EXPECT_EQ(b.separation, s.separation);
  }
}

TEST_F(ExportRoundTrip, ColourBarExportsImportAsTheJobsBar) {
  TTempFolder folder;
  const std::string cbf = client->GetXml(db + R"(/_design/job/_list/export-cbf/export?include_docs=true&keys=["status","Front"])");
  // The import takes a path, so the exported text goes through a file first.
  ExpectSameBar(bar, TColorbarDoc::ImportColorbar(folder.Write("front.cbf", cbf)), true);

  TJson body = {{"press", client->GetDocument(db, "press")},
                {"status", client->GetDocument(db, "status")},
                {"inktargets", {{"1", client->GetDocument(db, "inktarget_1")}}}};
  const std::string xml = client->PostShowXML(db, "job", "grapho_colorbar", "colorbar_front", body);
  const TColorbarDoc fromXml = TColorbarDoc::ImportColorbar(folder.Write("front.xml", xml));
  EXPECT_EQ(fromXml.name, bar.name);
  EXPECT_EQ(fromXml.inks, bar.inks);
  ExpectSameBar(bar, fromXml, false);
}

}  // namespace
}  // namespace vel
