// The text contract of the colour-computation library: parse the argument
// texts, call the typed function, write the answer as text. Nothing throws
// out of here; input that cannot be read answers "-1" or an empty text.
#include <cmath>
#include <optional>

#include "colour/ColorLibrary.h"
#include "common/Str.h"

namespace vel {
namespace {

using json = nlohmann::ordered_json;

// Turns JSON and plain-number arguments into typed records, runs one colorlib function and writes
// its result as text. Parsing has exceptions switched off, so malformed JSON becomes a discarded
// value that fails the is_object checks. The readers then return an empty optional, which becomes
// "-1" where the answer is a number and an empty string where it is a JSON object. The difference
// functions share one template and vary only the formula; the tone-value functions do the same
// with their method. Both best-match functions run the same calculation and each picks one field
// of the result.
json Parse(std::string_view text) { return json::parse(text.begin(), text.end(), nullptr, false); }

// A number held as a string, such as "50", counts as missing; a JSON integer is accepted and
// widened to double.
std::optional<double> Member(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return std::nullopt;
  return it->get<double>();
}

std::optional<TLAB> ReadLab(std::string_view text) {
  json o = Parse(text);
  if (!o.is_object()) return std::nullopt;
  // The type member is optional: {"L":50,"a":0,"b":0} is read as Lab, and only a type that is
  // present and different is refused.
  if (auto t = o.find("type"); t != o.end() && *t != "lab") return std::nullopt;
  auto L = Member(o, "L"), a = Member(o, "a"), b = Member(o, "b");
  if (!L || !a || !b) return std::nullopt;
  return TLAB{*L, *a, *b};
}

std::optional<TRemission> ReadSpectrum(std::string_view text) {
  json o = Parse(text);
  if (!o.is_object()) return std::nullopt;
  if (auto t = o.find("type"); t != o.end() && *t != "spectrum") return std::nullopt;
  auto values = o.find("values");
  if (values == o.end() || !values->is_array()) return std::nullopt;
  TRemission spectrum;
  for (const json& v : *values) {
    // One entry that is not a number rejects the whole list, because leaving it out would move
    // each later value to the wrong wavelength. The length is not checked here, so an empty array
    // gives an empty spectrum, not a failure.
    if (!v.is_number()) return std::nullopt;
    spectrum.push_back(v.get<double>());
  }
  return spectrum;
}

// NaN and infinity give "-1", the same answer as unreadable input.
std::string NumberText(double value) { return std::isfinite(value) ? FloatToDotString(value, 0) : "-1"; }

// The formula receives the measured colour first and the reference second. The order matters: CIE
// 94 and CMC take their weights from the reference, so swapping the arguments can change the
// result.
template <typename F>
std::string Difference(std::string_view measured, std::string_view reference, F formula) {
  auto m = ReadLab(measured), r = ReadLab(reference);
  if (!m || !r) return "-1";
  return NumberText(formula(*m, *r));
}

template <typename F>
std::string ToneValue(std::string_view input, F method) {
  json in = Parse(input);
  if (!in.is_object()) return "";
  try {
    // Writing the text stays inside the try as well, since dump throws on strings that are not
    // valid UTF-8. Its arguments ask for compact output with non-ASCII characters escaped.
    return method(in).dump(-1, ' ', true);
  } catch (...) {
    return "";
  }
}

std::optional<TBestMatchResult> BestMatchOf(std::string_view spectrum, std::string_view paper, int inkIndex,
                                            int illuminant, int observerAngle, int statusT, double L, double a,
                                            double b, int noAbsRel) {
  auto s = ReadSpectrum(spectrum), p = ReadSpectrum(paper);
  if (!s || !p) return std::nullopt;
  // The conditions are filled by position and all five are passed as int, so two swapped arguments
  // would still compile. Keep them in the field order of the struct.
  return colorlib::BestMatch(*s, *p, TLAB{L, a, b},
                             colorlib::TBestMatchConditions{inkIndex, illuminant, observerAngle, statusT, noAbsRel});
}

std::string KeysText(const std::vector<int>& keys) { return json(keys).dump(); }

}  // namespace

std::string LibraryLabText(const TLAB& lab) {
  return "{\"type\":\"lab\",\"L\":" + FloatToDotString(lab.L, 0) + ",\"a\":" + FloatToDotString(lab.a, 0) +
         ",\"b\":" + FloatToDotString(lab.b, 0) + "}";
}

std::string TonaroDLL_DeltaE2000(std::string_view measured, std::string_view reference) {
  return Difference(measured, reference, colorlib::DeltaE2000);
}

std::string TonaroDLL_DeltaE94(std::string_view measured, std::string_view reference) {
  return Difference(measured, reference, colorlib::DeltaE94);
}

std::string TonaroDLL_DeltaE_CMC(std::string_view measured, std::string_view reference, double l, double c) {
  // The lambda binds l and c so that the call fits the two-colour shape Difference expects. They
  // divide the lightness and chroma terms: l = 2 halves the lightness term.
  return Difference(measured, reference,
                    [&](const TLAB& m, const TLAB& r) { return colorlib::DeltaE_CMC(m, r, l, c); });
}

std::string TonaroDLL_DensityToDotGain(std::string_view input) {
  return ToneValue(input, colorlib::DensityToDotGain);
}

std::string TonaroDLL_LabToDotGain(std::string_view input) { return ToneValue(input, colorlib::LabToDotGain); }

std::string TonaroDLL_LabToDotGainSCTV(std::string_view input) {
  return ToneValue(input, colorlib::LabToDotGainSCTV);
}

// The Lab text is ignored, so its content cannot cause a "-1"; the target colour comes from the
// three set-point numbers.
std::string TonaroDLL_BestMatch(std::string_view spectrum, std::string_view paper, std::string_view /*lab*/,
                                int inkIndex, int illuminant, int observerAngle, int statusT, double setPointL,
                                double setPointA, double setPointB, int noAbsRel) {
  auto r = BestMatchOf(spectrum, paper, inkIndex, illuminant, observerAngle, statusT, setPointL, setPointA,
                       setPointB, noAbsRel);
  return r ? NumberText(r->BMValue) : "-1";
}

std::string TonaroDLL_BM_Expected_DeltaE(std::string_view spectrum, std::string_view paper, std::string_view /*lab*/,
                                         int inkIndex, int illuminant, int observerAngle, int statusT,
                                         double setPointL, double setPointA, double setPointB, int noAbsRel) {
  auto r = BestMatchOf(spectrum, paper, inkIndex, illuminant, observerAngle, statusT, setPointL, setPointA,
                       setPointB, noAbsRel);
  return r ? NumberText(r->DeltaE) : "-1";
}

std::string TonaroDLL_SubstrateCorrectedColAim(std::string_view solid, std::string_view paper,
                                               std::string_view realPaper) {
  auto s = ReadLab(solid), p = ReadLab(paper), r = ReadLab(realPaper);
  if (!s || !p || !r) return "";
  try {
    TLAB lab = colorlib::SubstrateCorrectedColAim(*s, *p, *r);
    // The ordered JSON type keeps insertion order, so the text always lists L, a, b. It carries no
    // type member, which ReadLab accepts too.
    json o;
    o["L"] = lab.L;
    o["a"] = lab.a;
    o["b"] = lab.b;
    return o.dump();
  } catch (...) {
    return "";
  }
}

std::string AddKeyToPatch(int keyCount, double keyWidth, int patchCount, double patchWidth, int /*reserved*/) {
  return KeysText(colorlib::AddKeyToPatch(keyCount, keyWidth, patchCount, patchWidth));
}

std::string AddKeyToPatchShifted(int keyCount, double keyWidth, int patchCount, double patchWidth, int firstKey,
                                 double shift, int /*reserved*/) {
  return KeysText(colorlib::AddKeyToPatchShifted(keyCount, keyWidth, patchCount, patchWidth, firstKey, shift));
}

}  // namespace vel
