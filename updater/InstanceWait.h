#pragma once
// Files of the application are replaced only while it does not run: the
// updater takes the application's single-instance lock (waiting for the
// running application to release it) and holds it for the install, so the
// application cannot start in the middle either.
#include <chrono>
#include <memory>
#include <string>

#include "common/SingleInstance.h"

namespace vel {

// Waits until the lock in folder (empty: the application's runtime folder) is
// free and returns it held. Throws EGeneralError when timeLimit passes first.
std::unique_ptr<TSingleInstance> WaitForInstanceRelease(const std::string& folder,
                                                        std::chrono::milliseconds timeLimit);

}  // namespace vel
