#pragma once
// JSON text of values and records, written by the program's one JSON writer.
#include <string>

#include "common/Json.h"
#include "documents/JsonMapping.h"

namespace vel {

// The JSON text of a record.
template <MappedRecord R>
std::string WriteJson(const R& record) {
  return WriteJson(ToJson(record));
}

}  // namespace vel
