/*
 * Builds the input of the reader tests: TJobFixture supplies the press, targets and aliases, and
 * TTestPatch describes one measured patch that can be written as an SVF row or a JMF element.
 * SvfText and JmfText wrap such patches in a complete file, with arguments that replace parts of
 * the header. The defaults of both texts describe the same sheet, number 4, front side, D50 and 2
 * degrees, scanned on 2024-05-21 at 14:07:32. Tests also search the SVF text for exact cells, so a
 * change of format here reaches them.
 */
#pragma once
// Small scan texts and job documents for the reader tests: a four-colour
// press with a spot unit, its ink targets, and builders of SVF and JMF texts
// with only the patches a test needs.
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "colour/Measurement.h"

namespace vel::test {

// All members are open, so a test makes its own copy and changes the one thing it is about. The
// constructor leaves every document filled.
struct TJobFixture {
  TPressDoc press;
  TJson it;
  TTargetsetDoc targetset;
  TAutoMatchDoc autoMatch;
  TJson aliases = TJson::object();

  TJobFixture() {
    // The order gives the unit numbers: black is unit 1 and the spot ink unit 5. The keys "1" to
    // "5" of the targets and the default ink line of SvfText follow the same order.
    for (const char* ink : {"black", "cyan", "magenta", "yellow", "Pantone 185 C"}) {
      TPressUnit unit;
      unit.color_name = ink;
      press.unit_nonperfecting.push_back(unit);
    }
    // Has to agree with the number of units added above.
    press.number_of_units = 5;
    targetset.delta_e_formula = "CIE L*a*b*";
    targetset.tvi_formula = "tvi_density";
    autoMatch.SetDefaultRaster();
    autoMatch.SetDefaultGrays();
    // Units are keyed by number, and overprints, greys and paper by name. Overprints carry no
    // density target. Unit 5 alone has its own difference formula and a single entry in "deltae",
    // so tests can tell its settings from those of the target set.
    it = TJson::parse(R"({
      "1": {"lab_target": [16, 0, 0], "density": {"target": 1.8}, "deltae": [5, 6]},
      "2": {"lab_target": [55, -37, -50], "density": {"target": 1.45}, "deltae": [5, 6]},
      "3": {"lab_target": [48, 74, -3], "density": {"target": 1.4}, "deltae": [5, 6]},
      "4": {"lab_target": [89, -5, 93], "density": {"target": 1.05}, "deltae": [5, 6]},
      "5": {"lab_target": [47, 68, 48], "density": {"target": 1.3}, "deltae": [2.5],
            "delta_e_formula": "CIE 2000"},
      "cm": {"lab_target": [24, 22, -46], "deltae": [8]},
      "my": {"lab_target": [47, 68, 48], "deltae": [8]},
      "cy": {"lab_target": [50, -65, 27], "deltae": [8]},
      "cmy": {"lab_target": [23, 0, 0], "deltae": [8]},
      "cmy3": {"lab_target": [57, 0.5, -1], "density": {"target": 0.55}, "deltae": [3, 4]},
      "paper": {"lab_target": [95, 0, -2], "density": {"target": 0.07}, "deltae": [3]}
    })");
  }
};

// One measured patch of a test scan.
struct TTestPatch {
  // A patch left at its defaults is a cyan solid that meets the target of unit 2 exactly in Lab
  // and in density.
  int number = 1;
  int key = 1;
  double position = 10;
  std::string svfType = "Solid";  // SVF type cell
  std::string unit = "2";         // SVF printing-unit cell
  std::string channel = "C";
  bool dud = false;
  // These four are written in a different order in the JMF, where V comes last.
  double V = 1.5, C = 1.45, M = 0.6, Y = 0.3;
  double L = 55, a = -37, b = -50;
  // JMF only
  std::string jmfType = "SD";
  std::string separation = "cyan";
  std::string screen = "100 0 0 0";
  std::string targetFilter = "Cyan";
  std::string density;  // empty: "C M Y V" from the values above
};

// Writes 65 cells, each closed by a tab: 7 that describe the patch, 18 unused, 9 with densities
// and colour values, and 31 reflectances. The line end is left to the caller, which lets tests
// search for the bare row.
inline std::string SvfRow(const TTestPatch& p) {
  std::string row = fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t", p.number, p.key, p.position, p.svfType, p.unit,
                                p.dud ? "TRUE" : "FALSE", p.channel);
  // Fills columns 7 to 24 so that the densities start at column 25.
  for (int i = 7; i < 25; ++i) row += "--\t";
  const double chroma = std::hypot(p.a, p.b);
  row += fmt::format("{}\t{}\t{}\t{}\t{}\t{}\t{}\t{}\t0\t", p.V, p.C, p.M, p.Y, p.L, p.a, p.b, chroma);
  // Percentages from 10 to 40, all two digits wide, which the tests that cut or replace these
  // cells count on.
  for (int i = 0; i < 31; ++i) row += fmt::format("{}\t", 10 + i);
  return row;
}

