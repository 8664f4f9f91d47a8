#pragma once
// The job both measurement reader fuzz targets read scans for: a four-unit
// press, a few ink targets, default auto-match settings and aliases, one of
// them a pattern that backtracks badly (the match limits must hold).
#include "colour/Measurement.h"

namespace vel::fuzz {

struct MeasurementJob {
  TPressDoc press;
  TJson it = TJson::parse(R"({"1": {"lab_target": [16, 0, 0]}, "2": {}, "paper": {"deltae": [3]}})");
  TTargetsetDoc targetset;
  TAutoMatchDoc autoMatch;
  TJson aliases = TJson::parse(R"j({"^P(\\d+)": "Pantone \\1", "(a+)+$": "x"})j");
  MeasurementJob() {
    for (const char* ink : {"black", "cyan", "magenta", "yellow"}) {
      TPressUnit unit;
      unit.color_name = ink;
      press.unit_nonperfecting.push_back(unit);
    }
    autoMatch.SetDefaultRaster();
    autoMatch.SetDefaultGrays();
  }
};

}  // namespace vel::fuzz
