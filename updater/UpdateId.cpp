/*
 * Accepts an id by testing its length and comparing each character with fixed ASCII ranges,
 * independent of the locale.
 */
#include "updater/UpdateId.h"

#include <algorithm>

namespace vel {

bool IsValidUpdateId(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

}  // namespace vel
