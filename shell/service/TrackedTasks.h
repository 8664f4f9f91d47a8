#pragma once
// The tasks a family of the command service keeps until they end: ended ones
// are dropped as new ones start, the rest end when the service shuts down.
#include <chrono>
#include <memory>
#include <string_view>
#include <vector>

#include "tasks/TaskControl.h"

namespace vel {

using TTrackedTasks = std::vector<std::shared_ptr<TTaskControl>>;

// Drops the tasks that have ended: they need no ending at shut-down.
void ForgetEndedTasks(TTrackedTasks& tasks);

// Ends every task, waiting at most `limit` for each, and empties the list.
// A task that does not end in time or fails to end is logged with `owner`
// (which commands started it); shut-down goes on.
void EndTrackedTasks(TTrackedTasks& tasks, std::chrono::milliseconds limit, std::string_view owner);

}  // namespace vel
