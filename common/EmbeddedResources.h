#pragma once
// Files of resources/ compiled into the program, found by lower-case name.
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vel {

namespace resdetail {
struct EmbeddedEntry {
  const char* name;
  const char* data;
  std::size_t size;
};
extern const EmbeddedEntry kEntries[];
extern const std::size_t kEntryCount;
}  // namespace resdetail

// The bytes of the resource of that name (case does not matter): either the
// file name up to its first dot or its path below resources/.
std::optional<std::string_view> FindEmbeddedResource(std::string_view name);

// Every resource name, sorted.
std::vector<std::string_view> EmbeddedResourceNames();

}  // namespace vel
