/*
 * Creates tasks whose messages arrive as parsed statuses, starts them, and keeps them in a list
 * owned by the caller. Each tracked start first clears ended tasks from that list, so it does not
 * grow with finished work. At shut-down the remaining tasks are ended one after another.
 */
#include "shell/service/TrackedTasks.h"

#include <spdlog/spdlog.h>

#include <exception>

#include "shell/service/TaskStatus.h"

namespace vel {

void ForgetEndedTasks(TTrackedTasks& tasks) {
  // A wait of 0 ms only asks whether the task has ended, so the caller is not held up by running
  // ones.
  std::erase_if(tasks, [](const auto& task) { return task->WaitFor(std::chrono::milliseconds(0)); });
}

std::shared_ptr<TTaskControl> CreateStatusTask(std::shared_ptr<TParallelBase> worker,
                                               const std::vector<std::pair<std::string, TTaskValue>>& params,
                                               std::function<void(const TJson& status)> handler,
                                               std::shared_ptr<IMainLoop> loop) {
  auto task = TTaskControl::Create(std::move(worker), "", std::move(loop));
  for (const auto& [name, value] : params) task->SetParameter(name, value);
  task->OnMessage([handler = std::move(handler)](TTaskControl&, const TTaskMessage& msg) {
    handler(ParseTaskStatus(msg.Data));
  });
  return task;
}

std::shared_ptr<TTaskControl> StartTrackedStatusTask(TTrackedTasks& tasks, std::shared_ptr<TParallelBase> worker,
                                                     const std::vector<std::pair<std::string, TTaskValue>>& params,
                                                     std::function<void(const TJson& status)> handler,
                                                     std::shared_ptr<IMainLoop> loop, bool ownThread) {
  ForgetEndedTasks(tasks);
  auto task = CreateStatusTask(std::move(worker), params, std::move(handler), std::move(loop));
  if (ownThread)
    task->Run();
  else
    task->Schedule();
  // Added only after the start call returned: a task whose start throws does not enter the list.
  tasks.push_back(task);
  return task;
}

void EndTrackedTasks(TTrackedTasks& tasks, std::chrono::milliseconds limit, std::string_view owner) {
  for (const auto& task : tasks) {
    // The try sits inside the loop so that one failing task does not keep the rest from being
    // ended. Waits add up: three tasks with a limit of 500 ms can take 1.5 s.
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
