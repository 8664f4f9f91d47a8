// Completion of an instrument patch into a raw patch: the values the
// instrument did not deliver are computed from its reflectances.
#include <exception>

#include "colour/Colors.h"
#include "colour/Measurement.h"
#include "colour/MeasurementRawSupport.h"

namespace vel {

namespace {

double Sum(const TCMYK& v) { return v.C + v.M + v.Y + v.K; }
double Sum(const TXYZ& v) { return v.X + v.Y + v.Z; }

bool IsZero(const TLAB& v) { return v.L == 0 && v.a == 0 && v.b == 0; }
bool IsZero(const TLCH& v) { return v.L == 0 && v.C == 0 && v.h == 0; }
bool IsZero(const TRGB& v) { return v.R + v.G + v.B == 0; }

}  // namespace

TPatchRaw TMeasurement::CompleteRawPatch(const TPatchFromInstrument& from, const TInstrument& instrument) {
  TPatchRaw patch;
  patch.Number = from.Number;
  patch.ExceptionMessage = from.ExceptionMessage;
  patch.Position = from.Position;
  patch.Key = from.Key;
  patch.Remission = from.Remission;
  patch.RemissionDensi = from.RemissionDensi;
  patch.TargetCMYK = from.TargetCMYK;
  // The instrument's own verdict stands ("Hickey", "Not calibrated", a gap);
  // a patch it kept with a warning ("Unstable patch") stays valid.
  patch.IsValid = from.IsValid;
  bool failed = false;
  try {
    const TInstrumentConditions conditions = rawscan::ConditionsOf(instrument);
    patch.CMYK = from.CMYK;
    if (Sum(from.CMYK) == 0 && !from.Remission.empty())
      patch.CMYK = TColors::SpectrumToCMYKDensity(from.Remission, conditions);
    patch.XYZ = Sum(from.XYZ) != 0 ? from.XYZ : TColors::SpectrumToXYZ(from.Remission, conditions);
    // CIELAB relative to the white of the illuminant the tristimulus values
    // were computed under (D50 / 2 degree gives the plain conversion).
    patch.LAB = !IsZero(from.LAB)
                    ? from.LAB
                    : TColors::XYZToLAB(patch.XYZ, -2, conditions.illuminant, conditions.observer);
    patch.LCH = !IsZero(from.LCH) ? from.LCH : TColors::LABToLCh(patch.LAB);
    patch.RGB = !IsZero(from.RGB) ? from.RGB : TColors::XYZToRGB(patch.XYZ);
    patch.DominantDensity = TColors::DominantDensity(patch.CMYK);
    // A patch without reflectances has no spectral density; whether it has
    // data at all is decided below.
    const bool densi = instrument.spectral_use_densi_remission && !from.RemissionDensi.empty();
    const TRemission& spectrum = densi ? from.RemissionDensi : from.Remission;
    if (instrument._id != "instrument_InlineQCCamera" && instrument._id != "instrument_KBA" && !spectrum.empty())
      patch.SpectralDensity = TColors::SpectrumToSpectralDensity(spectrum);
  } catch (const std::exception& e) {
    // A patch whose values cannot be computed is kept, marked with the cause.
    patch.IsValid = false;
    patch.ExceptionMessage = e.what();
    failed = true;
  }
  if (!failed && Sum(patch.XYZ) + Sum(patch.CMYK) == 0) {
    patch.IsValid = false;
    if (patch.ExceptionMessage.empty()) patch.ExceptionMessage = "Missing both spectral and colorimetric data";
  }
  return patch;
}

}  // namespace vel
