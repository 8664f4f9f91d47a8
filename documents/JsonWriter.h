#pragma once
// JSON text of values and records, written by the program's one JSON writer.
// A record's text is written straight from its fields, without building its
// JSON first; the bytes are the same.
#include <string>

#include "common/Json.h"
#include "documents/JsonMapping.h"

namespace vel {

// The JSON text of a record.
template <MappedRecord R>
std::string WriteJson(const R& record) {
  std::string text;
  try {
    TRecordFields<R>::Get().WriteText(record, text);
  } catch (jsonmap::TNonFiniteNumber& error) {
    RaiseNonFiniteNumber(error.path);
  }
  return text;
}

// The text a document record is saved as: its JSON text without an empty
// "_rev" (a document that is saved for the first time has none).
template <MappedRecord R>
std::string WriteDocumentJson(const R& record) {
  std::string text;
  try {
    TRecordFields<R>::Get().WriteText(record, text, true);
  } catch (jsonmap::TNonFiniteNumber& error) {
    RaiseNonFiniteNumber(error.path);
  }
  return text;
}

}  // namespace vel
