// TColors operations served by the colour-computation library: tone value
// increase, the library's best match and the substrate-corrected aim.
#include <nlohmann/json.hpp>

#include "colour/ColorLibrary.h"
#include "colour/Colors.h"

namespace vel {

// Hands TColors operations to the colour-computation library. The three tone value conversions
// pass their JSON through both ways unchanged. The two best-match methods describe the same search
// through one shared helper and each pick a different field of its result. No state is kept
// between calls.
nlohmann::ordered_json TColors::DensityToDotgain(const nlohmann::ordered_json& input) {
  return colorlib::DensityToDotGain(input);
}

nlohmann::ordered_json TColors::LabToDotgain(const nlohmann::ordered_json& input) {
  return colorlib::LabToDotGain(input);
}

nlohmann::ordered_json TColors::LabToSCTVDotgain(const nlohmann::ordered_json& input) {
  return colorlib::LabToDotGainSCTV(input);
}

namespace {

// The last condition is fixed at 0 here, so neither caller can vary it.
colorlib::TBestMatchConditions Conditions(int inkIndex, int illuminant, int observerAngle, int statusT) {
  return colorlib::TBestMatchConditions{inkIndex, illuminant, observerAngle, statusT, 0};
}

}  // namespace

// patchLAB is ignored: the search sees only the two reflectances and the target colour.
double TColors::DensityBM(const TRemission& patchRemission, const TLAB& /*patchLAB*/,
                          const TRemission& paperRemission, const TLAB& targetLAB,
                          const TInstrumentConditions& instrument, std::string_view inkName) {
  return colorlib::BestMatch(patchRemission, paperRemission, targetLAB,
                             Conditions(InkNameToIndex(inkName), IlluminantIndex(instrument.illuminant),
                                        ObserverAngle(instrument.observer), IsStatusT(instrument.density_filter)))
      .BMValue;
}

// Runs the full search again, so a caller that wants both the density and the difference pays for
// two searches.
double TColors::DensityBMDeltaE(const TRemission& patchRemission, const TLAB& /*patchLAB*/,
                                const TRemission& paperRemission, const TLAB& targetLAB,
                                const TInstrumentConditions& instrument, std::string_view inkName) {
  return colorlib::BestMatch(patchRemission, paperRemission, targetLAB,
                             Conditions(InkNameToIndex(inkName), IlluminantIndex(instrument.illuminant),
                                        ObserverAngle(instrument.observer), IsStatusT(instrument.density_filter)))
      .DeltaE;
}

TLAB TColors::SubstrateCorrectedColAim(const TLAB& solidLAB, const TLAB& paperLAB, const TLAB& realPaperLAB) {
  // An exception from the library ends here as a default TLAB, so callers must test the result
  // before using it as an aim.
  try {
    return colorlib::SubstrateCorrectedColAim(solidLAB, paperLAB, realPaperLAB);
  } catch (...) {
    return TLAB{};
  }
}

}  // namespace vel
