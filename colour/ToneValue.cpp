// Tone value increase of one ink from its tone value input: by density
// (Murray-Davies), by CIELAB (ISO 12647-1 colorimetric tone value) and by the
// spot colour tone value (ISO 20654).
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "colour/ColorLibrary.h"
#include "colour/LabD50.h"
#include "common/Rounding.h"
#include "common/Str.h"

namespace vel::colorlib {
namespace {

using json = nlohmann::ordered_json;

std::optional<double> Number(const json& o, const char* key) {
  auto it = o.find(key);
  if (it == o.end() || !it->is_number()) return std::nullopt;
  double v = it->get<double>();
  return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// Patch entries without a patch number are skipped; the measured values that
// an entry lacks stay empty and keep it out of the methods that need them.
std::vector<TTonePatch> ReadPatches(const json& input, const char* key) {
  std::vector<TTonePatch> result;
  auto it = input.find(key);
  if (it == input.end() || !it->is_array()) return result;
  for (const json& e : *it) {
    if (!e.is_object()) continue;
    auto number = Number(e, "patch");
    if (!number) continue;
    TTonePatch p{*number, Number(e, "density"), std::nullopt};
    auto L = Number(e, "L"), a = Number(e, "a"), b = Number(e, "b");
    if (L && a && b) p.lab = TLAB{*L, *a, *b};
    result.push_back(p);
  }
  return result;
}

TToneInput ReadInput(const json& input) {
  if (!input.is_object()) throw EGeneralError("Tone value input is not a JSON object");
  TToneInput in;
  in.paperDensity = Number(input, "paper_density").value_or(0);
  in.solids = ReadPatches(input, "solid_patches");
  in.papers = ReadPatches(input, "paper_patches");
  if (auto f = input.find("filter"); f != input.end() && f->is_string()) in.filter = f->get<std::string>();
  auto points = input.find("points");
  if (points == input.end() || !points->is_array()) return in;
  for (const json& point : *points) {
    if (!point.is_number()) continue;
    // The list of a position is the member named by the position in decimal.
    std::string name = point.is_number_integer() ? std::to_string(point.get<long long>()) : point.dump();
    in.positions.push_back(TTonePosition{point.get<double>(), ReadPatches(input, name.c_str())});
  }
  return in;
}

json PatchNumber(double patch) {
  if (patch == std::floor(patch) && std::fabs(patch) < 9.0e15) return json(static_cast<long long>(patch));
  return json(patch);
}

json Answer(const std::vector<TToneValue>& values) {
  json list(json::value_t::array);
  auto& entries = list.get_ref<json::array_t&>();
  entries.reserve(values.size());
  for (const TToneValue& v : values) {
    json entry(json::value_t::object);
    auto& members = entry.get_ref<json::object_t&>();
    members.reserve(2);
    members.emplace_back("patch", PatchNumber(v.patch));
    members.emplace_back("value", v.value);
    entries.push_back(std::move(entry));
  }
  return json{{"dotgain", json{{"values", std::move(list)}}}};
}

// The index of the entry of the list nearest to the tint in patch number that
// has the wanted value; on a tie the lower patch number. -1 when none has it.
template <class Usable>
std::ptrdiff_t Nearest(const std::vector<TTonePatch>& list, double patch, Usable usable) {
  std::ptrdiff_t best = -1;
  double bestD = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TTonePatch& p = list[i];
    if (!usable(p)) continue;
    const double d = std::fabs(p.patch - patch);
    if (best < 0 || d < bestD || (d == bestD && p.patch < list[best].patch)) {
      best = static_cast<std::ptrdiff_t>(i);
      bestD = d;
    }
  }
  return best;
}

bool HasDensity(const TTonePatch& p) { return p.density.has_value(); }
bool HasLab(const TTonePatch& p) { return p.lab.has_value(); }

// One value per tint whose tone value is defined (finite), as the increase
// over the position.
template <class ToneValue>
std::vector<TToneValue> Values(const TToneInput& in, ToneValue toneValue) {
  std::vector<TToneValue> values;
  std::size_t count = 0;
  for (const TTonePosition& position : in.positions) count += position.tints.size();
  values.reserve(count);
  for (const TTonePosition& position : in.positions)
    for (const TTonePatch& tint : position.tints) {
      std::optional<double> tv = toneValue(tint);
      if (!tv || !std::isfinite(*tv)) continue;
      values.push_back(TToneValue{tint.patch, RoundHalfEven(*tv - position.nominal, 2)});
    }
  return values;
}

// The tristimulus component of the colorimetric tone value: X for cyan, Y for
// magenta and black, Z for yellow; for any other ink the one with the largest
// paper-to-solid difference (the first on a tie).
int Component(const std::string& filter, const TXYZ& paper, const TXYZ& solid) {
  if (filter == "cyan") return 0;
  if (filter == "magenta" || filter == "black") return 1;
  if (filter == "yellow") return 2;
  double d[3] = {std::fabs(paper.X - solid.X), std::fabs(paper.Y - solid.Y), std::fabs(paper.Z - solid.Z)};
  int best = 0;
  for (int i = 1; i < 3; ++i)
    if (d[i] > d[best]) best = i;
  return best;
}

double Get(const TXYZ& xyz, int component) { return component == 0 ? xyz.X : component == 1 ? xyz.Y : xyz.Z; }

// The ISO 20654 coordinates: f(X/Xn), f(Y/Yn), f(Z/Zn) with
// f(w) = 1.16 w^(1/3) - 0.16 above (6/29)^3, else 1.16 (841/108 w + 4/29) - 0.16.
TXYZ SctvCoordinates(const TLAB& lab) {
  TXYZ xyz = labd50::LabToXYZ(lab);
  auto f = [](double w) {
    constexpr double kLimit = (6.0 / 29) * (6.0 / 29) * (6.0 / 29);
    return w > kLimit ? 1.16 * std::cbrt(w) - 0.16 : 1.16 * (841.0 / 108 * w + 4.0 / 29) - 0.16;
  };
  return TXYZ{f(xyz.X / labd50::kXn), f(xyz.Y / labd50::kYn), f(xyz.Z / labd50::kZn)};
}

double Distance(const TXYZ& u, const TXYZ& v) {
  double dx = u.X - v.X, dy = u.Y - v.Y, dz = u.Z - v.Z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// A quotient that is defined only for a non-zero denominator.
std::optional<double> Ratio(double numerator, double denominator) {
  if (denominator == 0) return std::nullopt;
  return 100 * numerator / denominator;
}

// The coordinates of each patch of the list that has CIELAB, worked out once
// because every tint uses its nearest solid and paper.
template <class Convert>
std::vector<TXYZ> Coordinates(const std::vector<TTonePatch>& list, Convert convert) {
  std::vector<TXYZ> result(list.size());
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].lab) result[i] = convert(*list[i].lab);
  return result;
}

}  // namespace

