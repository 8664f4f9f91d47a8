#pragma once
// JSON members of the shared colour records: one member per field, keyed by
// the field name; the dominant density's channel reads and writes "K" when
// empty.
#include "colour/ColorTypes.h"
#include "documents/JsonMapping.h"

namespace vel {

template <>
struct TRecordFields<TLAB> {
  static const TFieldTable<TLAB>& Get();
};
template <>
struct TRecordFields<TLCH> {
  static const TFieldTable<TLCH>& Get();
};
template <>
struct TRecordFields<TXYZ> {
  static const TFieldTable<TXYZ>& Get();
};
template <>
struct TRecordFields<TCMYK> {
  static const TFieldTable<TCMYK>& Get();
};
template <>
struct TRecordFields<TRGB> {
  static const TFieldTable<TRGB>& Get();
};
template <>
struct TRecordFields<TDominantDensity> {
  static const TFieldTable<TDominantDensity>& Get();
};

}  // namespace vel
