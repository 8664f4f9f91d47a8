#pragma once
// The tasks a family of the command service keeps until they end: ended ones
// are dropped as new ones start, the rest end when the service shuts down.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/Json.h"
#include "tasks/MainLoop.h"
#include "tasks/TaskControl.h"
#include "tasks/TaskValue.h"

namespace vel {

using TTrackedTasks = std::vector<std::shared_ptr<TTaskControl>>;

// A task with its parameters whose messages reach `handler` on `loop` as
// parsed statuses (see TaskStatus.h); the caller starts it.
std::shared_ptr<TTaskControl> CreateStatusTask(std::shared_ptr<TParallelBase> worker,
                                               const std::vector<std::pair<std::string, TTaskValue>>& params,
                                               std::function<void(const TJson& status)> handler,
                                               std::shared_ptr<IMainLoop> loop);

// Such a task, started on the pool (or on a thread of its own) and kept in
// `tasks` after the ended ones there are dropped.
std::shared_ptr<TTaskControl> StartTrackedStatusTask(TTrackedTasks& tasks, std::shared_ptr<TParallelBase> worker,
                                                     const std::vector<std::pair<std::string, TTaskValue>>& params,
                                                     std::function<void(const TJson& status)> handler,
                                                     std::shared_ptr<IMainLoop> loop, bool ownThread);

// Drops the tasks that have ended: they need no ending at shut-down.
void ForgetEndedTasks(TTrackedTasks& tasks);

// Ends every task, waiting at most `limit` for each, and empties the list.
// A task that does not end in time or fails to end is logged with `owner`
// (which commands started it); shut-down goes on.
void EndTrackedTasks(TTrackedTasks& tasks, std::chrono::milliseconds limit, std::string_view owner);

}  // namespace vel
