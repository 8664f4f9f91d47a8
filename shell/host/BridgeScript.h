#pragma once
// The page script that defines `host`: one wrapper per native function, in
// the table's order, each converting its arguments by kind and sending one
// synchronous request to the bridge server. The server's port and this run's
// token are written into the script; it is injected only into the program's
// own pages.
#include <span>
#include <string>

#include "shell/commands/NativeTable.h"

namespace vel {

std::string BridgeScript(std::span<const TNativeRow> table, int port, const std::string& token);

}  // namespace vel
