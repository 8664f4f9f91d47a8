// Tristimulus values of a reflectance spectrum under a CIE illuminant and observer.
#include "colour/CieTables.h"
#include "colour/Colors.h"
#include "common/Rounding.h"

namespace vel {

int TColors::IlluminantIndex(std::string_view name) {
  static constexpr std::string_view kNames[cie::kIlluminantCount] = {"A",   "D65", "C",  "D50", "D55",
                                                                      "D75", "F2",  "F7", "F11"};
  for (int i = 0; i < cie::kIlluminantCount; ++i)
    if (name == kNames[i]) return i;
  return cie::ilD65;
}

int TColors::ObserverAngle(std::string_view name) {
  return name == "10_Degree" || name == "10" || name == "O10" ? 10 : 2;
}

TXYZ TColors::SpectrumToXYZ(const TRemission& spectrum, std::string_view illuminant, std::string_view observer) {
  if (spectrum.size() != 31) return TXYZ{};
  const cie::TWeightedObserver& w = cie::WeightedObserver(IlluminantIndex(illuminant), ObserverAngle(observer));
  double tx = 0, ty = 0, tz = 0;
  // The 10 nm spectrum is taken to 5 nm: every second value is the mean of
  // its neighbours.
  auto add = [&](int s, double value) {
    tx += w.x[s] * value;
    ty += w.y[s] * value;
    tz += w.z[s] * value;
  };
  for (int i = 0; i < 30; ++i) {
    add(2 * i, spectrum[i]);
    add(2 * i + 1, (spectrum[i] + spectrum[i + 1]) / 2);
  }
  add(60, spectrum[30]);
  return TXYZ{RoundHalfEven(100 * tx / w.N, 4), RoundHalfEven(100 * ty / w.N, 4), RoundHalfEven(100 * tz / w.N, 4)};
}

TXYZ TColors::SpectrumToXYZ(const TRemission& spectrum, const TInstrumentConditions& instrument) {
  return SpectrumToXYZ(spectrum, instrument.illuminant, instrument.observer);
}

}  // namespace vel
