#pragma once
// Runs one native call on the main thread: finds the row by its exact name,
// reads the arguments and runs the handler inside the one guard of the page
// bridge. Any exception of a handler or a conversion becomes the page's last
// error ("Error calling host function", the function's name, the
// exception's message as the reason) and the call
// returns undefined; nothing is thrown into the page. A name with no row or
// no handler answers undefined.
#include <span>
#include <string_view>

#include "shell/commands/NativeTable.h"

namespace vel {

void DispatchNative(std::span<const TNativeRow> table, std::string_view name, const TJson& arguments,
                    TNativeServices& services, TNativeAnswer::TDeliver deliver);

}  // namespace vel
