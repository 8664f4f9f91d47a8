/*
 * Turns the target-set controller's requests into options for the program's file dialogs and
 * reduces the chosen paths to what each caller expects. Both single-file pickers pass their answer
 * through FirstPath, while the import picker hands on the whole list. An empty path list reaches
 * callers as std::nullopt.
 */
#include "shell/service/TargetsetDialogs.h"

#include <utility>

#include "common/Str.h"

namespace vel {

namespace {

// The first chosen path; nothing when the dialog was cancelled.
TFileDialogAnswer FirstPath(TPickedFile answer) {
  return [answer = std::move(answer)](const std::vector<std::string>& paths) {
    if (paths.empty())
      answer(std::nullopt);
    else
      answer(paths.front());
  };
}

}  // namespace

IFileDialogs& TTargetsetDialogs::Dialogs() const {
  // The exception leaves the Pick call itself, and the answer is then never called, so a caller
  // waiting on it must handle the throw.
  if (!FDialogs) throw EGeneralError("no file dialogs in this run");
  return *FDialogs;
}

void TTargetsetDialogs::PickOpenFile(const std::string& filterMask, TPickedFile answer) {
  TFileDialogOptions options;
  options.filters = {{"", filterMask}};
  Dialogs().Open(options, FirstPath(std::move(answer)));
}

void TTargetsetDialogs::PickSaveFile(const std::string& filterMask, const std::string& defaultExtension,
                                     const std::string& fileName, TPickedFile answer) {
  TFileDialogOptions options;
  options.filters = {{"", filterMask}};
  options.defaultExtension = defaultExtension;
  options.fileName = fileName;
  options.overwritePrompt = true;
  Dialogs().Save(options, FirstPath(std::move(answer)));
}

void TTargetsetDialogs::PickImportFiles(const TImportFilesRequest& request, TPickedFiles answer) {
  TFileDialogOptions options;
  options.title = request.title;
  for (const auto& filter : request.filters) options.filters.push_back({filter.name, filter.mask});
  options.allowMultiple = true;
  Dialogs().Open(options, [answer = std::move(answer)](const std::vector<std::string>& paths) {
    // Cancelling gives nullopt, not an empty vector, so a caller that gets a list can rely on at
    // least one path.
    if (paths.empty())
      answer(std::nullopt);
    else
      answer(paths);
  });
}

}  // namespace vel
