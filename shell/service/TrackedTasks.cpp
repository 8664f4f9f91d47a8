#include "shell/service/TrackedTasks.h"

#include <spdlog/spdlog.h>

#include <exception>

namespace vel {

void ForgetEndedTasks(TTrackedTasks& tasks) {
  std::erase_if(tasks, [](const auto& task) { return task->WaitFor(std::chrono::milliseconds(0)); });
}

void EndTrackedTasks(TTrackedTasks& tasks, std::chrono::milliseconds limit, std::string_view owner) {
  for (const auto& task : tasks) {
    try {
      if (!task->Terminate(limit))
        spdlog::warn("A task of the {} ('{}') did not end within {} ms", owner, task->Name(), limit.count());
    } catch (const std::exception& e) {
      spdlog::warn("Ending a task of the {} ('{}') failed: {}", owner, task->Name(), e.what());
    }
  }
  tasks.clear();
}

}  // namespace vel
