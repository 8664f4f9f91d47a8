/*
 * Maps the auto-match document to its JSON members, looks up grey codes and fills in a standard
 * raster. The field table is built on the first call and shared by later ones.
 */
#include "documents/AutoMatchDoc.h"

#include "documents/DocText.h"

namespace vel {

const TFieldTable<TAutoMatchDoc>& TAutoMatchDoc::Fields() {
  using A = TAutoMatchDoc;
  static const TFieldTable<A> table(
      Field("_id", &A::_id), Field("_rev", &A::_rev), Field("type", &A::_type).Default("automatch"),
      Field("name", &A::name), Field("press", &A::press), Field("targetset", &A::targetset),
      Field("spot_targetset", &A::spot_targetset), Field("spot_tolerances", &A::spot_tolerances),
      Field("scoring", &A::scoring), Field("tvi_version", &A::tvi_version).Default("ISO 12647-2 : 2004"),
      Field("tvi_curve", &A::tvi_curve).Default("C"), Field("raster", &A::raster), Field("grays", &A::grays));
  return table;
}

std::string TAutoMatchDoc::ReturnGrayCode(const TAutoMatchDoc& doc, const std::string& grayPos) {
  int tint = 0;
  // Text that can't be parsed is looked up as tint 0 and raises no error here.
  if (!doctext::ParseInt(doctext::Trim(grayPos), tint)) tint = 0;
  return doc.grays.GrayCodeOf(tint);
}

void TAutoMatchDoc::SetDefaultRaster() {
  // Adding as long long keeps five large tints from overflowing an int.
  const long long sum = static_cast<long long>(raster.HighLight) + raster.Quarter + raster.Half +
                        raster.TriQuarter + raster.Shadow;
  // A raster with only Quarter set to 30 sums to 30 and is left as it is; the missing tints are
  // not filled in.
  if (sum != 0) return;
  raster = {0, 25, 40, 80, 0};
}

}  // namespace vel
