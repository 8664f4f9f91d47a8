/*
 * Queues folder statuses and writes them in batches through a background task. Write merges a
 * status into the queue, StartNext turns the whole queue into one task, and Handle takes the
 * task's answer, frees the slot and starts the next batch. FTask marks the slot as taken, so a
 * second task is not started beside it. Finish drives the same cycle by waiting instead of through
 * the main loop.
 */
#include "shell/intake/SourcesStatusWriter.h"

#include <spdlog/spdlog.h>

#include "documents/ConfigDesign.h"
#include "tasks/ParallelBase.h"
#include "tasks/TaskControl.h"

namespace vel {

namespace {

constexpr const char* kDocumentId = "current-report";

// Writes the statuses of "Statuses" (a JSON array) one after the other and
// answers the document as stored afterwards ("document").
class TWriteSourcesStatus : public TParallelBase {
 public:
  void Start() override {
    const std::string database = Parameters()["Database"].AsString();
    const TJson statuses = TJson::parse(Parameters()["Statuses"].AsString());
    for (const TJson& status : statuses)
      FCouch->UpdateDocument(database, kConfigDesign, "report_sources", kDocumentId, status);
    // Read after the last update, so the answer holds the whole batch.
    currentStatus["document"] = FCouch->GetDocument(database, kDocumentId);
    SetStatus("done");
  }
};

bool LeavesScore(const TJson& status, const char* key) {
  const auto it = status.find(key);
  return it != status.end() && it->is_number() && it->get<double>() == -1;
}

}  // namespace

TSourcesStatusWriter::TSourcesStatusWriter(std::string database, std::shared_ptr<IMainLoop> mainLoop, TStored stored)
    : FDatabase(std::move(database)),
      FMainLoop(std::move(mainLoop)),
      FStored(std::move(stored)),
      FSelf(std::make_shared<TSourcesStatusWriter*>(this)) {}

TSourcesStatusWriter::~TSourcesStatusWriter() {
  // Dropped before the task is terminated, so that a message delivered later cannot lock the
  // pointer and reach a dead writer.
  FSelf.reset();
  if (FTask) FTask->Terminate(std::chrono::milliseconds(0));
}

// With an earlier job_score of 80 and a new status of job_score -1 and sheet_score 90, the result
// has 80 and 90. Other fields come from the new status, and a -1 with no earlier score stays.
TJson TSourcesStatusWriter::Merged(const TJson& earlier, const TJson& status) {
  TJson merged = status;
  for (const char* score : {"job_score", "sheet_score"})
    if (LeavesScore(status, score) && earlier.contains(score)) merged[score] = earlier[score];
  return merged;
}

void TSourcesStatusWriter::Write(const TJson& status) {
  const TJson folder = status.value("source_folder", TJson());
  bool merged = false;
  for (TJson& waiting : FWaiting) {
    // Only waiting statuses are merged. One for a folder already being written is queued anew,
    // since the task has its own copy of the batch.
    if (waiting.value("source_folder", TJson()) != folder) continue;
    waiting = Merged(waiting, status);
    merged = true;
  }
  if (!merged) FWaiting.push_back(status);
  if (!FTask) StartNext();
}

bool TSourcesStatusWriter::Idle() const { return !FTask && FWaiting.empty(); }

void TSourcesStatusWriter::StartNext() {
  if (FWaiting.empty()) return;
  FWriting = TJson::array();
  for (TJson& status : FWaiting) FWriting.push_back(std::move(status));
  FWaiting.clear();
  FWorker = std::make_shared<TWriteSourcesStatus>();
  auto task = TTaskControl::Create(FWorker, "WriteSourcesStatus", FMainLoop);
  task->SetParameter("Database", FDatabase);
  task->SetParameter("Statuses", WriteJson(FWriting));
  task->OnMessage([self = std::weak_ptr<TSourcesStatusWriter*>(FSelf)](TTaskControl&, const TTaskMessage& msg) {
    if (const auto writer = self.lock()) (*writer)->Handle(TJson::parse(msg.Data, nullptr, false));
  });
  FTask = task;
  task->Schedule();
}

void TSourcesStatusWriter::Handle(const TJson& answer) {
  if (!answer.is_object()) return;
  if (answer.value("error", false)) {
    for (const TJson& status : FWriting)
      spdlog::error("The status of source folder {} was not stored: {}", status.value("source_folder", ""),
                    answer.value("status", TJson()).dump());
  } else if (answer.value("status", "") == "done") {
    // FTask is still set here, so a Write made from this callback only queues its status, and
    // StartNext below picks it up.
    if (FStored) FStored(answer.value("document", TJson::object()));
  } else {
    // Neither an error nor the end: the task is still running and keeps its slot.
    return;
  }
  FTask.reset();
  FWorker.reset();
  FWriting = TJson::array();
  StartNext();
}

void TSourcesStatusWriter::Finish(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!Idle()) {
    if (!FTask) {
      StartNext();
      continue;
    }
    // One deadline covers all batches: of a 5000 ms limit, a first write taking 3000 ms leaves
    // 2000 ms for the next.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !FTask->WaitFor(left)) break;
    // Its answer is handled here; the copy posted to the main loop is not.
    FTask->Terminate(std::chrono::milliseconds(0));
    const TJson answer = FWorker->CurrentStatus();
    // Handle ignores an answer that is neither done nor an error and would leave FTask set, so
    // such an ending is turned into an error to let the loop go on.
    Handle(answer.value("status", "") == "done" || answer.value("error", false)
               ? answer
               : TJson{{"error", true}, {"status", "ended without an answer"}});
  }
  if (!Idle()) spdlog::warn("The status of the source folders was not all stored before shut-down");
}

}  // namespace vel
