// Choosing among the channel densities of a patch.
#include "colour/Colors.h"

namespace vel {

// K starts as the winner and gives way only to a strictly greater value, so a tie goes to the
// earlier of K, C, M, Y.
std::string TColors::MaxDensity(const TCMYK& cmyk) {
  std::string winner = "K";
  double max = cmyk.K;
  if (cmyk.C > max) { winner = "C"; max = cmyk.C; }
  if (cmyk.M > max) { winner = "M"; max = cmyk.M; }
  if (cmyk.Y > max) { winner = "Y"; }
  return winner;
}

// K is tested last and must be strictly greater, so C 1.2 with K 1.2 gives "C", where MaxDensity
// gives "K".
TDominantDensity TColors::DominantDensity(const TCMYK& inputCMYK) {
  TDominantDensity d;
  if (inputCMYK.C > 0) d = {inputCMYK.C, "C"};
  if (inputCMYK.M > d.Value) d = {inputCMYK.M, "M"};
  if (inputCMYK.Y > d.Value) d = {inputCMYK.Y, "Y"};
  if (inputCMYK.K > d.Value) d = {inputCMYK.K, "K"};
  return d;
}

double TColors::SpectralDensityFromChannel(const TCMYK& inputCMYK, std::string_view channelCode) {
  if (channelCode == "C") return inputCMYK.C;
  if (channelCode == "M") return inputCMYK.M;
  if (channelCode == "Y") return inputCMYK.Y;
  return inputCMYK.K;
}

}  // namespace vel
