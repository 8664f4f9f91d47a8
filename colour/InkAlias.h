#pragma once
// The ink alias table: maps the ink names that scan files carry to the names
// the system uses. Keys are ink names or regular expressions (caseless, UTF-8,
// matched anywhere in the name); values are ink names in which \1, \2 ...
// stand for the capture groups. Keys are tried in the document's order; the
// first key that equals the name or matches it wins.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/Json.h"

namespace vel {

class TInkAliases {
 public:
  // Compiles every key of the alias document once. A key that is no valid
  // expression still counts by equality; its expression is skipped and logged.
  explicit TInkAliases(const TJson& aliases);
  ~TInkAliases();
  TInkAliases(const TInkAliases&) = delete;
  TInkAliases& operator=(const TInkAliases&) = delete;

  // The system's name for the ink; "black", "cyan", "magenta" and "yellow"
  // in any letter case come back lower-cased.
  std::string Resolve(std::string_view name) const;

 private:
  struct TEntry;
  std::vector<TEntry> FEntries;
  void* FMatchContext = nullptr;  // pcre2_match_context_8: the match limits
};

}  // namespace vel
