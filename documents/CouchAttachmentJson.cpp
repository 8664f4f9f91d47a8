/*
 * Ties the JSON member names of an attachment entry to the struct's fields in one table, built on
 * the first call and then shared.
 */
#include "documents/CouchAttachmentJson.h"

namespace vel {

const TFieldTable<TCouchDBAttachment>& TRecordFields<TCouchDBAttachment>::Get() {
  using A = TCouchDBAttachment;
  static const TFieldTable<A> table(Field("content_type", &A::content_type), Field("length", &A::length),
                                    Field("revpos", &A::revpos), Field("digest", &A::digest),
                                    Field("stub", &A::stub));
  return table;
}

}  // namespace vel
