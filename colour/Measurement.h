#pragma once
// TMeasurement: turns the text of one scan file into the processed
// measurement of its sheet. ReceiveProcessedFromXML reads the JMF message,
// ReceiveProcessedFromSVF the SVF sheet text; both look up targets in the
// job's ink targets and compute colour differences and tone values. No state:
// one call works on its own copies, so calls may run on several threads.
#include <string>
#include <string_view>
#include <vector>

#include "colour/InvalidXMLMeasurement.h"
#include "colour/TargetsetDoc.h"
#include "common/Json.h"
#include "documents/AutoMatchDoc.h"
#include "documents/ColorbarDoc.h"
#include "documents/Instrument.h"
#include "documents/JobIndexDoc.h"
#include "documents/MeasurementRaw.h"
#include "documents/MeasurementProcessed.h"
#include "documents/PressDoc.h"

namespace pugi {
class xml_document;
}

namespace vel {

// Options of the raw-to-processed builder. Only IsReprocess is used: every
// tone value by the density method, no lightness marker rule.
struct TMeasurementParseParams {
  double MinLValue = 0, MaxLValue = 0, MinLValueEnd = 0, MaxLValueEnd = 0;
  bool IsReprocess = false;
};

class TMeasurement {
 public:
  // Kinds of JMF message by their sender.
  enum TXMLSender {
    xsVelmora = 1,  // the system's own message with zq:ZoneDetails
    xsGrapho = 2,
    xsWebTech = 3,
    xsGICS = 4,
    xsDAC = 5,
    xsQualitronic = 6,
  };

  // it: the job's ink targets keyed by unit number, overprint, grey and
  // "paper"; aliases: the alias document (an empty object when none).
  // Throw EInvalidXMLMeasurement for a message that cannot be read.
  TMeasurementProcessed ReceiveProcessedFromXML(std::string_view source, const TPressDoc& pressDoc, const TJson& it,
                                                const TTargetsetDoc& targetset, const TAutoMatchDoc& autoMatchDoc,
                                                const TJson& aliases);
  // Throw EConvertError for a sheet text that cannot be read.
  TMeasurementProcessed ReceiveProcessedFromSVF(std::string_view source, const TPressDoc& pressDoc, const TJson& it,
                                                const TTargetsetDoc& targetset, const TAutoMatchDoc& autoMatchDoc,
                                                const TJson& aliases);

  // --- Raw scan path: instrument files into raw measurements. Each reader
  // refuses a text above kMaxScanFileSize and more than kMaxScanPatches
  // patches (EGeneralError, EInvalidXMLMeasurement for XML messages).

  // A JMF or ScanData message of any known sender. `number` is the sheet
  // number when the message carries none; `usePatchDataFromFile` takes the
  // measured values of the system's own message instead of computing them
  // from the reflectances. `inlineCounter` is not used.
  TMeasurementRaw ReceiveBareFromXML(std::string_view source, const std::string& side, const TInstrument& instrument,
                                     const TInstrument& instrumentInline, int number, bool usePatchDataFromFile,
                                     int inlineCounter);
  TMeasurementRaw ReceiveBareFromSpectroDrive(std::string_view source, const std::string& side,
                                              const TInstrument& instrument, int number, bool usePatchDataFromFile);
  TMeasurementRaw ReceiveBareFromITX(std::string_view source, const std::string& side, const TInstrument& instrument,
                                     int number, bool usePatchDataFromFile);
  TMeasurementRaw ReceiveBareFromColorSentinel(std::string_view source, const std::string& side,
                                               const TInstrument& instrument, int number, bool usePatchDataFromFile);
  // Failures carry "Error parsing patches: " and the cause.
  TMeasurementRaw ReceiveFromMYIRO(std::string_view source, const std::string& side, const TInstrument& instrument,
                                   int number, bool usePatchDataFromFile);
  TMeasurementRaw ReceiveBareFromeXact(std::string_view source, const std::string& side, const TInstrument& instrument,
                                       int number, bool usePatchDataFromFile);
  // Tab-separated density, reflectance and CIELAB tables of one scan, and
  // the comma-separated scan text for the sheet's geometry.
  TMeasurementRaw ReceiveBareFromITX2(std::string_view rawCMYK, std::string_view rawRemission,
                                      std::string_view rawLAB, std::string_view rawCSV, const std::string& side,
                                      const TInstrument& instrument, int number);
  // Not offered by this system: an empty raw measurement.
  TMeasurementRaw ReceiveFromInstrument(std::string_view sourceJson, const std::string& side,
                                        const TInstrument& instrument);
  // An empty job index record.
  TJobIndexDoc CreateJobFromXml(std::string_view source);

  // The raw patch of an instrument patch: missing values computed from the
  // reflectances; valid when it has data and the instrument raised nothing.
  static TPatchRaw CompleteRawPatch(const TPatchFromInstrument& instrumentPatch, const TInstrument& instrument);
  // The text without its first XML declaration.
  static std::string ExtractXMLHeadInfo(std::string_view source);

  // The patch number at which the colour bar begins in the measurement; -1
  // when no offset matches well enough.
  int Detect1stPatch(const TMeasurementRaw& measurement, const TColorbarDoc& colorbar, const TJson& it);
  // A copy with an empty patch for every number missing between two
  // consecutive patches. Throws EGeneralError when the numbers do not ascend
  // or the gaps would exceed kMaxScanPatches.
  static TMeasurementRaw FillMissingPatches(const TMeasurementRaw& measurement);

  // The processed measurement of a raw one with the job's colour bar laid
  // over it from firstPatch (1 or more; EGeneralError otherwise): keys,
  // inks, units, targets, paper reference, tone values, best-match densities,
  // substrate-corrected aims, and the OK sheet check into autoKeyStatus.
  // okSheet: {"density": {unit: [target per key]}}; it: ink targets keyed by
  // unit number and by ink name (with "channel" and "tvi_formula").
  TMeasurementProcessed CreateProcessed(const TMeasurementRaw& rawMeasurement, const TPressDoc& press,
                                        const TColorbarDoc& colorbar, int firstPatch, const TInstrument& instrument,
                                        const TJson& okSheet, const TTargetsetDoc& targetset, const TJson& it,
                                        const TMeasurementParseParams& params, TJson& autoKeyStatus);
  // The ink key of each of patchCount colour-bar patches on the press,
  // evened so that every inner key has the same count; empty on failure.
  static std::vector<int> AssignKeysToPatches(const TPressDoc& press, const TColorbarDoc& colorbar, int patchCount);
  // 1 when the density is within tolerance of the unit's target at the key
  // (or there is no tolerance or no target), else 0.
  static int CheckKeyProblemsDensity(int unitNumber, int key, const TJson& targetsList, double density,
                                     double tolerance);
  // The place of the number nearest to `number` walking from the start;
  // -1 for an empty list.
  static int NearestPatchIndex(const std::vector<int>& numbers, int number);

  // The key mirrored (pressKeys - key + 1) when the instrument scans the
  // side in the direction that needs it; never below 0.
  static int FlipKeyIfNecessary(int key, const std::string& side, const TInstrument& instrument, int pressKeys);

 private:
  // The sender kind of a loaded message; throws EInvalidXMLMeasurement when
  // no known sender fits.
  static int DetectXMLSender(const pugi::xml_document& document);
};

}  // namespace vel
