#pragma once
// The measurement conditions of an instrument that the colour operations
// need: the instrument document passes its fields of the same names. The
// defaults are those of a new instrument document.
#include <string>
#include <vector>

#include "colour/ColorTypes.h"

namespace vel {

struct TInstrumentConditions {
  std::string illuminant = "D50";
  std::string observer = "O2";
  std::string density_filter = "ISO_E";
  std::string scan_mode = "M0";
  std::string density_white_reference = "Paper";
  bool density_polarization_filter = false;
  TRemission white_paper_remission;         // paper reflectance 0..1, 400..700 nm
  std::vector<double> white_paper_kcmy;     // paper densities K, C, M, Y
};

}  // namespace vel