// An SVF text; header values replace or add key lines (an empty value
// drops the line).
inline std::string SvfText(const std::vector<TTestPatch>& patches,
                           const std::map<std::string, std::string>& header = {}) {
  // A vector keeps the key lines in file order, which a map would sort.
  std::vector<std::pair<std::string, std::string>> lines{
      {"FileVersion:", "2.00"},   {"SheetNumber:", "4"},     {"ScanDate:", "5/21/2024"},
      {"ScanTime:", "2:07:32 PM"}, {"DenStatus:", "Status T"}, {"MinusPaper:", "NO"},
      {"Ill_Obs:", "D50/2"},      {"Polarization:", "NO"},   {"Scanside:", "Front"},
      {"NumberKeys:", "24"},      {"ColorbarPos:", "Gripper/Front"},
      {"InkNames:", "black(1.1)\t cyan(1.2)\t magenta(1.3)\t yellow(1.4)\t Pantone 185 C(1.5)\t"}};
  std::string text = "[Sheet Information]\r\n";
  for (auto& [key, value] : lines) {
    // An empty replacement is found too, and the check below then leaves the line out.
    auto replaced = header.find(key);
    const std::string& v = replaced == header.end() ? value : replaced->second;
    if (!v.empty()) text += key + "\t" + v + "\r\n";
  }
  // Second pass, for keys that are not among the defaults. They are added after the known lines
  // but still inside the sheet section.
  for (auto& [key, value] : header) {
    bool known = false;
    for (auto& line : lines) known = known || line.first == key;
    if (!known && !value.empty()) text += key + "\t" + value + "\r\n";
  }
  text += "\r\n[Patch Information]\r\nColorbar:\tZQ\r\n";
  text += "Patch#\tKey\tDist(mm)\tType\tPrintingUnit\tDud\tChannel";
  // Adds 58 column names to the 7 above, which makes 65, the number of cells in a row.
  for (int i = 7; i < 65; ++i) text += "\tx";
  text += "\r\n";
  // Rows end in a bare line feed while the lines above end in a carriage return and a line feed,
  // so a reader has to take both.
  for (const TTestPatch& p : patches) text += SvfRow(p) + "\n";
  return text;
}

// Density is written in the order C, M, Y, V unless the patch brings its own text. LCh holds only
// a real L, with zeros for chroma and hue, and the three reflectances are the same for every
// patch.
inline std::string JmfField(const TTestPatch& p) {
  const std::string density =
      p.density.empty() ? fmt::format("{} {} {} {}", p.C, p.M, p.Y, p.V) : p.density;
  return fmt::format(
      "<DensityMeasuringField Patch=\"{}\" PatchType=\"{}\" Density=\"{}\" LAB=\"{} {} {}\" XYZ=\"\" "
      "LCh=\"{} 0 0\" RemissionDensitometric=\"\" RemissionColorimetric=\"0.1 0.2 0.3\" Separation=\"{}\" "
      "Screen=\"{}\" Key=\"{}\" Center=\"{}\" TargetDensity=\"\" TargetFilter=\"{}\" TargetLab=\"\"/>",
      p.number, p.jmfType, density, p.L, p.a, p.b, p.L, p.separation, p.screen, p.key, p.position, p.targetFilter);
}

// A JMF message; conditions replaces the ColorMeasurementConditions element's
// attributes, zones the zq:ZoneDetails attributes.
inline std::string JmfText(const std::vector<TTestPatch>& patches,
                           const std::string& conditions =
                               R"(InstrumentName="Intellitrax" Illumination="D50" Observer="2" Density_Filter="Status T" Density_Polarization_Filter="N" Density_White_Reference="absolute" Colorimetric_Polarization_Filter="N" Colorimetric_White_Reference="absolute" Backing="Black")",
                           const std::string& zones = R"(Mode="Production" SheetNumber="4")",
                           const std::string& side = R"(Side="Front")") {
  std::string fields;
  for (const TTestPatch& p : patches) fields += JmfField(p) + "\r\n";
  // The arguments go in as they are, without XML escaping, so a caller must pass complete
  // attributes in valid form. The patch fields stand inside the zone details, and the side goes on
  // the innermost of the nested PrintCondition elements.
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
      "<JMF SenderID=\"Color Measurement System\" Version=\"1.3\" xmlns=\"http://www.CIP4.org/JDFSchema_1_1\" "
      "xmlns:zq=\"http://www.zq-velmora.com/schema/velmora\">\r\n"
      "<Command ID=\"cmd.1\" Type=\"Resource\" Time=\"2024-05-21T14:07:32\">\r\n"
      "<ResourceCmdParams ResourceName=\"PrintCondition\" JobID=\"Catalogue\">\r\n"
      "<PrintCondition ID=\"r0055\" Class=\"Parameter\">\r\n"
      "<ColorMeasurementConditions {}/>\r\n"
      "<zq:VelmoraCalculationParams PressName=\"XL\" Zones=\"24\" ZoneWidth=\"32.5\" SheetSize=\"1020\"/>\r\n"
      "<zq:ZoneDetails {}>\r\n{}</zq:ZoneDetails>\r\n"
      "<PrintCondition SignatureName=\"Sig1\"><PrintCondition SheetName=\"\"><PrintCondition {}>"
      "<PrintCondition Separation=\"Cyan\" Density=\"\" Alias=\"cyan\"/></PrintCondition></PrintCondition>"
      "</PrintCondition>\r\n"
      "</PrintCondition>\r\n</ResourceCmdParams>\r\n</Command>\r\n</JMF>\r\n",
      conditions, zones, fields, side);
}

}  // namespace vel::test
