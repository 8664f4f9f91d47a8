// Score sheet categories of the neutrals: grey balance against the black
// tints, and G7 (neutral print density, weighted delta L and delta Ch).
#include <algorithm>
#include <cmath>

#include "colour/Colors.h"
#include "colour/ScoringCalculator.h"
#include "colour/ScoringJson.h"
#include "common/Rounding.h"

namespace vel {

using namespace scoresheet;

namespace {

// The tone zone by which a grey is graded.
std::string GrayZone(const std::string& gray) {
  // The zone becomes the front part of the category names, as in "quarter_gray"; "cmy3" and the
  // solid "cmy" both fall through to "half".
  if (gray == "cmy2") return "quarter";
  if (gray == "cmy4") return "triquarter";
  return "half";
}

// Weight of a G7 position: tints up to 50 % count fully, darker ones less.
double G7Weight(int position) { return std::max(0.0, (position - 50) / 50.0 * 0.75); }

// Key of the aim for a black tint within the black target's "lab_g7"; positions other than 25, 50
// and 75 share "HH".
const char* BlackAimName(int position) {
  switch (position) {
    case 25: return "HC";
    case 50: return "HR";
    case 75: return "SC";
    default: return "HH";
  }
}

// Colour id of the ink target that holds the aim for a grey position; positions other than 25, 50
// and 75 use the solid's "cmy".
const char* GrayName(int position) {
  switch (position) {
    case 25: return "cmy2";
    case 50: return "cmy3";
    case 75: return "cmy4";
    default: return "cmy";
  }
}

// A member that is still null becomes an array on the first push_back, so the values stand in the
// order of the calls.
void Append(TJson& doc, const char* name, double value) { doc[name].push_back(Number(value)); }

}  // namespace

// Grades the averaged colour difference of each grey and, except for "cmy", its hue difference
// from the black tint. The black tints are therefore averaged first.
void TScoringCalculator::ScoreGrays() {
  // a* and b* of the black tints by tone zone.
  std::vector<std::pair<std::string, TLabValues>> blackTints;
  for (const auto& [zone, list] : batchKTVI) {
    TLabValues& lab = blackTints.emplace_back(zone, TLabValues{}).second;
    for (const TScorePatch* patch : list) lab.Add(patch->lab);
  }
  // Returns a copy, so that a zone without black tints can yield an empty set. Names must match
  // the lower-case spelling of GrayZone exactly.
  const auto blackTint = [&blackTints](const std::string& zone) {
    for (const auto& [name, lab] : blackTints)
      if (name == zone) return lab;
    return TLabValues{};
  };

  TScoringResult total;
  TJson& section = resultDoc["grays"] = ObjectWithRoom(8);
  for (const auto& [gray, list] : batchGrays) {
    TBatchValues deltaEs;
    TLabValues lab;
    for (const TScorePatch* patch : list) {
      deltaEs.Add(patch->deltaE);
      lab.Add(patch->lab);
    }
    const TTolerances tolerance = GetTargetArray(gray, "deltae");
    // The grade uses the rounded mean: 2.04 becomes 2.0 and meets a tolerance of 2.
    const double deltaE = deltaEs.Average(1);
    TJson entry = ObjectWithRoom(12);
    entry["deltaE"] = Number(deltaE);
    entry["tolerance"] = NumberArray(tolerance);
    AddLabAverages(entry, lab);
    entry["TargetLAB"] = ArrayOf(Member(InkTarget(gray), "lab_target"));

    const std::string zone = GrayZone(gray);
    TScoringResult r = ScoreValue(zone + "_gray", tolerance, deltaE, 0);
    // r goes into the totals before the hue result is merged into it below; the other way round,
    // the hue result would count twice.
    AddToTotal(r, total);
    if (IsCategoryCounted(zone + "_gray")) AddToTotal(r, scoreGlobal);
    if (gray != "cmy") {
      // Hue of the grey against the black tint of the same tone zone.
      const TLabValues black = blackTint(zone);
      // The grey enters with 1 decimal, as its entry shows it, while the black tint keeps 2.
      const double deltaH = TColors::DeltaH(RoundHalfEven(lab.a.Average(2), 1), RoundHalfEven(lab.b.Average(2), 1),
                                            black.a.Average(2), black.b.Average(2));
      entry["deltaH"] = Number(deltaH);
      const std::string category = zone + "_deltah_gray";
      const TScoringResult h = ScoreValue(category, GetTargetArray(gray, "deltah"), deltaH, 0);
      // From here r covers both grades, so the entry's score combines colour and hue difference.
      AddToTotal(h, r);
      AddToTotal(h, total);
      if (IsCategoryCounted(category)) AddToTotal(h, scoreGlobal);
    }
    WriteScoringResult(r, entry);
    section[gray] = std::move(entry);
  }
  section["spot"] = ToJson(total);
}

// Fills the value lists position by position, condenses them to means and maxima in resultDoc, and
// finally grades those six figures. The position maps run in ascending order, which fixes the
// order of the lists.
void TScoringCalculator::ScoreG7() {
  // Subtracted from the tint densities below, so the listed values are relative to the paper; a
  // missing value reads as 0 and leaves them unchanged.
  const double paperDensity = RealOf(Member(InkTarget("paper"), "ndpc_100"));
  const TJson& black = InkTarget("black");
  const TJson& cmy = InkTarget("cmy");

  // Black: neutral print density and lightness of the tints.
  TBatchValues wdlK;
  for (const auto& [position, list] : batchG7K) {
    TBatchValues density, lightness;
    for (const TScorePatch* patch : list) {
      density.Add(patch->cmykK);
      lightness.Add(patch->lab.L);
    }
    Append(resultDoc, "ndpc_k", density.Average(2) - paperDensity);
    // The solid has no lightness aim: its difference would only be the
    // distance to an aim of 0.
    if (position == 100) continue;
    const double aimL = RealOf(Member(Member(Member(black, "lab_g7"), BlackAimName(position)), "L"));
    // At position 75 the weight is 25 / 50 * 0.75 = 0.375, so a lightness of 42 against an aim of
    // 40 gives 0.625 * 2 = 1.25.
    const double deltaL = (1 - G7Weight(position)) * (lightness.Average(2) - aimL);
    // The sign is dropped before averaging, so that a tint that is too light cannot cancel one
    // that is too dark.
    const double weighted = std::fabs(RoundHalfEven(deltaL, 2));
    Append(resultDoc, "ndpc_k_deltaL", weighted);
    wdlK.Add(weighted);
  }
  resultDoc["ndpc_k_target"] =
      TColors::G7NPDC(TNDPC::ndpcK, paperDensity, RealOf(Member(Member(black, "density"), "target")));
  resultDoc["wdl_k"] = Number(wdlK.Average(2));
  resultDoc["wdl_k_max"] = Number(wdlK.Max());

  // The paper opens the a* and b* lists of the grey.
  TLabValues paper;
  for (const TScorePatch* patch : batchPaper) paper.Add(patch->lab);
  // This extra entry puts the a* and b* values of the greys one place further back than their
  // entries in wdch_list.
  Append(resultDoc, "g7_cmy_delta_a", paper.a.Average(2));
  Append(resultDoc, "g7_cmy_delta_b", paper.b.Average(2));

  // Grey: neutral print density, weighted lightness and chroma differences
  // against the grey aims.
  TBatchValues wdlCmy, wdch;
  for (const auto& [position, list] : batchG7CMY) {
    TBatchValues density;
    TLabValues lab;
    for (const TScorePatch* patch : list) {
      density.Add(patch->cmykK);
      lab.Add(patch->lab);
    }
    const double factor = 1 - G7Weight(position);
    const TJson& aim = Member(InkTarget(GrayName(position)), "lab_target");
    // The solid is left out of the density and lightness lists but still takes part in the a*, b*
    // and chroma lists below.
    if (position != 100) {
      Append(resultDoc, "ndpc_cmy", density.Average(2) - paperDensity);
      const double deltaL = factor * (lab.L.Average(2) - ElementOf(aim, 0));
      const double weighted = std::fabs(RoundHalfEven(deltaL, 2));
      Append(resultDoc, "ndpc_cmy_deltaL", weighted);
      wdlCmy.Add(weighted);
    }
    const double a = lab.a.Average(2);
    const double b = lab.b.Average(2);
    Append(resultDoc, "g7_cmy_delta_a", a);
    Append(resultDoc, "g7_cmy_delta_b", b);
    // Distance in the a*b* plane, which is never negative: differences of 3 and 4 give 5, and at
    // position 100 the factor 0.25 makes that 1.25.
    const double deltaCh = RoundHalfEven(std::hypot(a - ElementOf(aim, 1), b - ElementOf(aim, 2)) * factor, 2);
    Append(resultDoc, "wdch_list", deltaCh);
    wdch.Add(deltaCh);
  }
  resultDoc["ndpc_cmy_target"] =
      TColors::G7NPDC(TNDPC::ndpcCMY, paperDensity, RealOf(Member(Member(cmy, "density"), "target")));
  resultDoc["wdl_cmy"] = Number(wdlCmy.Average(2));
  resultDoc["wdl_cmy_max"] = Number(wdlCmy.Max());
  resultDoc["wdch"] = Number(wdch.Average(2));
  resultDoc["wdch_max"] = Number(wdch.Max());

  // The name serves as the member of resultDoc to grade, as the scoring category and as the key in
  // the result; ink and tolerance select the tolerance array.
  struct TG7Category {
    const char* name;
    const char* ink;
    const char* tolerance;
  };
  static constexpr TG7Category kCategories[] = {
      {"wdl_k", "black", "wdl"},    {"wdl_k_max", "black", "wdl_max"}, {"wdl_cmy", "cmy", "wdl"},
      {"wdl_cmy_max", "cmy", "wdl_max"}, {"wdch", "cmy", "wdch"},       {"wdch_max", "cmy", "wdch_max"}};
  TScoringResult overall;
  // The reference stays valid through the loop because the six members read from resultDoc were
  // written above, so looking them up adds nothing. A new category needs its value written before
  // this line.
  TJson& g7 = resultDoc["g7"]["g7"] = ObjectWithRoom(8);
  for (const TG7Category& category : kCategories) {
    const TScoringResult r =
        ScoreValue(category.name, GetTargetArray(category.ink, category.tolerance), RealOf(resultDoc[category.name]), 0);
    // An uncounted category is still shown in the section but stays out of both totals.
    if (IsCategoryCounted(category.name)) {
      AddToTotal(r, overall);
      AddToTotal(r, scoreGlobal);
    }
    g7[category.name] = ToJson(r);
  }
  g7["overall"] = ToJson(overall);
}

}  // namespace vel
