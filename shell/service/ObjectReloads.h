#pragma once
// The configuration objects the page lists (target sets, spot target sets,
// presses, scoring sheets, auto-match documents, colours), reloaded one family
// after each change; the reactions to the target-set controller's callback;
// and the target-set commands that run as tasks (clone, file import, CxF job
// template over an existing target set).
//
// Everything runs on the main thread; tasks answer on the main loop. The page
// is reached through two callbacks: a broadcast text and a page error (title,
// content). The object families are those of the command service's data
// store, which this object writes.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Json.h"
#include "couch/ICouchDB.h"
#include "shell/TargetsetsController.h"
#include "shell/service/ReportDataStore.h"
#include "tasks/MainLoop.h"
#include "tasks/TaskValue.h"

namespace vel {

class TParallelBase;
class TTaskControl;

// The open dialog of a target-set import: several existing files.
struct TImportFilesRequest {
  std::string title;
  struct TFilter {
    std::string name;
    std::string mask;
  };
  std::vector<TFilter> filters;
};

// The chosen paths of the import dialog; nothing when cancelled.
using TPickedFiles = std::function<void(const std::optional<std::vector<std::string>>& paths)>;

class ITargetsetImportDialog {
 public:
  virtual ~ITargetsetImportDialog() = default;
  // Shows the dialog and returns; the answer comes later on the main loop.
  // Raises (and never answers) when it cannot open.
  virtual void PickImportFiles(const TImportFilesRequest& request, TPickedFiles answer) = 0;
};

struct TObjectReloadsPage {
  std::function<void(const std::string& message)> broadcast;
  std::function<void(const std::string& title, const std::string& content)> error;
  // The language document's text for an English text; empty when it has none.
  std::function<std::string(const std::string& english)> translate;
};

using TTaskStartParams = std::vector<std::pair<std::string, TTaskValue>>;
using TTaskStatusHandler = std::function<void(const TJson& status)>;
// Starts a task on the pool; its status messages (parsed) reach the handler
// on the main loop.
using TTaskStarter =
    std::function<void(std::shared_ptr<TParallelBase> worker, const TTaskStartParams& params, TTaskStatusHandler handler)>;

// The starter of the running program: the global pool, answers on `loop`.
TTaskStarter PoolTaskStarter(std::shared_ptr<IMainLoop> loop);

class TObjectReloads {
 public:
  // `store`: the data store whose families are reloaded here;
  // `importedTargetset`: where the last file import waits for the page's
  // confirmation (null or {}: none). Both outlive this object.
  // `couch`: the command service's client of the central and colour
  // databases.
  TObjectReloads(TReportDataStore& store, TJson& importedTargetset, ITargetsetsController& controller,
                 TObjectReloadsPage page, TTaskStarter startTask, std::shared_ptr<ITargetsetImportDialog> dialog,
                 ICouchDBPtr couch);

  const TReportDataStore& Objects() const { return FObjects; }

  void ReloadObjects(const std::string& objectType);
  void CallbackTargetsets(TTargetsetCallbackType messageId, const TJson& payload);
  // rawJson {"source", "target"}.
  void CloneTargetset(const std::string& rawJson);
  // Shows the import dialog and returns; the import starts on its answer.
  void ImportTargetset(const std::string& overTargetset);
  // "targetsets": the import waiting for the page's confirmation, else "{}".
  std::string GetPendingImport(const std::string& what) const;
  void DeleteConfigObject(const std::string& docId, const std::string& docRev, const std::string& reloadWhat);
  void LoadColorDocs();

 private:
  std::string Text(const std::string& english) const;
  void ImportChosenFiles(const std::vector<std::string>& chosen, const std::string& overTargetset);

  ITargetsetsController& FController;
  TObjectReloadsPage FPage;
  TTaskStarter FStartTask;
  std::shared_ptr<ITargetsetImportDialog> FDialog;
  ICouchDBPtr FCouch;
  TReportDataStore& FObjects;
  TJson& FImportedTargetset;
  // Dialog and task answers arriving after this object went find it gone.
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

}  // namespace vel
