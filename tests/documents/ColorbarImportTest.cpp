/*
 * Checks the import of colour bar files into a colour bar record, with the reader chosen by file
 * extension. Fixture files cover the well-formed cases, whose patch sequences are compared entry
 * by entry through a shared helper. Malformed texts are written to temporary files, imported, and
 * must raise an error that names both the path and the place of the fault. An unknown extension is
 * no error and yields an empty record.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "common/Str.h"
#include "documents/ColorbarDoc.h"

namespace vel {
namespace {

// VEL_DOCUMENTS_FIXTURES has to be defined as a string for the compiler, since nothing in this
// code sets it.
std::string Fixture(const char* name) { return std::string(VEL_DOCUMENTS_FIXTURES) + "/" + name; }

// One expected patch. An ink of -1 stands for a patch that belongs to no single ink, such as an
// overprint, a grey or a paper patch.
struct Expected {
  std::int32_t ink;
  const char* type;
  const char* definition;
  std::vector<std::int32_t> separation;
};

void ExpectSequence(const TColorbarDoc& bar, const std::vector<Expected>& expected) {
  // A fatal assertion leaves only this helper, not the calling test. It has to come first because
  // the loop indexes bar.sequence by the expected size.
  ASSERT_EQ(bar.sequence.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Adds the patch number, counted from 1, to failures in this pass, since the checks themselves
    // show only the differing values.
    SCOPED_TRACE("patch " + std::to_string(i + 1));
    EXPECT_EQ(bar.sequence[i].ink, expected[i].ink);
    EXPECT_EQ(bar.sequence[i].patch_type, expected[i].type);
    EXPECT_EQ(bar.sequence[i].definition, expected[i].definition);
    EXPECT_EQ(bar.sequence[i].separation, expected[i].separation);
  }
}

TEST(ColorbarImport, CbfWithUpperCaseExtension) {
  // The extension is matched regardless of case; otherwise ".CBF" would fall through to the empty
  // record given for unknown extensions.
  const TColorbarDoc bar = TColorbarDoc::ImportColorbar(Fixture("Sheetfed52.CBF"));
  EXPECT_EQ(bar.name, "Sheetfed 52");
  // The id is "colorbar_" followed by the name read from the file, not the file name, and the
  // blank in it is kept.
  EXPECT_EQ(bar._id, "colorbar_Sheetfed 52");
  EXPECT_DOUBLE_EQ(bar.patch_width_mm, 5.2);
  EXPECT_DOUBLE_EQ(bar.height_mm, 4);
  EXPECT_DOUBLE_EQ(bar.length, 1040);
  EXPECT_EQ(bar.raster.TriQuarter, 75);
  EXPECT_EQ(bar.grays.Quarter, (TGrayArray{25, 19, 19}));
  EXPECT_EQ(bar.grays.Solid, (TGrayArray{100, 100, 100}));
  // Separations reach the highest spot used (S2): 4 + 2 entries, one per ink.
  EXPECT_EQ(bar.inks, 6);
  // Solid patches are defined by their ink's name, and tone value and grey patches by the zone
  // their tint matches: 25 gives "Quarter", and 50 40 40 gives "Half". Spot inks follow the four
  // process inks, so S1 is ink 4 and S2 is ink 5.
  ExpectSequence(bar, {
                          {0, "Solid", "Black", {100, 0, 0, 0, 0, 0}},
                          {1, "Solid", "Cyan", {0, 100, 0, 0, 0, 0}},
                          {2, "Solid", "Magenta", {0, 0, 100, 0, 0, 0}},
                          {3, "Solid", "Yellow", {0, 0, 0, 100, 0, 0}},
                          {5, "Spot", "S2", {0, 0, 0, 0, 0, 100}},
                          {0, "TVI", "Quarter", {25, 0, 0, 0, 0, 0}},
                          {1, "TVI", "Half", {0, 50, 0, 0, 0, 0}},
                          {5, "TVI", "TriQuarter", {0, 0, 0, 0, 0, 75}},
                          {-1, "CM", "", {0, 100, 100, 0, 0, 0}},
                          {-1, "Paper", "", {0, 0, 0, 0, 0, 0}},
                          {-1, "Gray", "Half", {0, 50, 40, 40, 0, 0}},
                          {0, "Slur90", "Black", {100, 0, 0, 0, 0, 0}},
                          {4, "Slur0", "S1", {0, 0, 0, 0, 100, 0}},
                          {-1, "NU", "", {0, 0, 0, 0, 0, 0}},
                      });
}

TEST(ColorbarImport, Xml) {
  const TColorbarDoc bar = TColorbarDoc::ImportColorbar(Fixture("web48.xml"));
  EXPECT_EQ(bar._id, "colorbar_Web 48");
  // Compared as UTF-8 bytes: C3 BC is the single character u with umlaut.
  EXPECT_EQ(bar.creator, "Druckerei M\xC3\xBCller");
  EXPECT_EQ(bar.inks, 5);
  EXPECT_EQ(bar.patches, 7);
  EXPECT_DOUBLE_EQ(bar.patch_width_mm, 4.8);
  EXPECT_DOUBLE_EQ(bar.height_mm, 3.5);
  EXPECT_TRUE(bar.use_individual_patch_width);
  EXPECT_EQ(bar.grays.Shadow, (TGrayArray{0, 0, 0}));  // missing: "0 0 0"
  EXPECT_DOUBLE_EQ(bar.trigger_width, 6);
  // Separations are padded to the five inks even where a patch uses fewer. The "Trig" patch keeps
  // its black tint of 45 but still has ink -1.
  ExpectSequence(bar, {
                          {1, "Solid", "Cyan", {0, 100, 0, 0, 0}},
                          {4, "Spot", "S1", {0, 0, 0, 0, 100}},
                          {0, "TVI", "Half", {50, 0, 0, 0, 0}},
                          {-1, "Gray", "Half", {0, 50, 40, 40, 0}},
                          {-1, "Paper", "", {0, 0, 0, 0, 0}},
                          {-1, "Trig", "", {45, 0, 0, 0, 0}},
                          {-1, "CY", "", {0, 100, 0, 100, 0}},
                      });
  EXPECT_DOUBLE_EQ(bar.sequence[0].custom_width, 4.8);
}

TEST(ColorbarImport, Stp) {
  const TColorbarDoc bar = TColorbarDoc::ImportColorbar(Fixture("coldset40.stp"));
  EXPECT_EQ(bar._id, "colorbar_Coldset 40");
  // Four process inks and one spot ink, which is why the separations below have five entries.
  EXPECT_EQ(bar.inks, 5);
  EXPECT_EQ(bar.patches, 7);
  EXPECT_DOUBLE_EQ(bar.patch_width_mm, 4);
  // The strip gives no zones or grey aims, so tone value and grey patches
  // stay unnamed until the colour bar gets them.
  ExpectSequence(bar, {
                          {0, "Solid", "Black", {100, 0, 0, 0, 0}},
                          {4, "Spot", "S1", {0, 0, 0, 0, 100}},
                          {1, "TVI", "", {0, 40, 0, 0, 0}},
                          {-1, "CM", "", {0, 100, 100, 0, 0}},
                          {-1, "Gray", "", {0, 50, 40, 40, 0}},
                          {-1, "Paper", "", {0, 0, 0, 0, 0}},
                          {-1, "NU", "", {0, 0, 0, 0, 0}},
                      });
}

TEST(ColorbarImport, JsonAndOtherExtensions) {
  // From here the id is "colorbar_offset" and the type is "colorbar", as with the other formats.
  const TColorbarDoc bar = TColorbarDoc::ImportColorbar(Fixture("offset.json"));
  EXPECT_EQ(bar._id, "colorbar_offset");
  EXPECT_EQ(bar._type, "colorbar");
  EXPECT_EQ(bar.inks, 4);
  EXPECT_EQ(bar.GetTVIZone(95), "Shadow");
  EXPECT_FALSE(bar.IsInkAssigned(4));
  ASSERT_EQ(bar.sequence.size(), 2u);

  // Nothing is imported for this extension, so even the id stays empty and is not built from the
  // file name. Callers cannot rely on an exception to notice an unsupported kind.
  const TColorbarDoc none = TColorbarDoc::ImportColorbar(Fixture("offset.txt"));
  EXPECT_TRUE(none.sequence.empty());
  EXPECT_EQ(none._id, "");
}

// Gives a test temporary files that are removed when it ends. The list of paths serves two
// purposes: it tells TearDown what to delete, and its size makes the next file name different.
class MalformedColorbar : public ::testing::Test {
 protected:
  // GoogleTest runs this after the test body even when a fatal assertion ended it early, so the
  // files do not pile up.
  void TearDown() override {
    for (const auto& path : files_) std::filesystem::remove(path);
  }
  // Writes the text to a new file and returns its path. The process id keeps test processes
  // running at the same time from sharing a name.
  std::string Write(const std::string& extension, const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("vel_bar_" + std::to_string(::getpid()) + "_" + std::to_string(files_.size()) + extension);
    // Binary mode keeps the line ends as given, on which the expected line numbers depend. The
    // unnamed stream is closed at the end of this statement, so the importer finds the whole text.
    std::ofstream(path, std::ios::binary) << text;
    files_.push_back(path);
    return path.string();
  }

 private:
  std::vector<std::filesystem::path> files_;
};

TEST_F(MalformedColorbar, RaisesNamingTheFileKindAndPlace) {
  const struct {
    const char* extension;
    const char* text;
    const char* message;
  } cases[] = {
      {".cbf", "Name = A\nSK|SC\nStrip End\n", "line 2: expected \"key = value\""},
      {".cbf", "Name = A\nDefault Width = 5\n", "line 3: no \"Strip Start\" line"},
      {".cbf", "Name = A\nStrip Start\nSK|SC\n", "no \"Strip End\" line"},
      {".cbf", "Name = A\nStrip Start\nSK|SC\nSK|SX|SY\nStrip End\n", "line 4: unknown patch code \"SX\""},
      {".cbf", "Name = A\nStrip Start\nH9\nStrip End\n", "line 3: unknown patch code \"H9\""},
      {".cbf", "Half Gray = 50 40\nStrip Start\nStrip End\n", "line 1: Half Gray needs three tints"},
      {".xml", "<Colorbar>\n<Name>A</Name>\n<Patch Type=\"Solid\"\n</Colorbar>", "XML colour bar file"},
      {".xml", "<Colorbar>\n<Name>A</Name>\n<Patch Type=\"Solid\"\n</Colorbar>", "line 4: "},
      {".xml", "<Strip><Name>A</Name></Strip>", "element Strip: the root element is not Colorbar"},
      {".xml", "<Colorbar><Patch Type=\"Paper\"/><Patch Separation=\"0 0 0 0\"/></Colorbar>",
       "Patch 2: no Type"},
      {".xml", "<Colorbar><Patch Type=\"TVI\" Separation=\"0 0 0 0 50\"/></Colorbar>",
       "Patch 1: 5 tints for 4 inks"},
      {".xml", "<Colorbar><Inks>5</Inks><Separation>K C M Y 2</Separation></Colorbar>",
       "element Separation: ink S2 beyond the 5 inks"},
      {".stp", "Name,A\nNumber Colors,4\n", "no START_STRIP line"},
      {".stp", "Name,A\nNumber Colors,4\nSTART_STRIP\nSD,100,0,0,0\n", "no END_STRIP line"},
      {".stp", "Number Colors,4\nSTART_STRIP\nSD,100,0,0,0\nDP,0,50,0\nEND_STRIP\n", "line 4: 3 tints for 4 inks"},
      {".stp", "Name,A\nSTART_STRIP\nEND_STRIP\n", "no Number Colors line"},
      {".stp", "Number Colors,4000000\nSTART_STRIP\nEND_STRIP\n", "line 1: Number Colors must be 1 to 16"},
      {".json", "{\n  \"name\": \"A\",\n  \"inks\": 4,,\n}", "JSON colour bar file"},
      {".json", "{\n  \"name\": \"A\",\n  \"inks\": 4,,\n}", "line 3: the text is not JSON"},
      {".json", "[1, 2]", "the colour bar is not a JSON object"},
      {".json", "{\n  \"name\": \"A\",\n  \"inks\": 1e400\n}", "line 3: a number is out of range"},
  };
  for (const auto& c : cases) {
    const std::string path = Write(c.extension, c.text);
    try {
      TColorbarDoc::ImportColorbar(path);
      // Reached only when the import did not throw. The failure is not fatal, so the remaining
      // cases still run.
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const EGeneralError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find(c.message), std::string::npos) << message;
      // The path must be in the message too, so that a user importing several files can tell which
      // one failed.
      EXPECT_NE(message.find(path), std::string::npos) << message;
    }
  }
}

TEST(ColorbarImport, MissingFileRaises) {
  // With a known extension, a file that cannot be found raises an error instead of giving an empty
  // record.
  EXPECT_THROW(TColorbarDoc::ImportColorbar(Fixture("no-such-bar.cbf")), EGeneralError);
}

}  // namespace
}  // namespace vel
