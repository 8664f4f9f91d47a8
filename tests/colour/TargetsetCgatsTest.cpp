// Target sets from CGATS tables.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "tests/colour/TargetsetTestSupport.h"

namespace vel {
namespace {

using test::ErrorOf;
using test::ReadTargetsetFixture;
using test::TImportArgs;

// A small table: the header, the format line and tab-separated rows.
std::string Table(const std::string& format, const std::vector<std::string>& rows,
                  const std::string& descriptor = "FILE_DESCRIPTOR\t\"Press 4\"") {
  std::string text = "CGATS.17\n" + descriptor + "\nBEGIN_DATA_FORMAT\n" + format + "\nEND_DATA_FORMAT\nBEGIN_DATA\n";
  for (const std::string& row : rows) text += row + "\n";
  return text + "END_DATA\n";
}

// Eight columns, so a row with a full spectrum of 31 values appended has 39 cells.
const std::string kFormat = "SAMPLE_ID\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\tLAB_L\tLAB_A\tLAB_B";

TEST(TargetsetCgatsTest, FullTableGivesEveryStandardInk) {
  const TTargetsetDoc doc = TImportArgs{}.Cgats(ReadTargetsetFixture("cgats_full.txt"));
  EXPECT_EQ(doc._id, "Offset coated FOGRA39 sample");
  EXPECT_EQ(doc.name, "Offset coated FOGRA39 sample");
  EXPECT_EQ(doc._type, "targetset");
  EXPECT_EQ(doc.gray_setup, "");
  // The C, M, Y triples of cmy1 to cmy5 in that order; a row is taken for a grey when its CMY
  // values equal one of them.
  EXPECT_EQ(doc.grays, TJson::parse("[[10,6,6],[25,19,19],[50,40,40],[75,64,64],[90,80,80]]"));
  EXPECT_EQ(doc.tints, (std::vector<std::int32_t>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
  // An empty array means that no standard ink was missing. The CxF import leaves this member null
  // instead.
  EXPECT_EQ(doc.errors, TJson::array());
  std::vector<std::string> keys;
  for (const auto& [key, value] : doc.inks.items()) keys.push_back(key);
  // The vectors are compared in order, so this checks the sequence of the inks as well as their
  // presence.
  EXPECT_EQ(keys, (std::vector<std::string>{"paper", "cyan", "magenta", "yellow", "black", "cmy1", "cmy2", "cmy3",
                                            "cm", "my", "cy", "cmy", "cmy4", "cmy5", "cmyk"}));

  const TJson& cyan = doc.inks["cyan"];
  // An ink's id is the target set's id, an underscore and the colour id, so it depends on the
  // descriptor having been read.
  EXPECT_EQ(cyan["_id"], "Offset coated FOGRA39 sample_cyan");
  EXPECT_EQ(cyan["targetset_id"], "Offset coated FOGRA39 sample");
  EXPECT_EQ(cyan["type"], "inktarget");
  EXPECT_EQ(cyan["color"], "Cyan");
  EXPECT_EQ(cyan["color_id"], "cyan");
  EXPECT_EQ(cyan["color_lowercase"], "cyan");
  EXPECT_EQ(cyan["color_type"], "Solid");
  EXPECT_EQ(cyan["channel"], "C");
  EXPECT_EQ(cyan["lab"]["target"], TJson::parse("[55.03, -37.01, -50.04]"));
  EXPECT_EQ(cyan["delta_e"]["tolerance"], TJson::parse("[5, 6, 6]"));
  // The densities stay 0 because this ink has no spectrum to compute them from; the colorimetric
  // array below is empty.
  EXPECT_EQ(cyan["density"], TJson::parse(R"({"target": 0, "target_back": 0, "target_before_bm": 0,
                                               "target_back_before_bm": 0, "tolerance": [0.05, 0.1]})"));
  // The targets come from the tone value curves among the import arguments, looked up by curve
  // name. Each position of the curve becomes a point with its target and the tolerance pair.
  EXPECT_EQ(cyan["dotgain"], TJson::parse(R"({"curve": "ISO CMY", "targets": [
      {"point": 40, "target": 13, "tolerance": [4, 5]}, {"point": 80, "target": 10, "tolerance": [4, 5]}]})"));
  EXPECT_EQ(cyan["spectrum"]["colorimetric"], TJson::array());
  const TJson& rgb = cyan["rgb"];
  // Despite its name this member holds the rgb(...) notation, built from the same three numbers as
  // the rgb array.
  EXPECT_EQ(cyan["hex"], fmt::format("rgb({},{},{})", rgb[0].get<int>(), rgb[1].get<int>(), rgb[2].get<int>()));
  EXPECT_LT(rgb[0].get<int>(), rgb[2].get<int>());  // a cyan shows blue-green, not red
  // White goes with the cyan and black with the much lighter paper.
  EXPECT_EQ(cyan["hex_text"], "#FFFFFF");
  EXPECT_EQ(doc.inks["paper"]["hex_text"], "#000000");

  const TJson& black = doc.inks["black"];
  EXPECT_EQ(black["lab"]["target"], TJson::parse("[16, 0.01, 0.02]"));
  EXPECT_EQ(black["dotgain"]["curve"], "ISO K");
  EXPECT_EQ(black["dotgain"]["targets"][1]["target"], 13.5);
  // This density needs no spectrum and fits the Lab lightness: L = 16 gives Y = ((16 + 16) /
  // 116)^3 = 0.021, and -log10(0.021) is 1.68.
  EXPECT_EQ(black["ndpc_100"], 1.68);
  // The G7 aims of the black tints come after the densities were computed.
  EXPECT_EQ(black["lab_g7"], TJson::parse(R"({"HC": {"L": 78.4, "a": 0.2, "b": -1.1},
      "HR": {"L": 60.15, "a": 0.3, "b": -0.9}, "SC": {"L": 38.66, "a": 0.4, "b": -0.4}})"));
  // The zeros follow from that order, since no aims were there yet to compute from. The CxF import
  // sets the aims first and gets 0.27, 0.55 and 1.
  EXPECT_EQ(black["ndpc_tones"], TJson::parse(R"({"HC": 0, "HR": 0, "SC": 0})"));

  // Inks other than the four solids have neither a channel nor tone value targets. Their tolerance
  // goes by kind: paper and overprints share one, while greys have a tighter one. The cmyk patch
  // counts as a grey here, unlike cmy, which is an overprint.
  const struct {
    const char* id;
    const char* color;
    const char* type;
    const char* tolerance;
  } kinds[] = {
      {"paper", "Paper", "Paper", "[10, 11, 11]"},        {"cm", "Blue (C+M)", "Overprint", "[10, 11, 11]"},
      {"cy", "Green (C+Y)", "Overprint", "[10, 11, 11]"}, {"my", "Red (M+Y)", "Overprint", "[10, 11, 11]"},
      {"cmy", "CMY", "Overprint", "[10, 11, 11]"},        {"cmy3", "Gray 3", "Gray", "[4, 5, 5]"},
      {"cmyk", "CMYK", "Gray", "[4, 5, 5]"},
  };
  for (const auto& kind : kinds) {
    const TJson& ink = doc.inks[kind.id];
    EXPECT_EQ(ink["color"], kind.color) << kind.id;
    EXPECT_EQ(ink["color_type"], kind.type) << kind.id;
    EXPECT_EQ(ink["delta_e"]["tolerance"], TJson::parse(kind.tolerance)) << kind.id;
    EXPECT_EQ(ink["channel"], "") << kind.id;
    EXPECT_EQ(ink["dotgain"]["targets"], TJson::array()) << kind.id;
  }
  // The black tints stood in for greys until the grey rows replaced them.
  EXPECT_EQ(doc.inks["cmy1"]["lab"]["target"], TJson::parse("[89.3, 0.4, -3.2]"));
  EXPECT_EQ(doc.inks["cmy3"]["lab"]["target"], TJson::parse("[61.9, 0.2, -1.3]"));
  EXPECT_EQ(doc.inks["cmy3"]["ndpc_100"], 0.52);
  EXPECT_EQ(doc.inks["paper"]["ndpc_100"], 0.06);
}

TEST(TargetsetCgatsTest, SpectraGiveSpectralDensities) {
  const TTargetsetDoc doc = TImportArgs{}.Cgats(ReadTargetsetFixture("cgats_spectra.txt"));
  const TJson& black = doc.inks["black"];
  EXPECT_EQ(black["spectrum"]["start"], 400);
  EXPECT_EQ(black["spectrum"]["step"], 10);
  // 31 values from 400 to 700 nm in steps of 10. As the spectrum is flat, weighting the
  // wavelengths differently cannot change the density, so the expected 1.52 can be worked out by
  // hand.
  EXPECT_EQ(black["spectrum"]["colorimetric"], TJson(std::vector<double>(31, 0.03)));
  EXPECT_EQ(black["density"]["target"], 1.52);  // -log10(0.03)
  EXPECT_EQ(black["density"]["target_back"], 1.52);
  // Index 30 is the last value, at 700 nm, so a spectrum cut short by one column would show here.
  EXPECT_EQ(doc.inks["paper"]["spectrum"]["colorimetric"][30], 0.86);
  EXPECT_GT(doc.inks["cyan"]["density"]["target"].get<double>(), 1.0);
  // The standard inks for which the table had no row, listed in the importer's own order and not
  // in that of the file. Missing inks are reported here and do not make the import fail.
  EXPECT_EQ(doc.errors, TJson::parse(R"(["magenta", "yellow", "cm", "cy", "my", "cmy", "cmy1", "cmy2", "cmy3",
                                         "cmy4", "cmy5", "cmyk"])"));
}

TEST(TargetsetCgatsTest, BlankSeparatedFormatLineWithTabSeparatedRows) {
  const TTargetsetDoc doc = TImportArgs{}.Cgats(ReadTargetsetFixture("cgats_blank_format.txt"));
  EXPECT_EQ(doc.inks["yellow"]["lab"]["target"], TJson::parse("[89.01, -4.98, 93.02]"));
  EXPECT_EQ(doc.inks["black"]["lab"]["target"], TJson::parse("[16, 0.01, 0.02]"));
  // Runs of blanks between the column names count once.
  const TTargetsetDoc runs = TImportArgs{}.Cgats(
      Table("SAMPLE_ID  CMYK_C CMYK_M   CMYK_Y CMYK_K LAB_L LAB_A LAB_B", {"1\t100\t0\t0\t0\t55\t-37\t-50"}));
  // If each blank counted, the two after SAMPLE_ID would add an empty column, CMYK_C would move
  // from index 1 to 2, and the Lab values would be read from the wrong cells of the tab-separated
  // row.
  EXPECT_EQ(runs.inks["cyan"]["lab"]["target"], TJson::parse("[55, -37, -50]"));
}

TEST(TargetsetCgatsTest, RowsWithoutColourIdBecomeFallbackGreys) {
  TImportArgs args;
  // A real cmy1 row, then black written as 100.0: not the text "100", so no black.
  const TTargetsetDoc doc = args.Cgats(Table(kFormat, {"1\t10\t6\t6\t0\t89.3\t0.4\t-3.2",
                                                       "2\t0.0\t0.0\t0.0\t100.0\t16\t0\t0",
                                                       "3\t0\t0\t0\t50\t60\t0.5\t-1"}));
  EXPECT_FALSE(doc.inks.contains("black"));
  // A row that matches no ink takes the first free grey. Row 1 already holds cmy1, so the
  // unrecognised black goes to cmy2 and the 50 % black to cmy3.
  const TJson& cmy2 = doc.inks["cmy2"];
  EXPECT_EQ(cmy2["color"], "Gray 2");
  EXPECT_EQ(cmy2["color_type"], "Gray");
  EXPECT_EQ(cmy2["lab"]["target"], TJson::parse("[76.12, 0, -1.52]"));  // ECI-Fogra39 aim, not the row's
  EXPECT_EQ(cmy2["delta_e"]["tolerance"], TJson::parse("[4, 5, 5]"));
  EXPECT_EQ(doc.inks["cmy3"]["lab"]["target"], TJson::parse("[61.82, 0, -1.16]"));  // the 50 % black row
  // The greys filled by fallback count as present, so cmy2 and cmy3 are not listed although no row
  // had their CMY values. Black is listed, because its row was not recognised.
  EXPECT_EQ(doc.errors, TJson::parse(R"(["black", "cyan", "magenta", "yellow", "cm", "cy", "my", "cmy", "cmy4",
                                         "cmy5", "cmyk", "paper"])"));

  // Once all five greys are taken, further unknown rows are dropped.
  std::vector<std::string> rows;
  // Seven rows such as 1/3/3/0 and 2/3/3/0, none of which equals a default grey. The first five
  // fill cmy1 to cmy5 and the last two find no place.
  for (int i = 1; i <= 7; ++i) rows.push_back(fmt::format("{}\t{}\t3\t3\t0\t{}\t0\t0", i, i, 90 - i));
  args.grayStandard = "G7";
  const TTargetsetDoc many = args.Cgats(Table(kFormat, rows));
  EXPECT_EQ(many.gray_setup, "G7");
  EXPECT_EQ(many.inks.size(), 5u);
  // The second row has L = 88, so the zeros show that a fallback grey does not take the row's own
  // values.
  EXPECT_EQ(many.inks["cmy2"]["lab"]["target"], TJson::parse("[0, 0, 0]"));  // no G7 built-in aims
}

TEST(TargetsetCgatsTest, GreyRowsFollowTheUsersPatches) {
  TImportArgs args;
  args.cmy1 = {0, 0, 0};  // never matches: that row is paper
  args.cmy2 = {30, 22, 22};
  const TTargetsetDoc doc = args.Cgats(Table(kFormat, {"1\t0\t0\t0\t0\t95\t1\t-4", "2\t30\t22\t22\t0\t72\t0\t-1",
                                                       "3\t25\t19\t19\t0\t76\t0\t-2"}));
  EXPECT_EQ(doc.inks["paper"]["lab"]["target"], TJson::parse("[95, 1, -4]"));
  // Row 2 matches the user's 30/22/22 and therefore keeps its measured Lab values, unlike a
  // fallback grey.
  EXPECT_EQ(doc.inks["cmy2"]["lab"]["target"], TJson::parse("[72, 0, -1]"));
  // The 25/19/19 row is no longer a known grey: it falls back to cmy1.
  EXPECT_EQ(doc.inks["cmy1"]["lab"]["target"], TJson::parse("[0, 0, 0]"));
}

TEST(TargetsetCgatsTest, FaultsNameTheLine) {
  const std::string row = "1\t100\t0\t0\t0\t55\t-37\t-50";
  // The bad text stands in the first of 31 spectral cells. The row thus has its full 39 cells,
  // passes the length check and fails only when the value at 400 nm is read.
  std::string spectrumWithText = row + "\tx";
  for (int i = 1; i < 31; ++i) spectrumWithText += "\t0.5";
  const struct {
    const char* what;
    std::string text;
    const char* message;
  } cases[] = {
      {"no CMYK columns", Table("SAMPLE_ID\tLAB_L\tLAB_A\tLAB_B", {"1\t55\t-37\t-50"}),
       "Error parsing line 7: CMYK columns are required but not found"},
      {"no LAB columns", Table("SAMPLE_ID\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K", {"1\t100\t0\t0\t0"}),
       "Error parsing line 7: LAB columns are required but not found"},
      {"text for a number", Table(kFormat, {row, "2\t0\t100\t0\t0\tforty\t70\t-3"}),
       "Error parsing line 8: LAB_L value \"forty\" is not a number"},
      {"empty cell", Table(kFormat, {"1\t100\t0\t0\t0\t\t-37\t-50"}), "Error parsing line 7: LAB_L value \"\" is empty"},
      {"short row", Table(kFormat, {"1\t100\t0\t0\t0\t55"}),
       "Error parsing line 7: The row has 6 values; LAB_A is missing"},
      {"short spectrum", Table(kFormat + "\tNM_400\tNM_700", {row + "\t0.1\t0.2"}),
       "Error parsing line 7: The row has 10 values; the spectrum from NM_400 needs 39"},
      {"text in a spectrum", Table(kFormat + "\tNM_400\tNM_700", {spectrumWithText}),
       "Error parsing line 7: Spectral value \"x\" at 400 nm is not a number"},
      {"truncated", "CGATS.17\nBEGIN_DATA_FORMAT\n" + kFormat + "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + row + "\n",
       "Error parsing line 6: The file ends before END_DATA"},
      {"no data", "CGATS.17\nFILE_DESCRIPTOR\tx\n", "Error parsing line 2: No BEGIN_DATA table found"},
      {"empty file", "", "Error parsing line 1: No BEGIN_DATA table found"},
      {"JSON text", R"({"_id": "x", "inks": {}})", "Error parsing line 1: No BEGIN_DATA table found"},
      {"descriptor without tab", Table(kFormat, {row}, "FILE_DESCRIPTOR"),
       "Error parsing line 2: FILE_DESCRIPTOR has no value"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorOf([&] { TImportArgs{}.Cgats(c.text); }), c.message) << c.what;
  }
}

TEST(TargetsetCgatsTest, DescriptorThatIsNoUsableIdIsRefused) {
  const std::string row = "1\t100\t0\t0\t0\t55\t-37\t-50";
  // The descriptor becomes the document's _id, hence the strict rules. They apply after quotes and
  // blanks are removed, so an underscore is found inside quotes too. The last literal is split
  // because "\x01b" would be read as one longer hex escape.
  for (const std::string& descriptor :
       std::vector<std::string>{"\"\"", "  ", "\"_design/evil\"", "_users", "a\x01" "b"}) {
    EXPECT_EQ(ErrorOf([&] { TImportArgs{}.Cgats(Table(kFormat, {row}, "FILE_DESCRIPTOR\t" + descriptor)); }),
              "Error parsing line 2: The target set name must not be empty, begin with \"_\" or hold control "
              "characters")
        << descriptor;
  }
  // Quotes and surrounding blanks are no part of the name; a blank after the
  // keyword is no separator, so that line names nothing.
  EXPECT_EQ(TImportArgs{}.Cgats(Table(kFormat, {row}, "FILE_DESCRIPTOR\t \" My \"press\" \" "))._id, "My press");
  // An empty id without an error: this line is passed over, whereas the bare keyword
  // FILE_DESCRIPTOR is refused for having no value.
  EXPECT_EQ(TImportArgs{}.Cgats(Table(kFormat, {row}, "FILE_DESCRIPTOR \"x\""))._id, "");
}

TEST(TargetsetCgatsTest, BadToneValueCurveIsAnError) {
  TImportArgs args;
  args.tvi = TJson::parse(R"({"ISO CMY": {"forty": 13}})");
  EXPECT_EQ(ErrorOf([&] { args.Cgats(Table(kFormat, {"1\t100\t0\t0\t0\t55\t-37\t-50"})); }),
            "Error parsing line 7: Tone value position \"forty\" is not a number");
}

}  // namespace
}  // namespace vel
