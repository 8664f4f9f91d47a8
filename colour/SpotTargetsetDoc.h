#pragma once
// The document of a spot-colour target set (type "spot-targetset"); its ink
// targets are stored as separate documents beside it.
#include <string>

#include "documents/JsonMapping.h"

namespace vel {

struct TSpotTargetsetDoc {
  std::string _id;
  std::string _rev;
  std::string _type;  // "type": "spot-targetset"
  std::string backing;
  std::string name;
  std::string delta_e_formula;  // "CIE 2000" when empty
  std::string tvi_curve;
  std::string tvi_formula;
  bool spot_targetset = true;  // always written and read as true
  bool varnish_targetset = false;

  TUndeclaredMembers undeclared;  // members of the stored document not declared here

  static const TFieldTable<TSpotTargetsetDoc>& Fields();
};

}  // namespace vel
