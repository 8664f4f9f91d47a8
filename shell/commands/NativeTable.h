#pragma once
// The native functions of the page's `host` object, in the order the page
// script declares them: name, the wrapper's parameter list, the kinds its
// arguments are read in, the kind of its result and the handler that does the
// work. The page script and the dispatch are both made from this table.
#include <span>
#include <string_view>

#include "shell/commands/NativeCall.h"

namespace vel {

// Argument kinds, one letter per position: 's' text, 'i' 32-bit integer,
// 'd' real, 'b' Boolean, 'o' JSON object given as text.
enum class TResultKind { None, Text, JsonObjectText, JsonArrayText, Integer, Real, Boolean };

using TNativeHandler = TNativeResult (*)(TNativeCall& call);

struct TNativeRow {
  std::string_view name;
  std::string_view params;  // as the wrapper declares them, e.g. "name, content"
  std::string_view args;    // argument kinds by position
  TResultKind result;
  TNativeHandler handler;   // nullptr: the name has no command (undefined)
};

// The program's table.
std::span<const TNativeRow> NativeTable();

// The row of that name (exact, with case) in a table, nullptr for none.
const TNativeRow* FindNativeRow(std::span<const TNativeRow> table, std::string_view name);

}  // namespace vel
