#pragma once
// Stores the source folders' latest imports in the "current-report"
// document (its "report_sources" update) off the main loop: one write task
// at a time; what arrives meanwhile waits and is merged per folder the way
// the update merges it (a score of -1 leaves the earlier one), so the stored
// document ends as if every status had been written in turn. Main thread
// only; the task's answer is handled on the given main loop.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/Json.h"
#include "tasks/MainLoop.h"

namespace vel {

class TParallelBase;
class TTaskControl;

class TSourcesStatusWriter {
 public:
  // The stored document, read back after a write.
  using TStored = std::function<void(const TJson& document)>;

  TSourcesStatusWriter(std::string database, std::shared_ptr<IMainLoop> mainLoop, TStored stored);
  ~TSourcesStatusWriter();
  TSourcesStatusWriter(const TSourcesStatusWriter&) = delete;
  TSourcesStatusWriter& operator=(const TSourcesStatusWriter&) = delete;

  // One folder's status: {"source_folder", "job_name", "job_score",
  // "sheet_score", "color", "number"}.
  void Write(const TJson& status);
  // Nothing in flight and nothing waiting.
  bool Idle() const;
  // At shut-down: the write in flight and what waits, within the limit.
  void Finish(std::chrono::milliseconds limit);

  // status merged over an earlier one of the same folder.
  static TJson Merged(const TJson& earlier, const TJson& status);

 private:
  void StartNext();
  // The write task's answer.
  void Handle(const TJson& answer);

  std::string FDatabase;
  std::shared_ptr<IMainLoop> FMainLoop;
  TStored FStored;
  std::vector<TJson> FWaiting;  // one per folder
  TJson FWriting = TJson::array();  // what the task in flight writes
  std::shared_ptr<TTaskControl> FTask;
  std::shared_ptr<TParallelBase> FWorker;
  // Cleared when the writer goes: a late answer finds no writer.
  std::shared_ptr<TSourcesStatusWriter*> FSelf;
};

}  // namespace vel
