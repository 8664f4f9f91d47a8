// The JSON result readers of four instrument families into raw
// measurements.
#include <fmt/format.h>

#include "colour/Colors.h"
#include "colour/Measurement.h"
#include "colour/MeasurementRawSupport.h"
#include "colour/MeasurementSteps.h"
#include "common/Str.h"

namespace vel {

namespace {

// Parses the JSON results of four instrument families into raw measurements. The readers check the
// text size and the patch list, fill one TPatchFromInstrument per entry in list order, and hand
// the list to Complete, which makes the stored patches and checks them for finite values. Optional
// members read as 0 or as empty lists when missing, while required ones are fetched with at(),
// which throws. JSON library errors leave as EConvertError, through Converting in three readers
// and through a handler of its own in the MYIRO reader.
constexpr const char* kM3Missing =
    "Cannot find available M3 remission for usage with density polarization fliter option. Check your instrument "
    "settings.";

TJson ParseSource(std::string_view source, const char* what) {
  // The size is checked before the parser builds its tree from the text.
  rawscan::CheckFileSize(source.size(), what);
  return TJson::parse(source);
}

// A member read as a number; 0 when it is missing or null.
double NumberOf(const TJson& object, const char* name) {
  // A member of another type, such as a text, does not become 0: get throws and the reader fails
  // as a whole.
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return 0;
  return it->get<double>();
}

// A member object; an empty one when it is missing.
const TJson& ObjectOf(const TJson& object, const char* name) {
  // Static, so that the reference returned for a missing member stays valid after the call.
  // NumberOf then finds nothing in it and gives 0 for the values of the group.
  static const TJson empty = TJson::object();
  const auto it = object.find(name);
  return it == object.end() || it->is_null() ? empty : *it;
}

// A patch number: a whole number within 32 bits (a cast of a larger value
// would be undefined).
int PatchNumberOf(const TJson& value) {
  const double number = value.get<double>();
  if (!(number >= -2147483647.0 && number <= 2147483647.0))
    throw EConvertError(fmt::format("Patch number {} is out of range", value.dump()));
  return static_cast<int>(number);
}

// Missing or null gives an empty list. A value that is not an array, or an item that is not a
// number, throws.
TRemission RemissionOf(const TJson& object, const char* name) {
  TRemission values;
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return values;
  for (const TJson& item : it->get_ref<const TJson::array_t&>()) values.push_back(item.get<double>());
  return values;
}

// The result refers into the given JSON, so the parsed document must live as long as the list is
// used. The count is checked before the readers reserve memory by it.
const TJson& ArrayOf(const TJson& source, const char* what) {
  if (!source.is_array()) throw EConvertError(fmt::format("{}: the patches are not a list", what));
  rawscan::CheckPatchCount(source.size(), what);
  return source;
}

// JSON text and number conversion failures reach the caller as one kind of
// error with the parser's message.
template <typename F>
TMeasurementRaw Converting(F&& read) {
  try {
    // Only exceptions of the JSON library are translated. One thrown by the reader itself, such as
    // the EGeneralError for missing M3 values, passes through unchanged.
    return read();
  } catch (const TJson::exception& e) {
    throw EConvertError(e.what());
  }
}

TMeasurementRaw Complete(const std::vector<TPatchFromInstrument>& patches, int number, const std::string& side,
                         const TInstrument& instrument, const char* what) {
  TMeasurementRaw m = rawscan::NewRawRecord(number, side, instrument);
  m.Patches.reserve(patches.size());
  for (const TPatchFromInstrument& patch : patches) m.Patches.push_back(TMeasurement::CompleteRawPatch(patch, instrument));
  // Comes after the completion, so the check sees the patches as they will be returned.
  rawscan::CheckFinite(m, what);
  return m;
}

}  // namespace

TMeasurementRaw TMeasurement::ReceiveBareFromSpectroDrive(std::string_view source, const std::string& side,
                                                          const TInstrument& instrument, int number,
                                                          bool /*usePatchDataFromFile*/) {
  constexpr const char* what = "SpectroDrive result";
  return Converting([&] {
    const TJson json = ParseSource(source, what);
    const TJson& list = ArrayOf(json.at("Patches"), what);
    std::vector<TPatchFromInstrument> patches;
    patches.reserve(list.size());
    for (const TJson& item : list) {
      TPatchFromInstrument& patch = patches.emplace_back();
      patch.Number = PatchNumberOf(item.at("patchNo"));
      const TJson& cmyk = ObjectOf(item, "CMYK");
      patch.CMYK = {NumberOf(cmyk, "c"), NumberOf(cmyk, "m"), NumberOf(cmyk, "y"), NumberOf(cmyk, "k")};
      const TJson& lab = ObjectOf(item, "LAB");
      patch.LAB = {NumberOf(lab, "L"), NumberOf(lab, "a"), NumberOf(lab, "b")};
      const TJson& xyz = ObjectOf(item, "XYZ");
      patch.XYZ = {NumberOf(xyz, "X"), NumberOf(xyz, "Y"), NumberOf(xyz, "Z")};
      // Three zeros are also what a missing XYZ group reads as, so the values are then computed
      // from LAB. This must come before the RGB conversion, which starts from XYZ.
      if (patch.XYZ.X == 0 && patch.XYZ.Y == 0 && patch.XYZ.Z == 0) patch.XYZ = TColors::LABToXYZ(patch.LAB);
      const TJson& lch = ObjectOf(item, "LCh");
      patch.LCH = {NumberOf(lch, "L"), NumberOf(lch, "c"), NumberOf(lch, "h")};
      const TRemission colori = RemissionOf(item, "RemissionColori");
      patch.RemissionDensi = RemissionOf(item, "RemissionDensi");
      // A colorimetric spectrum starting with 0 gives way to a densitometric one that does not: 0,
      // 0.12 is replaced by 0.05, 0.11. An empty colorimetric list does not trigger this and
      // leaves the remission empty.
      const bool densiInstead = !colori.empty() && colori.front() == 0 && !patch.RemissionDensi.empty() &&
                                patch.RemissionDensi.front() != 0;
      patch.Remission = densiInstead ? patch.RemissionDensi : colori;
      patch.RGB = TColors::XYZToRGB(patch.XYZ);
      patch.IsValid = true;
    }
    const std::string& direction = side == "Front" ? instrument.scanning_direction_front
                                                   : instrument.scanning_direction_back;
    if (instrument.device_class == "SpectroDens" && instrument.spectrojet_mode == "QDTrack" &&
        direction == "highest_key_to_lowest") {
      // The device scanned the keys backwards: the values run in reverse,
      // every place keeps its patch number.
      for (std::size_t i = 0, j = patches.size(); i + 1 < j; ++i, --j) {
        std::swap(patches[i], patches[j - 1]);
        // The first swap moved the numbers along with the values, and this one puts them back:
        // patches 1a, 2b, 3c become 1c, 2b, 3a. An odd middle patch stays as it is.
        std::swap(patches[i].Number, patches[j - 1].Number);
      }
    }
    return Complete(patches, number, side, instrument, what);
  });
}

TMeasurementRaw TMeasurement::ReceiveBareFromColorSentinel(std::string_view source, const std::string& side,
                                                           const TInstrument& instrument, int number,
                                                           bool /*usePatchDataFromFile*/) {
  constexpr const char* what = "ColorSentinel result";
  return Converting([&] {
    const TJson json = ParseSource(source, what);
    const TJson& list = ArrayOf(json, what);
    std::vector<TPatchFromInstrument> patches;
    patches.reserve(list.size());
    for (const TJson& item : list) {
      TPatchFromInstrument& patch = patches.emplace_back();
      // The place in the list is the number. The patch has just been added, so the size gives 1
      // for the first entry.
      patch.Number = static_cast<int>(patches.size());
      const TJson& lab = ObjectOf(item, "lab");
      patch.LAB = {NumberOf(lab, "L"), NumberOf(lab, "a"), NumberOf(lab, "b")};
      patch.Remission = RemissionOf(item, "remission");
      patch.IsValid = true;
    }
    return Complete(patches, number, side, instrument, what);
  });
}

TMeasurementRaw TMeasurement::ReceiveBareFromeXact(std::string_view source, const std::string& side,
                                                   const TInstrument& instrument, int number,
                                                   bool /*usePatchDataFromFile*/) {
  constexpr const char* what = "eXact result";
  return Converting([&] {
    const TJson json = ParseSource(source, what);
    const TJson& list = ArrayOf(json.at("patches"), what);
    const TInstrumentConditions conditions = rawscan::ConditionsOf(instrument);
    const TJson* m3 = nullptr;
    // The polarised list is required only when the filter is on, and at() throws if it is missing
    // then. The pointer refers into json, which lives until the reader returns.
    if (instrument.density_polarization_filter) m3 = &json.at("patches_m3");
    std::vector<TPatchFromInstrument> patches;
    patches.reserve(list.size());
    int invalidDensities = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      TPatchFromInstrument& patch = patches.emplace_back();
      patch.Number = static_cast<int>(i + 1);
      // The stored spectrum is taken from "patches" even with the filter on; the polarised
      // spectrum serves the densities alone.
      patch.Remission = RemissionOf(list[i], "remission");
      patch.IsValid = true;
      if (m3) {
        // A polarised list shorter than the patches lacks this patch's
        // values just as an empty one does.
        TRemission polarised;
        if (m3->is_array() && i < m3->size()) polarised = RemissionOf((*m3)[i], "remission");
        // One patch without polarised values rejects the whole result instead of falling back to
        // the unpolarised spectrum.
        if (polarised.empty()) throw EGeneralError(kM3Missing);
        patch.CMYK = TColors::SpectrumToCMYKDensityXRite(polarised, conditions);
      } else {
        patch.CMYK = TColors::SpectrumToCMYKDensityXRite(patch.Remission, conditions);
      }
      // Slightly negative black densities are tolerated: -0.05 stays valid, -0.2 does not. An
      // invalid patch stays in the list with its message, so the numbering has no gaps.
      if (patch.CMYK.K < -0.1) {
        patch.IsValid = false;
        patch.ExceptionMessage = "Invalid density";
        ++invalidDensities;
      }
    }
    TMeasurementRaw m = Complete(patches, number, side, instrument, what);
    // Set on the record that Complete returns. With 20 invalid patches the measurement still
    // counts, with 21 it is marked invalid.
    m.IsInvalid = invalidDensities > 20;
    return m;
  });
}

