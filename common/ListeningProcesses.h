#pragma once
// Which processes listen on a TCP port of this machine (those whose open
// files this process may read: its own user's).
#include <sys/types.h>
#include <vector>

namespace vel {

std::vector<pid_t> ProcessesListeningOn(int port);

}  // namespace vel
