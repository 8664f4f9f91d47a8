/*
 * Binds the members of the shared colour records to their JSON names, one table for each record
 * type. Each Get builds its table on the first call and then returns a reference to that same
 * object, so callers may keep the reference. Renaming a string here changes the stored format,
 * while renaming a record's field does not.
 */
#include "documents/ColorRecordsJson.h"

namespace vel {

const TFieldTable<TLAB>& TRecordFields<TLAB>::Get() {
  static const TFieldTable<TLAB> table(Field("L", &TLAB::L), Field("a", &TLAB::a), Field("b", &TLAB::b));
  return table;
}

const TFieldTable<TLCH>& TRecordFields<TLCH>::Get() {
  static const TFieldTable<TLCH> table(Field("L", &TLCH::L), Field("C", &TLCH::C), Field("h", &TLCH::h));
  return table;
}

const TFieldTable<TXYZ>& TRecordFields<TXYZ>::Get() {
  static const TFieldTable<TXYZ> table(Field("X", &TXYZ::X), Field("Y", &TXYZ::Y), Field("Z", &TXYZ::Z));
  return table;
}

const TFieldTable<TCMYK>& TRecordFields<TCMYK>::Get() {
  static const TFieldTable<TCMYK> table(Field("C", &TCMYK::C), Field("M", &TCMYK::M), Field("Y", &TCMYK::Y),
                                        Field("K", &TCMYK::K));
  return table;
}

const TFieldTable<TRGB>& TRecordFields<TRGB>::Get() {
  static const TFieldTable<TRGB> table(Field("R", &TRGB::R), Field("G", &TRGB::G), Field("B", &TRGB::B));
  return table;
}

const TFieldTable<TDominantDensity>& TRecordFields<TDominantDensity>::Get() {
  // Channel has a default because an empty channel stands for "K"; Value has none.
  static const TFieldTable<TDominantDensity> table(Field("Value", &TDominantDensity::Value),
                                                   Field("Channel", &TDominantDensity::Channel).Default("K"));
  return table;
}

}  // namespace vel
