#pragma once
// The ink-target document: everything one ink is compared with (density,
// CIELAB, tone value, spectrum and G7 targets with their tolerances).
#include <cstdint>
#include <string>
#include <vector>

#include "colour/ColorTypes.h"
#include "documents/ColorRecordsJson.h"
#include "documents/JsonMapping.h"

namespace vel {

struct TInkTargetDeltaE {
  double target = 0;
  std::vector<double> tolerance;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TInkTargetDeltaE>& Fields();
};

struct TInkTargetDensity {
  double target = 0;  // front
  double target_back = 0;
  double target_before_bm = 0;  // the targets before a best-match change
  double target_back_before_bm = 0;
  std::vector<double> tolerance;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TInkTargetDensity>& Fields();
};

struct TInkTargetLab {
  std::vector<double> target;  // L, a, b

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TInkTargetLab>& Fields();
};

struct TInkTargetDotgainDisplay {
  std::int32_t point = 0;  // tint percentage
  double target = 0;
  std::vector<double> tolerance;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TInkTargetDotgainDisplay>& Fields();
};

struct TInkTargetDotgain {
  std::string curve;
  std::vector<TInkTargetDotgainDisplay> targets;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TInkTargetDotgain>& Fields();
};

struct TInkTargetSpectrum {
  std::int32_t start = 0;  // nm
  std::int32_t step = 0;   // nm
  TRemission colorimetric;
  TRemission densiometric;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TInkTargetSpectrum>& Fields();
};

struct TG7NDPC {
  double HC = 0, HR = 0, SC = 0;

  TUndeclaredMembers undeclared;  // members of the stored object not declared here

  static const TFieldTable<TG7NDPC>& Fields();
};

struct TG7LAB {
  TLAB HC, HR, SC;

  static const TFieldTable<TG7LAB>& Fields();
};

struct TInkTargetDoc {
  std::string _id;
  std::string _rev;
  std::string _type;  // "type": "inktarget"
  std::int32_t unit_number = 0;  // printing unit in a job database, 0 elsewhere
  std::string targetset_id;
  std::string color;
  std::string color_type;
  std::string color_id;
  std::string color_lowercase;
  std::string channel;  // "C", "M", "Y" or "K"
  std::string hex;
  std::string hex_text;
  std::string dominant_channel;
  TInkTargetDeltaE delta_e;
  TInkTargetDeltaE delta_h;
  TInkTargetDensity density;
  TInkTargetLab lab;
  TInkTargetLab lab_standard;
  TInkTargetDotgain dotgain;
  std::vector<std::int32_t> rgb;
  TInkTargetSpectrum spectrum;
  std::string link;
  std::string delta_e_formula;
  std::string tvi_formula;
  double ndpc_100 = 0;
  TG7NDPC ndpc_tones;
  TInkTargetDeltaE wdl;
  TInkTargetDeltaE wdl_max;
  TInkTargetDeltaE wdch;
  TInkTargetDeltaE wdch_max;
  TG7LAB lab_g7;

  TUndeclaredMembers undeclared;  // members of the stored document not declared here

  static const TFieldTable<TInkTargetDoc>& Fields();

  // From ink-target values keyed by unit number: per unit number (keys that
  // are not a whole number above 0 are skipped) an object of tone value
  // targets keyed by tint point, {"1": {"50": 14.5, ...}, ...}.
  static ordered_json GetDotgainTargets(const ordered_json& inktargetsView);
};

}  // namespace vel
