#pragma once
// Whether a failure means the database could not be reached (no connection,
// a time limit, a server error) rather than something wrong with what was
// asked: a scan refused for it is kept and tried again later.
#include <exception>

#include "common/Json.h"

namespace vel {

bool IsDatabaseUnreachable(const std::exception_ptr& failure);

// Inside a handler: marks the status object with "unreachable": true when the
// failure being handled is one of those.
void MarkWhenUnreachable(TJson& status);

}  // namespace vel
