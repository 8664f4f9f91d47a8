/*
 * Looks up resources in the compiled-in table kEntries and hands out views of its names and data
 * without copying them.
 */
#include "common/EmbeddedResources.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace vel {

std::optional<std::string_view> FindEmbeddedResource(std::string_view name) {
  std::string key(name);
  std::transform(key.begin(), key.end(), key.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto* begin = resdetail::kEntries;
  const auto* end = resdetail::kEntries + resdetail::kEntryCount;
  // The binary search needs kEntries sorted by name in byte order. It stops at the first name not
  // below the key, which may be a different one, hence the comparison afterwards.
  const auto* it = std::lower_bound(begin, end, key, [](const resdetail::EmbeddedEntry& e, const std::string& k) {
    return std::string_view(e.name) < k;
  });
  if (it == end || std::string_view(it->name) != key) return std::nullopt;
  return std::string_view(it->data, it->size);
}

std::vector<std::string_view> EmbeddedResourceNames() {
  std::vector<std::string_view> names;
  names.reserve(resdetail::kEntryCount);
  for (std::size_t i = 0; i < resdetail::kEntryCount; ++i) names.emplace_back(resdetail::kEntries[i].name);
  return names;
}

}  // namespace vel
