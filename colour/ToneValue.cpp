// Tone value increase of one ink from its tone value input: by density
// (Murray-Davies), by CIELAB (ISO 12647-1 colorimetric tone value) and by the
// spot colour tone value (ISO 20654).
#include <cmath>
#include <functional>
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

struct TTonePatch {
  double patch = 0;
  std::optional<double> density;
  std::optional<TLAB> lab;
};

struct TTint {
  TTonePatch patch;
  double nominal = 0;  // tone value position in percent
};

struct TToneInput {
  double paperDensity = 0;
  std::vector<TTint> tints;  // by position in "points" order, then list order
  std::vector<TTonePatch> solids;
  std::vector<TTonePatch> papers;
  std::string filter;
};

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
    double nominal = point.get<double>();
    // The list of a position is the member named by the position in decimal.
    std::string name = point.is_number_integer() ? std::to_string(point.get<long long>()) : point.dump();
    for (const TTonePatch& p : ReadPatches(input, name.c_str())) in.tints.push_back(TTint{p, nominal});
  }
  return in;
}

// The entry of the list nearest to the tint in patch number that has the
// wanted value; on a tie the lower patch number.
const TTonePatch* Nearest(const std::vector<TTonePatch>& list, double patch,
                          const std::function<bool(const TTonePatch&)>& usable) {
  const TTonePatch* best = nullptr;
  for (const TTonePatch& p : list) {
    if (!usable(p)) continue;
    if (!best) {
      best = &p;
      continue;
    }
    double d = std::fabs(p.patch - patch), bestD = std::fabs(best->patch - patch);
    if (d < bestD || (d == bestD && p.patch < best->patch)) best = &p;
  }
  return best;
}

bool HasDensity(const TTonePatch& p) { return p.density.has_value(); }
bool HasLab(const TTonePatch& p) { return p.lab.has_value(); }

json PatchNumber(double patch) {
  if (patch == std::floor(patch) && std::fabs(patch) < 9.0e15) return json(static_cast<long long>(patch));
  return json(patch);
}

// The answer with one value per tint whose tone value is defined (finite).
json Answer(const TToneInput& in, const std::function<std::optional<double>(const TTint&)>& toneValue) {
  json values = json::array();
  for (const TTint& tint : in.tints) {
    std::optional<double> tv = toneValue(tint);
    if (!tv || !std::isfinite(*tv)) continue;
    values.push_back(json{{"patch", PatchNumber(tint.patch.patch)}, {"value", RoundHalfEven(*tv - tint.nominal, 2)}});
  }
  return json{{"dotgain", json{{"values", std::move(values)}}}};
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

}  // namespace

json DensityToDotGain(const json& input) {
  TToneInput in = ReadInput(input);
  return Answer(in, [&](const TTint& t) -> std::optional<double> {
    if (!t.patch.density) return std::nullopt;
    const TTonePatch* solid = Nearest(in.solids, t.patch.patch, HasDensity);
    if (!solid) return std::nullopt;
    double Dp = in.paperDensity;
    return Ratio(1 - std::pow(10.0, -(*t.patch.density - Dp)), 1 - std::pow(10.0, -(*solid->density - Dp)));
  });
}

json LabToDotGain(const json& input) {
  TToneInput in = ReadInput(input);
  return Answer(in, [&](const TTint& t) -> std::optional<double> {
    if (!t.patch.lab) return std::nullopt;
    const TTonePatch* solid = Nearest(in.solids, t.patch.patch, HasLab);
    const TTonePatch* paper = Nearest(in.papers, t.patch.patch, HasLab);
    if (!solid || !paper) return std::nullopt;
    TXYZ p = labd50::LabToXYZ(*paper->lab), s = labd50::LabToXYZ(*solid->lab), x = labd50::LabToXYZ(*t.patch.lab);
    int c = Component(in.filter, p, s);
    return Ratio(Get(p, c) - Get(x, c), Get(p, c) - Get(s, c));
  });
}

json LabToDotGainSCTV(const json& input) {
  TToneInput in = ReadInput(input);
  return Answer(in, [&](const TTint& t) -> std::optional<double> {
    if (!t.patch.lab) return std::nullopt;
    const TTonePatch* solid = Nearest(in.solids, t.patch.patch, HasLab);
    const TTonePatch* paper = Nearest(in.papers, t.patch.patch, HasLab);
    if (!solid || !paper) return std::nullopt;
    TXYZ p = SctvCoordinates(*paper->lab);
    return Ratio(Distance(SctvCoordinates(*t.patch.lab), p), Distance(SctvCoordinates(*solid->lab), p));
  });
}

}  // namespace vel::colorlib
