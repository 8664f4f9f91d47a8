// Writes the sample scans of the reader tests: a scanner XML made from a
// simple print model (paper and ink spectra, dot gain, ink film variation per
// key), converted by the conversion library into the SVF sheet text and the
// JMF message. Run: make_sample_scans <folder>; the files are committed.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "colour/Colors.h"
#include "convert/ScanXmlToSheet.h"
#include "convert/SheetToJmf.h"

namespace {

using vel::TColors;
using vel::TRemission;

// Produces test scans from a small print model instead of a real press. Curve samples the paper
// and ink formulas, Mix combines them into the spectrum of a patch, and Measure turns that
// spectrum into the density and CIELAB texts of the scanner XML. MakeScanXml does this for each
// patch twice, once with the random deviations of its key and once without them as the aim. main
// then chains the conversions, XML to SVF and SVF to JMF, and writes all three. Inks are in the
// order K, C, M, Y throughout, and vectors are matched by that index.
constexpr int kWavelengths = 31;

// A smooth step from 0 to 1 that passes 0.5 at the centre; one width above it the value is 0.73.
// Subtracting it from 1 gives a falling edge.
double Sigmoid(double nm, double centre, double width) { return 1 / (1 + std::exp(-(nm - centre) / width)); }

// Reflectance of the paper and reflectance factors of the four inks' solids
// relative to the paper, at 400..700 nm.
TRemission Curve(double (*f)(double)) {
  // Index i stands for 400 + 10 x i nm, so the last index, 30, is 700 nm.
  TRemission r(kWavelengths);
  for (int i = 0; i < kWavelengths; ++i) r[i] = f(400 + 10.0 * i);
  return r;
}
double Paper(double nm) { return 0.80 + 0.09 * Sigmoid(nm, 430, 12); }
double Cyan(double nm) { return 0.03 + 0.80 * (1 - Sigmoid(nm, 560, 18)) * (0.85 + 0.15 * Sigmoid(nm, 420, 10)); }
double Magenta(double nm) {
  // The fourth power gives the absorption band a flat top and steep sides: full at 545 nm and down
  // to 0.37 at 42 nm from it.
  const double band = std::exp(-std::pow((nm - 545) / 42, 4));
  return 0.05 + 0.82 * (1 - band) * (0.8 + 0.2 * Sigmoid(nm, 600, 15));
}
double Yellow(double nm) { return 0.04 + 0.86 * Sigmoid(nm, 495, 14); }
double Black(double nm) { return 0.018 + 0.006 * (nm - 400) / 300; }

struct Ink {
  const char* name;
  const char* filter;
  int unit;
  TRemission solid;
};

// Reflectance of a patch with coverages per ink (0..1, after dot gain) and
// ink film factors: the Demichel mix of the paper and every ink overlap.
TRemission Mix(const std::vector<Ink>& inks, const std::vector<double>& coverage, const std::vector<double>& film,
               const TRemission& paper) {
  // Each bit pattern of mask is one overlap of inks, 16 for four inks, with pattern 0 as bare
  // paper. Its weight is the share of the area it covers: two inks at 0.5 give four areas of 0.25.
  // The weights add up to 1.
  TRemission r(kWavelengths, 0);
  const int n = static_cast<int>(inks.size());
  for (int mask = 0; mask < (1 << n); ++mask) {
    double weight = 1;
    for (int i = 0; i < n; ++i) weight *= (mask >> i & 1) ? coverage[i] : 1 - coverage[i];
    // Full and empty coverages make many overlaps vanish, so a solid patch needs just one of the
    // 16.
    if (weight == 0) continue;
    for (int w = 0; w < kWavelengths; ++w) {
      double v = paper[w];
      // The film factor is an exponent, so it scales the ink's density over paper: 1.05 raises it
      // by 5 %, and 1 leaves the solid as defined.
      for (int i = 0; i < n; ++i)
        if (mask >> i & 1) v *= std::pow(inks[i].solid[w], film[i]);
      r[w] += weight * v;
    }
  }
  return r;
}

double Gained(double tint, double gainAt50) { return tint + 4 * gainAt50 * tint * (1 - tint); }

std::string Join(const TRemission& r, double scale) {
  std::string out;
  for (double v : r) out += fmt::format("{}{:.2f}", out.empty() ? "" : " ", v * scale);
  return out;
}

// The texts as they go into the XML: densities in the order V, C, M, Y, then L, a, b, C, h, then
// the spectrum in percent.
struct Measured {
  std::string densityVCMY, labCH;
  std::string remission;
};

Measured Measure(const TRemission& spectrum) {
  vel::TInstrumentConditions instrument;
  instrument.density_filter = "ISO_T";
  instrument.density_white_reference = "Absolute";
  const vel::TCMYK d = TColors::SpectrumToCMYKDensity(spectrum, instrument);
  const vel::TLAB lab = TColors::XYZToLAB(TColors::SpectrumToXYZ(spectrum, "D50", "2"), -2);
  const vel::TLCH lch = TColors::LABToLCh(lab);
  return {fmt::format("{:.2f} {:.2f} {:.2f} {:.2f}", d.K, d.C, d.M, d.Y),
          fmt::format("{:.2f} {:.2f} {:.2f} {:.2f} {:.2f}", lab.L, lab.a, lab.b, lch.C, lch.h), Join(spectrum, 100)};
}

struct Sheet {
  std::string name;
  int sheetNumber;
  const char* side;
  int keys;
  int patchesPerKey;  // 25: the whole segment, fewer: its first patches
  unsigned seed;
};

std::string MakeScanXml(const Sheet& sheet) {
  const TRemission paper = Curve(Paper);
  const std::vector<Ink> inks{{"black", "V", 1, Curve(Black)},
                              {"cyan", "C", 2, Curve(Cyan)},
                              {"magenta", "M", 3, Curve(Magenta)},
                              {"yellow", "Y", 4, Curve(Yellow)}};
  const std::vector<double> gain{0.17, 0.14, 0.13, 0.12};  // tone value increase at 50 %
  // A fixed seed per sheet makes a run repeatable. The standard fixes the engine's sequence but
  // not how normal_distribution uses it, so another standard library may give other values.
  std::mt19937 random(sheet.seed);
  std::normal_distribution<double> filmSpread(1.0, 0.05), gainSpread(0.0, 0.012);

  std::string xml = "<ZQ_Scan>\n";
  xml += fmt::format(
      "<General_Info FileVersion=\"2.00\" ProjectName=\"ISO Coated v2\" JobName=\"Catalogue 2024-311\" "
      "Customer=\"Nordlicht Verlag\" LoggedUser=\"operator\" SheetNumber=\"{}\" ScanTimeStamp=\"05/21/2024 2:07:32 PM\" "
      "Mode=\"Production\" SheetSize=\"1020\" DenStatus=\"StatusT\" MinusPaper=\"NO\" Illumination=\"D50\" "
      "Observer=\"2\" Polarization=\"NO\" ScanSide=\"{}\"/>\n",
      sheet.sheetNumber, sheet.side);
  xml += fmt::format(
      "<Press_Info PressName=\"Speedmaster XL 106\" KeysNumber=\"{}\" FullUnitsNumber=\"4\" Perfector=\"0\" "
      "MesuredUnitsNumber=\"4\" KeySize=\"32.5\"/>\n",
      sheet.keys);
  xml += "<Colorbar_Info NumberOfBars=\"1\" ColorbarName=\"ZQ Bar 4c 25\" Position=\"Gripper\"/>\n<Units>\n";
  for (const Ink& ink : inks) xml += fmt::format("<Unit id=\"{}\">{}</Unit>\n", ink.unit, ink.name);
  xml += "</Units>\n<Scan_Info Spectral_Range=\"400-700\" Spectral_Step=\"10\">\n";

  int number = 0;
  // A key is 32.5 wide, as KeySize says, and holds 25 patches, so each is 1.3 wide.
  const double patchWidth = 32.5 / 25;
  for (int key = 1; key <= sheet.keys; ++key) {
    // Drawn once per key, so all patches of a key share the same deviation, as they would under
    // one ink key. Adding or reordering draws changes all later values of the sheet.
    std::vector<double> film(4), keyGain(4);
    for (int i = 0; i < 4; ++i) {
      film[i] = filmSpread(random);
      keyGain[i] = gain[i] + gainSpread(random);
    }
    // One segment: solids, tints at 25, 50, 75 %, greys, the three-colour
    // overprint, the two-colour overprints, paper and an unused dud.
    struct Slot {
      const char* type;
      std::vector<double> tints;  // K, C, M, Y
    };
    // There are 25 slots, matching the 25 used for the patch width and position. Their order
    // decides the patch numbers, and a sheet with fewer patches per key takes them from the front.
    const std::vector<Slot> slots{
        {"SD", {1, 0, 0, 0}},    {"SD", {0, 1, 0, 0}},    {"SD", {0, 0, 1, 0}},    {"SD", {0, 0, 0, 1}},
        {"DP", {.5, 0, 0, 0}},   {"DP", {0, .5, 0, 0}},   {"DP", {0, 0, .5, 0}},   {"DP", {0, 0, 0, .5}},
        {"DP", {.25, 0, 0, 0}},  {"DP", {0, .25, 0, 0}},  {"DP", {0, 0, .25, 0}},  {"DP", {0, 0, 0, .25}},
        {"DP", {.75, 0, 0, 0}},  {"DP", {0, .75, 0, 0}},  {"DP", {0, 0, .75, 0}},  {"DP", {0, 0, 0, .75}},
        {"GB", {0, .25, .19, .19}}, {"GB", {0, .5, .4, .4}}, {"GB", {0, .75, .66, .66}}, {"GB", {0, 1, 1, 1}},
        {"Overprint", {0, 1, 1, 0}}, {"Overprint", {0, 0, 1, 1}}, {"Overprint", {0, 1, 0, 1}},
        {"CAL", {0, 0, 0, 0}},   {"Unused", {0, 0, 0, 0}}};
    for (int s = 0; s < sheet.patchesPerKey && s < static_cast<int>(slots.size()); ++s) {
      const Slot& slot = slots[s];
      // Runs on across the keys, so numbers are unique within a sheet and start at 1.
      ++number;
      std::vector<double> coverage(4), nominalCoverage(4), one(4, 1.0);
      std::vector<int> units;
      // Ends up as the last ink with a tint. It is used only for SD and DP patches, which carry
      // exactly one ink.
      int single = -1;
      for (int i = 0; i < 4; ++i) {
        coverage[i] = slot.tints[i] >= 1 ? 1 : Gained(slot.tints[i], keyGain[i]);
        nominalCoverage[i] = slot.tints[i] >= 1 ? 1 : Gained(slot.tints[i], gain[i]);
        if (slot.tints[i] > 0) {
          units.push_back(inks[i].unit);
          single = i;
        }
      }
      const Measured m = Measure(Mix(inks, coverage, film, paper));
      // The aim uses the nominal gain and a film factor of 1, so a slot has the same aim in each
      // key.
      const Measured aim = Measure(Mix(inks, nominalCoverage, one, paper));
      const bool solid = std::string(slot.type) == "SD";
      const bool tint = std::string(slot.type) == "DP";
      std::string unitText, separation, filter;
      for (int u : units) unitText += (unitText.empty() ? "" : " ") + std::to_string(u);
      if (solid || tint) {
        separation = inks[single].name;
        filter = inks[single].filter;
      }
      // Screen: C M Y K then the spot place for solids and tints; grey
      // patches carry K C M Y.
      auto pct = [&](int i) { return static_cast<int>(std::lround(slot.tints[i] * 100)); };
      // The 25 % grey gives "0 25 19 19 0", while a black tint of 50 % gives "0 0 0 50 0".
      const std::string screen = std::string(slot.type) == "GB"
                                     ? fmt::format("0 {} {} {} 0", pct(1), pct(2), pct(3))
                                     : fmt::format("{} {} {} {} 0", pct(1), pct(2), pct(3), pct(0));
      std::string targetDensity;
      if (solid) {
        // Reads the aim densities back from their text. At the last value blank is npos, so the
        // length passed to substr is larger than the rest and the text is taken to its end.
        const std::vector<double> parts = [&] {
          std::vector<double> v;
          std::size_t start = 0;
          for (;;) {
            const std::size_t blank = aim.densityVCMY.find(' ', start);
            v.push_back(std::stod(aim.densityVCMY.substr(start, blank - start)));
            if (blank == std::string::npos) return v;
            start = blank + 1;
          }
        }();
        // The densities V, C, M, Y stand in the same order as the inks, so the ink's index also
        // picks its density: magenta is index 2, the third value.
        targetDensity = fmt::format("{:.2f}", parts[single == 0 ? 0 : single]);
      }
      // A dud has no ink and so measures as paper; it is marked by its flag, and its centre is
      // written as 0.
      const bool dud = std::string(slot.type) == "Unused";
      // Center is the middle of the patch counted from the first key: the first slot of key 2 lies
      // at 25.5 x 1.3 = 33.15. The step stays 25 slots per key even if fewer are written.
      xml += fmt::format(
          "<Patch PatchNo=\"{}\" Key=\"{}\" PrintingUnit=\"{}\" Separation=\"{}\" Filter=\"{}\" PatchType=\"{}\" "
          "DUD=\"{}\" Screen=\"{}\" Center=\"{:.2f}\" TargetDensity=\"{}\" TargetLabCH=\"{}\" DensityVCMY=\"{}\" "
          "LabCH=\"{}\" RemissionDensitometric=\"\" RemissionColorimetric=\"{}\"/>\n",
          number, key, dud ? "" : unitText, separation, filter, slot.type, dud ? "True" : "False", screen,
          dud ? 0.0 : ((key - 1) * 25 + s + 0.5) * patchWidth, targetDensity, aim.labCH, m.densityVCMY, m.labCH,
          m.remission);
    }
  }
  xml += "</Scan_Info>\n</ZQ_Scan>\n";
  return xml;
}

// Binary mode keeps the line ends as they are on every platform. The result is false if the file
// could not be opened, which includes a folder that does not exist.
bool Write(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

}  // namespace

// Returns 2 for a wrong call, 1 when a conversion or a write fails, and 0 when all files are
// written.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_scans <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  // The first sheet has 24 keys x 25 patches = 600 patches, the second a single key with 25.
  const std::vector<Sheet> sheets{{"sheet_600", 7, "Front", 24, 25, 20240521},
                                  {"sheet_back_small", 3, "Back", 1, 25, 77}};
  for (const Sheet& sheet : sheets) {
    const std::string xml = MakeScanXml(sheet);
    const auto svf = vel::qdc::ConvertScanXmlToSheetText(xml, "");
    if (svf.code != ConversionOk) {
      std::fprintf(stderr, "%s: %s\n", sheet.name.c_str(), svf.lastError.c_str());
      return 1;
    }
    // The JMF is made from the SVF text, not from the XML, so the first conversion must have
    // succeeded.
    const auto jmf = vel::qdc::ConvertSheetTextToJmf(svf.output, "");
    if (jmf.code != ConversionOk) {
      std::fprintf(stderr, "%s: %s\n", sheet.name.c_str(), jmf.lastError.c_str());
      return 1;
    }
    // Nothing is written for a sheet until both conversions have worked, and the first failed
    // write ends the run. Files of an earlier sheet stay.
    if (!Write(folder + "/" + sheet.name + ".scan.xml", xml) || !Write(folder + "/" + sheet.name + ".svf", svf.output) ||
        !Write(folder + "/" + sheet.name + ".jmf.xml", jmf.output))
      return 1;
  }
  return 0;
}
