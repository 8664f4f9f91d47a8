#pragma once
// The field table of a document attachment entry, so records can hold
// attachments ("_attachments" members) as nested records.
#include "couch/CouchDBAttachment.h"
#include "documents/JsonMapping.h"

namespace vel {

template <>
struct TRecordFields<TCouchDBAttachment> {
  static const TFieldTable<TCouchDBAttachment>& Get();
};

}  // namespace vel
