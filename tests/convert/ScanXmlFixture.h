/*
 * Builds a complete scan document as text from nothing but a number of ink keys. Measured values
 * are computed from the running patch number, so tests can state exact results and a rerun gives
 * the same text. MakeScanXml walks the patch run once per key and calls Remission and Fixed for
 * the numbers. Tests edit the result by searching for literal attribute text, so the spelling,
 * order and decimals written here are something they rely on.
 */
#pragma once
// A scanner XML as the job design document's export writes it: one element
// per line, a press of five units (black, cyan, magenta, yellow and a spot
// colour) and per ink key a run of solids, tints, grey, paper, overprint, slur
// and unused patches with 31 reflectances each.
#include <cmath>
#include <string>

#include "convert/Text.h"

namespace vel::qdc::test {

inline std::string Fixed(double v, int decimals) { return FormatFixed(v, decimals); }

// Scales a sine to percentages between 5 and 85. Seed 1 starts with 5 + 80 * (0.5 + 0.5 * sin 0.7)
// = 70.77. The 31 values match a range of 400 to 700 in steps of 10, both ends included.
inline std::string Remission(int seed) {
  std::string r;
  for (int i = 0; i < 31; ++i) {
    if (i) r += ' ';
    r += Fixed(5 + 80 * (0.5 + 0.5 * std::sin(seed * 0.7 + i * 0.2)), 2);
  }
  return r;
}

struct FixturePatch {
  const char* type;
  const char* unit;
  const char* separation;
  const char* filter;
  const char* screen;
  const char* targetDensity;
};

// The run has 14 patches and numbering continues across keys, so key 2 starts at patch 15. With 0
// keys the document has no patches.
inline std::string MakeScanXml(int keys) {
  static const FixturePatch kRun[] = {
      {"SD", "1", "black", "V", "0 0 0 100 0", "1.80"},
      {"SD", "2", "cyan", "C", "100 0 0 0 0", "1.45"},
      {"SD", "3", "magenta", "M", "0 100 0 0 0", "1.40"},
      {"SD", "4", "yellow", "Y", "0 0 100 0 0", "1.05"},
      {"SD", "5", "Pantone 185 C", "M", "0 0 0 0 100", "1.30"},
      {"DP", "2", "cyan", "C", "50 0 0 0 0", ""},
      {"DP", "3", "magenta", "M", "0 50 0 0 0", ""},
      {"GB", "2 3 4", "", "", "0 50 40 40 0", "0.55"},
      {"GB", "2 3 4", "", "", "0 100 100 100 0", ""},
      {"CAL", "", "paper", "", "0 0 0 0 0", ""},
      {"Overprint", "2 3", "", "", "100 100 0 0 0", ""},
      {"Overprint", "3 4", "", "", "0 100 100 0 0", ""},
      {"SD0", "1", "black", "V", "0 0 0 100 0", ""},
      {"Unused", "", "", "", "0 0 0 0 0", ""},
  };
  std::string x = "<ZQ_Scan>\n";
  // The time stamp ends in a space on purpose: split at spaces it has three parts, the last one
  // empty.
  x += "<General_Info FileVersion=\"2.00\" ProjectName=\"ISO Coated v2\" JobName=\"Brochure 2024-117\" "
       "Customer=\"Alpen &amp; Co\" LoggedUser=\"operator\" SheetNumber=\"12\" "
       "ScanTimeStamp=\"2024-03-14 09:26:53 \" Mode=\"Production\" SheetSize=\"1020\" DenStatus=\"StatusT\" "
       "MinusPaper=\"NO\" Illumination=\"D50\" Observer=\"2\" Polarization=\"NO\" ScanSide=\"Front\"/>\n";
  x += "<Press_Info PressName=\"Speedmaster XL 106\" KeysNumber=\"" + std::to_string(keys) +
       "\" FullUnitsNumber=\"5\" Perfector=\"0\" MesuredUnitsNumber=\"5\" KeySize=\"32.5\"/>\n";
  x += "<Colorbar_Info NumberOfBars=\"1\" ColorbarName=\"ZQ Bar 6mm\" Position=\"Gripper\"/>\n";
  x += "<Units>\n";
  const char* names[] = {"black", "cyan", "magenta", "yellow", "Pantone 185 C"};
  for (int u = 0; u < 5; ++u) x += "<Unit id=\"" + std::to_string(u + 1) + "\">" + names[u] + "</Unit>\n";
  x += "</Units>\n<Scan_Info Spectral_Range=\"400-700\" Spectral_Step=\"10\">\n";
  int number = 0;
  for (int key = 1; key <= keys; ++key) {
    for (const FixturePatch& p : kRun) {
      ++number;
      // Spreads the densities by 0.00 to 0.22. For patch 2, 74 % 23 is 5, so shade is 0.05 and the
      // density 1.45 + 0.05 - 0.1 = 1.40.
      const double shade = 0.01 * ((number * 37) % 23);
      // The test for an empty target must come first, as std::stod throws on an empty string.
      const double density = p.targetDensity[0] ? std::stod(p.targetDensity) + shade - 0.1 : 0.6 + shade;
      std::string vcmy = Fixed(density, 2) + " " + Fixed(density * 0.9, 2) + " " + Fixed(density * 0.7, 2) +
                         " " + Fixed(density * 0.5, 2);
      const double l = 20 + (number * 13) % 70, a = -30 + (number * 7) % 60, b = -40 + (number * 11) % 80;
      // atan2 gives -180 to 180 degrees; adding 360 before the modulo brings negative hues into 0
      // to 360.
      const double c = std::hypot(a, b), h = std::fmod(std::atan2(b, a) * 180 / M_PI + 360, 360);
      // The offset moves L, a and b but leaves C and h alone, so target and measurement share the
      // last two numbers.
      auto lab = [&](double dl) {
        return Fixed(l + dl, 2) + " " + Fixed(a - dl, 2) + " " + Fixed(b + dl / 2, 2) + " " + Fixed(c, 2) + " " +
               Fixed(h, 2);
      };
      // The centre is the key's left edge plus 2.25 per patch: patch 2 lies at 4.50 and patch 15
      // at 32.5 + 2.25 = 34.75. Patch 14 falls back to the edge because of the modulo.
      x += "<Patch PatchNo=\"" + std::to_string(number) + "\" Key=\"" + std::to_string(key) +
           "\" PrintingUnit=\"" + p.unit + "\" Separation=\"" + p.separation + "\" Filter=\"" + p.filter +
           "\" PatchType=\"" + p.type + "\" DUD=\"" + (std::string(p.type) == "Unused" ? "True" : "False") +
           "\" Screen=\"" + p.screen + "\" Center=\"" + Fixed((key - 1) * 32.5 + number % 14 * 2.25, 2) +
           "\" TargetDensity=\"" + p.targetDensity + "\" TargetLabCH=\"" + lab(1.5) + "\" DensityVCMY=\"" + vcmy +
           "\" LabCH=\"" + lab(0) + "\" RemissionDensitometric=\"\" RemissionColorimetric=\"" +
           Remission(number) + "\"/>\n";
    }
  }
  x += "</Scan_Info>\n</ZQ_Scan>";
  return x;
}

}  // namespace vel::qdc::test