std::vector<TToneValue> DensityToneValues(const TToneInput& in) {
  const double Dp = in.paperDensity;
  // The Murray-Davies denominator of each solid, worked out once.
  std::vector<double> solids(in.solids.size());
  for (std::size_t i = 0; i < in.solids.size(); ++i)
    if (in.solids[i].density) solids[i] = 1 - std::pow(10.0, -(*in.solids[i].density - Dp));
  return Values(in, [&](const TTonePatch& t) -> std::optional<double> {
    if (!t.density) return std::nullopt;
    const std::ptrdiff_t solid = Nearest(in.solids, t.patch, HasDensity);
    if (solid < 0) return std::nullopt;
    return Ratio(1 - std::pow(10.0, -(*t.density - Dp)), solids[solid]);
  });
}

std::vector<TToneValue> LabToneValues(const TToneInput& in) {
  const std::vector<TXYZ> solids = Coordinates(in.solids, labd50::LabToXYZ);
  const std::vector<TXYZ> papers = Coordinates(in.papers, labd50::LabToXYZ);
  return Values(in, [&](const TTonePatch& t) -> std::optional<double> {
    if (!t.lab) return std::nullopt;
    const std::ptrdiff_t solid = Nearest(in.solids, t.patch, HasLab);
    const std::ptrdiff_t paper = Nearest(in.papers, t.patch, HasLab);
    if (solid < 0 || paper < 0) return std::nullopt;
    const TXYZ &p = papers[paper], &s = solids[solid], x = labd50::LabToXYZ(*t.lab);
    int c = Component(in.filter, p, s);
    return Ratio(Get(p, c) - Get(x, c), Get(p, c) - Get(s, c));
  });
}

std::vector<TToneValue> SctvToneValues(const TToneInput& in) {
  const std::vector<TXYZ> solids = Coordinates(in.solids, SctvCoordinates);
  const std::vector<TXYZ> papers = Coordinates(in.papers, SctvCoordinates);
  return Values(in, [&](const TTonePatch& t) -> std::optional<double> {
    if (!t.lab) return std::nullopt;
    const std::ptrdiff_t solid = Nearest(in.solids, t.patch, HasLab);
    const std::ptrdiff_t paper = Nearest(in.papers, t.patch, HasLab);
    if (solid < 0 || paper < 0) return std::nullopt;
    const TXYZ& p = papers[paper];
    return Ratio(Distance(SctvCoordinates(*t.lab), p), Distance(solids[solid], p));
  });
}

json DensityToDotGain(const json& input) { return Answer(DensityToneValues(ReadInput(input))); }

json LabToDotGain(const json& input) { return Answer(LabToneValues(ReadInput(input))); }

json LabToDotGainSCTV(const json& input) { return Answer(SctvToneValues(ReadInput(input))); }

}  // namespace vel::colorlib