TMeasurementRaw TMeasurement::ReceiveFromMYIRO(std::string_view source, const std::string& side,
                                               const TInstrument& instrument, int number,
                                               bool /*usePatchDataFromFile*/) {
  constexpr const char* what = "MYIRO result";
  std::vector<TPatchFromInstrument> patches;
  // This block covers parsing alone. Complete runs after it, so its errors do not get the "Error
  // parsing patches" prefix, and the patch list is declared outside to outlive the block.
  try {
    const TJson json = ParseSource(source, what);
    const TJson& list = ArrayOf(json, what);
    patches.reserve(list.size());
    for (const TJson& item : list) {
      TPatchFromInstrument& patch = patches.emplace_back();
      patch.Number = static_cast<int>(patches.size());
      patch.Remission = RemissionOf(item, "remission");
      // Values are read by position from an array, not by name. A missing or null member leaves
      // the patch's initial values, while an array with fewer than three items throws from at()
      // and fails the whole result.
      if (const auto lab = item.find("lab"); lab != item.end() && !lab->is_null())
        patch.LAB = {lab->at(0).get<double>(), lab->at(1).get<double>(), lab->at(2).get<double>()};
      if (const auto d = item.find("density"); d != item.end() && !d->is_null())
        patch.CMYK = {d->at(0).get<double>(), d->at(1).get<double>(), d->at(2).get<double>(),
                      d->at(3).get<double>()};
      patch.IsValid = true;
    }
  } catch (const std::exception& e) {
    throw EConvertError(std::string("Error parsing patches: ") + e.what());
  }
  return Complete(patches, number, side, instrument, what);
}

TMeasurementRaw TMeasurement::ReceiveFromInstrument(std::string_view /*sourceJson*/, const std::string& /*side*/,
                                                    const TInstrument& /*instrument*/) {
  return TMeasurementRaw();
}

}  // namespace vel
