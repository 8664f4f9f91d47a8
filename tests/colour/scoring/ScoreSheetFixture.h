/*
 * Supplies score sheet tests with input that is valid as soon as it is built, leaving only the
 * patches to fill in. A test may edit the public JSON members, appends patches through Solid, Tint
 * or Add, and then calls Score. Score turns the measurement into JSON at that moment, so a patch
 * added afterwards shows up only in a further call.
 */
#pragma once
// A small job for the score sheet tests: a four-colour press, ink targets,
// scoring rules and a processed measurement to which tests add the patches
// they need.
#include <string>

#include "colour/ScoringCalculator.h"
#include "documents/MeasurementProcessed.h"

namespace vel::test {

// A category of the scoring rules.
inline TJson ScoringCategory(bool enabled, bool visible, bool informative, TJson values) {
  // Each inner pair starts with a string, so the JSON library builds an object here, while a plain
  // number list such as {5, 3, 0} arrives as an array.
  return {{"enabled", enabled}, {"visible", visible}, {"informative", informative}, {"values", std::move(values)}};
}

struct TScoreSheetJob {
  TJson press = TJson::parse(R"({
    "perfector_position": 0,
    "unit_nonperfecting": [{"color_name": "black"}, {"color_name": "cyan"}, {"color_name": "magenta"},
                           {"color_name": "yellow"}],
    "inkkeys": {}
  })");
  // Only cyan and magenta carry a dotgain target, so a tint of black or yellow has none to be
  // compared with. Paper has one deltae limit where the inks have two.
  TJson inktargets = TJson::parse(R"({
    "1": {"color_id": "black", "deltae": [5, 6], "lab_target": [16, 0, 0]},
    "2": {"color_id": "cyan", "deltae": [5, 6], "lab_target": [55, -37, -50],
          "dotgain": {"targets": [{"point": 50, "target": 14, "tolerance": [3, 5]}]}},
    "3": {"color_id": "magenta", "deltae": [5, 6], "lab_target": [48, 74, -3],
          "dotgain": {"targets": [{"point": 50, "target": 14, "tolerance": [3, 5]}]}},
    "4": {"color_id": "yellow", "deltae": [5, 6], "lab_target": [89, -5, 93]},
    "paper": {"color_id": "paper", "deltae": [3], "lab_target": [95, 0, -2]}
  })");
  // midtone_spread and triquarter_dotgain are enabled but not visible, which keeps the two flags
  // apart in a test.
  TJson scoring = TJson{{"cmyk_deltae", ScoringCategory(true, true, false, {5, 3, 0})},
                        {"spot_deltae", ScoringCategory(true, true, false, {5, 3, 0})},
                        {"rgb_deltae", ScoringCategory(true, true, false, {3, 1, 0})},
                        {"midtone_spread", ScoringCategory(true, false, false, {3, 2, 0})},
                        {"midtone_spread_tolerance", {{"target", 0}, {"tolerance", {2, 4, 6}}}},
                        {"half_dotgain", ScoringCategory(true, true, false, {3, 1, 0})},
                        {"triquarter_dotgain", ScoringCategory(true, false, false, {2, 1, 0})},
                        {"color_codes", {68, 58, 0}}};
  TMeasurementProcessed measurement;

  TScoreSheetJob() {
    measurement.Number = 7;
    measurement.Side = "Front";
    measurement.User = "operator";
    measurement.Timestamp = "2024-05-21T14:07:32";
    measurement.SheetCounter = 1234;
  }

  TPatchProcessed& Add(const std::string& type, const std::string& ink, int unit, int key = 1) {
    // Finish with the returned reference before the next Add, since a growing container may move
    // its elements.
    TPatchProcessed& patch = measurement.Patches.emplace_back();
    // The size is read after the append, so numbering starts at 1.
    patch.Number = static_cast<int>(measurement.Patches.size());
    patch.PatchType = type;
    patch.InkName = ink;
    patch.UnitNumber = unit;
    patch.Key = key;
    return patch;
  }
  TPatchProcessed& Solid(const std::string& ink, int unit, double deltaE, int key = 1) {
    TPatchProcessed& patch = Add("Solid", ink, unit, key);
    patch.DeltaE = deltaE;
    return patch;
  }
  TPatchProcessed& Tint(const std::string& ink, int unit, int position, const std::string& zone, double value,
                        int key = 1) {
    TPatchProcessed& patch = Add("TVI", ink, unit, key);
    patch.TVIPosition = position;
    patch.TVIZone = zone;
    patch.TVICalculatedValue = value;
    return patch;
  }

  TJson Score(bool scca = false) const {
    TScoringCalculator calculator;
    return calculator.GenerateScoreSheet(press, inktargets, scoring, ToJson(measurement), scca);
  }
};

}  // namespace vel::test
