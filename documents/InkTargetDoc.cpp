/*
 * Maps ink-target documents to and from JSON through one field table per struct, and condenses a
 * set of them into tone value targets. The nested structs have tables of their own, which the
 * document's table reaches through its fields. GetDotgainTargets works on raw JSON instead and
 * looks members up by their stored names, so those names occur in two places.
 */
#include "documents/InkTargetDoc.h"

#include "documents/DocText.h"

namespace vel {

// Shared by delta_e, delta_h and the four wdl and wdch members of the document, so a change here
// alters the stored form of all six.
const TFieldTable<TInkTargetDeltaE>& TInkTargetDeltaE::Fields() {
  using D = TInkTargetDeltaE;
  static const TFieldTable<D> table(Field("target", &D::target), Field("tolerance", &D::tolerance));
  return table;
}

const TFieldTable<TInkTargetDensity>& TInkTargetDensity::Fields() {
  using D = TInkTargetDensity;
  static const TFieldTable<D> table(Field("target", &D::target), Field("target_back", &D::target_back),
                                    Field("target_before_bm", &D::target_before_bm),
                                    Field("target_back_before_bm", &D::target_back_before_bm),
                                    Field("tolerance", &D::tolerance));
  return table;
}

// Serves both "lab" and "lab_standard".
const TFieldTable<TInkTargetLab>& TInkTargetLab::Fields() {
  static const TFieldTable<TInkTargetLab> table(Field("target", &TInkTargetLab::target));
  return table;
}

const TFieldTable<TInkTargetDotgainDisplay>& TInkTargetDotgainDisplay::Fields() {
  using D = TInkTargetDotgainDisplay;
  // GetDotgainTargets reads "point" and "target" by these literal names; rename them in both
  // places or the targets will no longer be found there.
  static const TFieldTable<D> table(Field("point", &D::point), Field("target", &D::target),
                                    Field("tolerance", &D::tolerance));
  return table;
}

const TFieldTable<TInkTargetDotgain>& TInkTargetDotgain::Fields() {
  using D = TInkTargetDotgain;
  // "targets" is the array that GetDotgainTargets walks, and each element uses the table above.
  static const TFieldTable<D> table(Field("curve", &D::curve), Field("targets", &D::targets));
  return table;
}

const TFieldTable<TInkTargetSpectrum>& TInkTargetSpectrum::Fields() {
  using S = TInkTargetSpectrum;
  static const TFieldTable<S> table(Field("start", &S::start), Field("step", &S::step),
                                    Field("colorimetric", &S::colorimetric),
                                    Field("densiometric", &S::densiometric));
  return table;
}

const TFieldTable<TG7NDPC>& TG7NDPC::Fields() {
  static const TFieldTable<TG7NDPC> table(Field("HC", &TG7NDPC::HC), Field("HR", &TG7NDPC::HR),
                                          Field("SC", &TG7NDPC::SC));
  return table;
}

const TFieldTable<TG7LAB>& TG7LAB::Fields() {
  static const TFieldTable<TG7LAB> table(Field("HC", &TG7LAB::HC), Field("HR", &TG7LAB::HR),
                                         Field("SC", &TG7LAB::SC));
  return table;
}

const TFieldTable<TInkTargetDoc>& TInkTargetDoc::Fields() {
  using T = TInkTargetDoc;
  // The strings are the names in stored documents, so changing one cuts the field off from
  // existing data. The JSON name "type" belongs to the field _type.
  static const TFieldTable<T> table(
      Field("_id", &T::_id), Field("_rev", &T::_rev), Field("type", &T::_type).Default("inktarget"),
      Field("unit_number", &T::unit_number), Field("targetset_id", &T::targetset_id), Field("color", &T::color),
      Field("color_type", &T::color_type), Field("color_id", &T::color_id),
      Field("color_lowercase", &T::color_lowercase), Field("channel", &T::channel), Field("hex", &T::hex),
      Field("hex_text", &T::hex_text), Field("dominant_channel", &T::dominant_channel),
      Field("delta_e", &T::delta_e), Field("delta_h", &T::delta_h), Field("density", &T::density),
      Field("lab", &T::lab), Field("lab_standard", &T::lab_standard), Field("dotgain", &T::dotgain),
      Field("rgb", &T::rgb), Field("spectrum", &T::spectrum), Field("link", &T::link),
      Field("delta_e_formula", &T::delta_e_formula), Field("tvi_formula", &T::tvi_formula),
      Field("ndpc_100", &T::ndpc_100), Field("ndpc_tones", &T::ndpc_tones), Field("wdl", &T::wdl),
      Field("wdl_max", &T::wdl_max), Field("wdch", &T::wdch), Field("wdch_max", &T::wdch_max),
      Field("lab_g7", &T::lab_g7));
  return table;
}

namespace {

// A tint point as decimal text: 50 and 50.0 both give "50".
std::string PointText(const ordered_json& point) {
  // Text is taken unchanged, so a point stored as the string "50.0" gets a different key from the
  // number 50.
  if (point.is_string()) return point.get<std::string>();
  int whole = 0;
  jsonmap::ReadValue(point, whole);
  return std::to_string(whole);
}

}  // namespace

// Traced example: {"2": {"dotgain": {"targets": [{"point": 50, "target": 14.5}]}}} gives {"2":
// {"50": 14.5}}. Input that is no object gives an empty object.
ordered_json TInkTargetDoc::GetDotgainTargets(const ordered_json& inktargetsView) {
  ordered_json result = ordered_json::object();
  if (!inktargetsView.is_object()) return result;
  for (const auto& [key, inktarget] : inktargetsView.get_ref<const ordered_json::object_t&>()) {
    int unit = 0;
    // The parsed number only filters: "0", "-1" and "total" are skipped.
    if (!doctext::ParseInt(key, unit) || unit <= 0) continue;
    ordered_json points = ordered_json::object();
    const ordered_json* targets = nullptr;
    // Each level is tested before it is indexed, since indexing a const JSON value with an absent
    // key is not allowed. If any level is missing, targets stays null.
    if (inktarget.is_object() && inktarget.contains("dotgain") && inktarget["dotgain"].is_object() &&
        inktarget["dotgain"].contains("targets")) {
      targets = &inktarget["dotgain"]["targets"];
    }
    if (targets && targets->is_array()) {
      for (const auto& entry : *targets) {
        // An entry without a point has no key to be stored under and is passed over.
        if (!entry.is_object() || !entry.contains("point")) continue;
        // A point without a target is kept with null, so it can be told from a point that is not
        // listed. When a point occurs twice, the later entry wins.
        points[PointText(entry["point"])] = entry.contains("target") ? entry["target"] : ordered_json();
      }
    }
    // Stored under the original key text, not the parsed number, so "+1" stays "+1". A unit
    // without usable targets still appears, with an empty object.
    result[key] = std::move(points);
  }
  return result;
}

}  // namespace vel
