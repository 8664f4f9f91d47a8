/*
 * Builds, on first use, the shared table that ties the members of the spot target set record to
 * their JSON names, some of them with a default.
 */
#include "colour/SpotTargetsetDoc.h"

namespace vel {

const TFieldTable<TSpotTargetsetDoc>& TSpotTargetsetDoc::Fields() {
  using S = TSpotTargetsetDoc;
  // The member _type is stored as "type"; the other names match their members.
  static const TFieldTable<S> table(
      Field("_id", &S::_id), Field("_rev", &S::_rev), Field("type", &S::_type).Default("spot-targetset"),
      Field("backing", &S::backing), Field("name", &S::name),
      Field("delta_e_formula", &S::delta_e_formula).Default("CIE 2000"),
      Field("tvi_curve", &S::tvi_curve).Default("ISO 12647-2 : 2004"),
      Field("tvi_formula", &S::tvi_formula).Default("tvi_density"),
      Field("spot_targetset", &S::spot_targetset).Default(true), Field("varnish_targetset", &S::varnish_targetset));
  return table;
}

}  // namespace vel
