#pragma once
// The configuration objects the page lists (target sets, spot target sets,
// presses, scoring sheets, auto-match documents, colours), reloaded one family
// after each change; the reactions to the target-set controller's callback;
// and the target-set commands that run as tasks (clone, file import, CxF job
// template over an existing target set).
//
// Everything runs on the main thread; tasks answer on the main loop. The page
// is reached through two callbacks: a broadcast text and a page error (title,
// content). The object families live here until the command service's data
// store takes them over.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/Json.h"
#include "couch/ICouchDB.h"
#include "shell/TargetsetsController.h"
#include "tasks/MainLoop.h"
#include "tasks/TaskValue.h"

namespace vel {

class TParallelBase;
class TTaskControl;

// The object families the page reads: name -> document, colours id -> document.
struct TConfigObjects {
  TJson targetsetsDocs = TJson::object();
  TJson spotTargetsetsDocs = TJson::object();
  TJson pressesDocs = TJson::object();
  TJson scoringDocs = TJson::object();
  TJson autoMatchDocs = TJson::object();
  TJson colorDocs = TJson::object();
};

// The open dialog of a target-set import: several existing files.
struct TImportFilesRequest {
  std::string title;
  struct TFilter {
    std::string name;
    std::string mask;
  };
  std::vector<TFilter> filters;
};

class ITargetsetImportDialog {
 public:
  virtual ~ITargetsetImportDialog() = default;
  // The chosen paths; nothing when cancelled. Raises when it cannot open.
  virtual std::optional<std::vector<std::string>> PickImportFiles(const TImportFilesRequest& request) = 0;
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
  // `couch`: the local database client for the central database.
  TObjectReloads(ITargetsetsController& controller, TObjectReloadsPage page, TTaskStarter startTask,
                 std::shared_ptr<ITargetsetImportDialog> dialog, ICouchDBPtr couch);

  const TConfigObjects& Objects() const { return FObjects; }

  void ReloadObjects(const std::string& objectType);
  void CallbackTargetsets(TTargetsetCallbackType messageId, const TJson& payload);
  // rawJson {"source", "target"}.
  void CloneTargetset(const std::string& rawJson);
  void ImportTargetset(const std::string& overTargetset);
  // "targetsets": the import waiting for the page's confirmation, else "{}".
  std::string GetPendingImport(const std::string& what) const;
  void DeleteConfigObject(const std::string& docId, const std::string& docRev, const std::string& reloadWhat);
  void LoadColorDocs();

 private:
  std::string Text(const std::string& english) const;

  ITargetsetsController& FController;
  TObjectReloadsPage FPage;
  TTaskStarter FStartTask;
  std::shared_ptr<ITargetsetImportDialog> FDialog;
  ICouchDBPtr FCouch;
  TConfigObjects FObjects;
  TJson FImportedTargetset;  // null until an import result arrived
};

}  // namespace vel
