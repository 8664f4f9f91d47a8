#pragma once
// A task's message as the command service reads it: a JSON status object
// with "status" (a progress text, "done", or the failure's text) and
// "error" (true when the task failed).
#include <string>

#include "common/Json.h"

namespace vel {

// The status a task's message carries; a message that is no JSON becomes a
// failed status (and is logged), so a handler always gets an object to read.
TJson ParseTaskStatus(const std::string& data);

// The task failed.
bool IsTaskError(const TJson& status);

// The task finished its work.
bool IsTaskDone(const TJson& status);

// The text a failed task answered; its whole status when it carries none.
std::string TaskFailureText(const TJson& status);

}  // namespace vel
