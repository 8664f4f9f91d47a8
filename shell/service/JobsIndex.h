#pragma once
// The page's list of jobs: the JSON text the job-list loading task read from
// the jobs index database, kept for the page ("GetJobs"), and the start of
// job deletions. Loads and deletions run as background tasks; the index only
// starts them and keeps the result. Main thread only; task messages arrive on
// the main loop.
//
// Only the load started last may set the list: the answer of an earlier,
// slower load is dropped. A load that ends in an error status keeps the last
// list and raises "Error loading jobs".
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "shell/service/PageEvents.h"
#include "tasks/MainLoop.h"
#include "tasks/TaskControl.h"

namespace vel {

class TJobsIndex {
 public:
  // dbName: the jobs index database. mainLoop: where task messages are
  // handled (nullptr: the default main loop). destroyWait: how long the
  // destructor waits for a running load to end.
  TJobsIndex(std::string dbName, IPageEvents& page, std::shared_ptr<IMainLoop> mainLoop = nullptr,
             std::chrono::milliseconds destroyWait = std::chrono::seconds(5));
  // Cancels and terminates a running load, waiting at most destroyWait; no
  // message of any task started here is handled afterwards.
  ~TJobsIndex();
  TJobsIndex(const TJobsIndex&) = delete;
  TJobsIndex& operator=(const TJobsIndex&) = delete;

  // Starts the job-list loading task on a thread of its own for the jobs
  // index, on the remote host's server in remote mode; every message of the
  // task goes to callback (normally CallbackLoadAllJobs). The new load
  // becomes the kept one.
  void LoadAllJobs(TParallelCallback callback);
  // A message of a load: the job list of the kept load replaces the list and
  // "loaded:jobs" is broadcast; an error status raises "Error loading jobs"
  // and keeps the list; messages of earlier loads are dropped.
  void CallbackLoadAllJobs(TTaskControl& task, const TTaskMessage& msg);
  // Starts the deletion of the jobs named in rawIds (JSON array text) from
  // the jobs index specificDB ("" for the default index). Each message of
  // the deletion calls reloadJobsStats; its final message also reloads the
  // list (through the last callback given to LoadAllJobs, else
  // CallbackLoadAllJobs), and a failure raises "Error deleting jobs" with the
  // task's status text.
  void DeleteJobs(const std::string& rawIds, const std::string& specificDB, std::function<void()> reloadJobsStats);

  const std::string& GetJobsList() const { return FJobsList; }
  const std::string& DBName() const { return FDBName; }

 private:
  // Wraps a handler so that it is not called once the index is gone.
  TParallelCallback WhileAlive(TParallelCallback handler) const;

  std::string FDBName;
  std::string FJobsList = "[]";
  std::shared_ptr<TTaskControl> taskLoadAllJobs;

  IPageEvents& FPage;
  std::shared_ptr<IMainLoop> FMainLoop;
  std::chrono::milliseconds FDestroyWait;
  TParallelCallback FLoadCallback;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace vel
