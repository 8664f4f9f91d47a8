#pragma once
// Colour records shared by the colour science, the document records and the
// readers. Plain values; the conversions live in TColors.
#include <string>
#include <vector>

namespace vel {

struct TLAB {
  double L = 0, a = 0, b = 0;
};

struct TLCH {
  double L = 0, C = 0, h = 0;  // h in degrees, 0 <= h < 360
};

struct TXYZ {
  double X = 0, Y = 0, Z = 0;  // white Y = 100
};

struct TCMYK {
  double C = 0, M = 0, Y = 0, K = 0;  // channel densities; K is the visual channel
};

struct TRGB {
  int R = 0, G = 0, B = 0;  // sRGB 0..255
};

struct TDominantDensity {
  double Value = 0;
  std::string Channel;
};

struct TBestMatchResult {
  double BMValue = 0, DeltaE = 0;
};

// Reflectance factors (0..1) at 400, 410, ..., 700 nm; complete with 31 values.
using TRemission = std::vector<double>;
using TGrayArray = std::vector<double>;

enum class TNDPC { ndpcK = 0, ndpcCMY = 1 };

}  // namespace vel
