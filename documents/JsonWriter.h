#pragma once
// The JSON text this system writes: compact, and pure ASCII so that request
// bodies reach the database unchanged. Every character above code 126 is
// written as \u with four lower-case hexadecimal digits (surrogate pairs
// beyond the basic plane); bytes that are not UTF-8 become U+FFFD.
#include <string>

#include "documents/JsonMapping.h"

namespace vel {

std::string WriteJson(const ordered_json& value);

// The JSON text of a record.
template <MappedRecord R>
std::string WriteJson(const R& record) {
  return WriteJson(ToJson(record));
}

}  // namespace vel
