// Score sheet categories of the neutrals: grey balance against the black
// tints, and G7 (neutral print density, weighted delta L and delta Ch).
#include <algorithm>
#include <cmath>

#include "colour/AverageCalculator.h"
#include "colour/Colors.h"
#include "colour/ScoringCalculator.h"
#include "colour/ScoringJson.h"
#include "common/Rounding.h"

namespace vel {

using namespace scoresheet;

namespace {

// The tone zone by which a grey is graded.
std::string GrayZone(const std::string& gray) {
  if (gray == "cmy2") return "quarter";
  if (gray == "cmy4") return "triquarter";
  return "half";
}

// Weight of a G7 position: tints up to 50 % count fully, darker ones less.
double G7Weight(int position) { return std::max(0.0, (position - 50) / 50.0 * 0.75); }

const char* BlackAimName(int position) {
  switch (position) {
    case 25: return "HC";
    case 50: return "HR";
    case 75: return "SC";
    default: return "HH";
  }
}

const char* GrayName(int position) {
  switch (position) {
    case 25: return "cmy2";
    case 50: return "cmy3";
    case 75: return "cmy4";
    default: return "cmy";
  }
}

void Append(TJson& doc, const char* name, double value) { doc[name].push_back(Number(value)); }

}  // namespace

void TScoringCalculator::ScoreGrays() {
  TAverageCalculator averages;
  for (const auto& [gray, list] : batchGrays) {
    const std::string g = "." + gray;
    for (const TScorePatch* patch : list) {
      averages.AddValue("deltaE" + g, patch->deltaE);
      averages.AddValue("L" + g, patch->lab.L);
      averages.AddValue("a" + g, patch->lab.a);
      averages.AddValue("b" + g, patch->lab.b);
    }
  }
  for (const auto& [zone, list] : batchKTVI) {
    for (const TScorePatch* patch : list) {
      averages.AddValue("k_a." + zone, patch->lab.a);
      averages.AddValue("k_b." + zone, patch->lab.b);
    }
  }

  TScoringResult total;
  TJson& section = resultDoc["grays"] = TJson::object();
  for (const auto& [gray, list] : batchGrays) {
    const std::string g = "." + gray;
    const TTolerances tolerance = GetTargetArray(gray, "deltae");
    const double deltaE = averages.CalculateAverage("deltaE" + g, 1);
    TJson entry = TJson::object();
    entry["deltaE"] = Number(deltaE);
    entry["tolerance"] = NumberArray(tolerance);
    AddLabAverages(entry, averages, g);
    entry["TargetLAB"] = ArrayOf(Member(InkTarget(gray), "lab_target"));

    const std::string zone = GrayZone(gray);
    TScoringResult r = ScoreValue(zone + "_gray", tolerance, deltaE, 0);
    AddToTotal(r, total);
    if (IsCategoryCounted(zone + "_gray")) AddToTotal(r, scoreGlobal);
    if (gray != "cmy") {
      // Hue of the grey against the black tint of the same tone zone.
      const double deltaH =
          TColors::DeltaH(RealOf(entry["LAB"]["a"]), RealOf(entry["LAB"]["b"]),
                          averages.CalculateAverage("k_a." + zone, 2), averages.CalculateAverage("k_b." + zone, 2));
      entry["deltaH"] = Number(deltaH);
      const std::string category = zone + "_deltah_gray";
      const TScoringResult h = ScoreValue(category, GetTargetArray(gray, "deltah"), deltaH, 0);
      AddToTotal(h, r);
      AddToTotal(h, total);
      if (IsCategoryCounted(category)) AddToTotal(h, scoreGlobal);
    }
    WriteScoringResult(r, entry);
    section[gray] = std::move(entry);
  }
  section["spot"] = ToJson(total);
}

void TScoringCalculator::ScoreG7() {
  const double paperDensity = RealOf(Member(InkTarget("paper"), "ndpc_100"));
  const TJson& black = InkTarget("black");
  const TJson& cmy = InkTarget("cmy");
  TAverageCalculator averages;

  // Black: neutral print density and lightness of the tints.
  for (const auto& [position, list] : batchG7K) {
    const std::string p = std::to_string(position);
    for (const TScorePatch* patch : list) {
      averages.AddValue("ndpc_k." + p, patch->cmykK);
      averages.AddValue("l_k." + p, patch->lab.L);
    }
    Append(resultDoc, "ndpc_k", averages.CalculateAverage("ndpc_k." + p, 2) - paperDensity);
    // The solid has no lightness aim: its difference would only be the
    // distance to an aim of 0.
    if (position == 100) continue;
    const double aimL = RealOf(Member(Member(Member(black, "lab_g7"), BlackAimName(position)), "L"));
    const double deltaL = (1 - G7Weight(position)) * (averages.CalculateAverage("l_k." + p, 2) - aimL);
    const double weighted = std::fabs(RoundHalfEven(deltaL, 2));
    Append(resultDoc, "ndpc_k_deltaL", weighted);
    averages.AddValue("wdl_k", weighted);
  }
  resultDoc["ndpc_k_target"] =
      TColors::G7NPDC(TNDPC::ndpcK, paperDensity, RealOf(Member(Member(black, "density"), "target")));
  resultDoc["wdl_k"] = Number(averages.CalculateAverage("wdl_k", 2));
  resultDoc["wdl_k_max"] = Number(averages.GetMax("wdl_k"));

  // The paper opens the a* and b* lists of the grey.
  for (const TScorePatch* patch : batchPaper) {
    averages.AddValue("paper_a", patch->lab.a);
    averages.AddValue("paper_b", patch->lab.b);
  }
  Append(resultDoc, "g7_cmy_delta_a", averages.CalculateAverage("paper_a", 2));
  Append(resultDoc, "g7_cmy_delta_b", averages.CalculateAverage("paper_b", 2));

  // Grey: neutral print density, weighted lightness and chroma differences
  // against the grey aims.
  for (const auto& [position, list] : batchG7CMY) {
    const std::string p = std::to_string(position);
    for (const TScorePatch* patch : list) {
      averages.AddValue("ndpc_cmy." + p, patch->cmykK);
      averages.AddValue("l_cmy." + p, patch->lab.L);
      averages.AddValue("a_cmy." + p, patch->lab.a);
      averages.AddValue("b_cmy." + p, patch->lab.b);
    }
    const double factor = 1 - G7Weight(position);
    const TJson& aim = Member(InkTarget(GrayName(position)), "lab_target");
    if (position != 100) {
      Append(resultDoc, "ndpc_cmy", averages.CalculateAverage("ndpc_cmy." + p, 2) - paperDensity);
      const double deltaL = factor * (averages.CalculateAverage("l_cmy." + p, 2) - ElementOf(aim, 0));
      const double weighted = std::fabs(RoundHalfEven(deltaL, 2));
      Append(resultDoc, "ndpc_cmy_deltaL", weighted);
      averages.AddValue("wdl_cmy", weighted);
    }
    const double a = averages.CalculateAverage("a_cmy." + p, 2);
    const double b = averages.CalculateAverage("b_cmy." + p, 2);
    Append(resultDoc, "g7_cmy_delta_a", a);
    Append(resultDoc, "g7_cmy_delta_b", b);
    const double deltaCh = RoundHalfEven(std::hypot(a - ElementOf(aim, 1), b - ElementOf(aim, 2)) * factor, 2);
    Append(resultDoc, "wdch_list", deltaCh);
    averages.AddValue("wdch", deltaCh);
  }
  resultDoc["ndpc_cmy_target"] =
      TColors::G7NPDC(TNDPC::ndpcCMY, paperDensity, RealOf(Member(Member(cmy, "density"), "target")));
  resultDoc["wdl_cmy"] = Number(averages.CalculateAverage("wdl_cmy", 2));
  resultDoc["wdl_cmy_max"] = Number(averages.GetMax("wdl_cmy"));
  resultDoc["wdch"] = Number(averages.CalculateAverage("wdch", 2));
  resultDoc["wdch_max"] = Number(averages.GetMax("wdch"));

  struct TG7Category {
    const char* name;
    const char* ink;
    const char* tolerance;
  };
  static constexpr TG7Category kCategories[] = {
      {"wdl_k", "black", "wdl"},    {"wdl_k_max", "black", "wdl_max"}, {"wdl_cmy", "cmy", "wdl"},
      {"wdl_cmy_max", "cmy", "wdl_max"}, {"wdch", "cmy", "wdch"},       {"wdch_max", "cmy", "wdch_max"}};
  TScoringResult overall;
  TJson& g7 = resultDoc["g7"]["g7"] = TJson::object();
  for (const TG7Category& category : kCategories) {
    const TScoringResult r =
        ScoreValue(category.name, GetTargetArray(category.ink, category.tolerance), RealOf(resultDoc[category.name]), 0);
    if (IsCategoryCounted(category.name)) {
      AddToTotal(r, overall);
      AddToTotal(r, scoreGlobal);
    }
    g7[category.name] = ToJson(r);
  }
  g7["overall"] = ToJson(overall);
}

}  // namespace vel
