#pragma once
// JSON text of values and records, written by the program's one JSON writer.
// A record's text is written straight from its fields, without building its
// JSON first; the bytes are the same.
#include <string>

#include "common/Json.h"
#include "documents/JsonMapping.h"

namespace vel {

namespace jsonmap {

// The record's text in one string that is allocated once in most cases:
// records of one kind written one after the other have texts of about the
// same size, so room for a little more than the last one on this thread is
// made at the start.
template <MappedRecord R>
std::string WriteRecordText(const R& record, bool withoutEmptyRevision) {
  static thread_local std::size_t lastSize = 0;
  std::string text;
  try {
    TTextOut out(text, lastSize + lastSize / 8);
    TRecordFields<R>::Get().WriteText(record, out, withoutEmptyRevision);
  } catch (TNonFiniteNumber& error) {
    RaiseNonFiniteNumber(error.path);
  }
  lastSize = text.size();
  return text;
}

}  // namespace jsonmap

// The JSON text of a record.
template <MappedRecord R>
std::string WriteJson(const R& record) {
  return jsonmap::WriteRecordText(record, false);
}

// The text a document record is saved as: its JSON text without an empty
// "_rev" (a document that is saved for the first time has none).
template <MappedRecord R>
std::string WriteDocumentJson(const R& record) {
  return jsonmap::WriteRecordText(record, true);
}

}  // namespace vel
