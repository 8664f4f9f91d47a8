#pragma once
// The target-set dialogs (the controller's open and save dialogs, the import
// dialog of several files) on the program's file dialogs. The file dialogs
// come once the main window exists; until then, and in a run without a
// window, a dialog cannot open and raises. Main thread only.
#include <memory>
#include <string>

#include "shell/FileDialogs.h"
#include "shell/TargetsetsController.h"
#include "shell/service/ObjectReloads.h"

namespace vel {

class TTargetsetDialogs : public ITargetsetFileDialogs, public ITargetsetImportDialog {
 public:
  // nullptr: no dialogs (yet).
  void SetFileDialogs(std::shared_ptr<IFileDialogs> dialogs) { FDialogs = std::move(dialogs); }

  void PickOpenFile(const std::string& filterMask, TPickedFile answer) override;
  void PickSaveFile(const std::string& filterMask, const std::string& defaultExtension, const std::string& fileName,
                    TPickedFile answer) override;
  void PickImportFiles(const TImportFilesRequest& request, TPickedFiles answer) override;

 private:
  IFileDialogs& Dialogs() const;

  std::shared_ptr<IFileDialogs> FDialogs;
};

}  // namespace vel
