#pragma once
// File dialogs: open, save and folder picker. A dialog never runs a loop of
// its own: the call shows it and returns at once, and the answer callback runs
// later on the main loop with the chosen paths (empty: cancelled). A command
// that needs a file therefore goes on in its answer callback while the page's
// call waits for it; a failure that escapes the answer is logged. Main thread
// only.
#include <gtk/gtk.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tasks/MainLoop.h"

namespace vel {

// One line of a dialog's file-type list: its caption and its masks joined by
// ";" ("*.json;*.cxf"). An empty caption shows the masks.
struct TFileFilter {
  std::string caption;
  std::string masks;
};

struct TFileDialogOptions {
  std::string title;
  std::vector<TFileFilter> filters;
  // Added to a saved file name that has no extension (".json").
  std::string defaultExtension;
  // The proposed file name; a path also proposes its folder.
  std::string fileName;
  // The folder the dialog opens in; empty: the dialog's own choice.
  std::string startFolder;
  bool allowMultiple = false;    // open dialogs only
  bool overwritePrompt = false;  // save dialogs only
};

enum class TFileDialogKind { Open, Save, PickFolder };

// The chosen files or folder, in the dialog's order; empty when cancelled.
using TFileDialogAnswer = std::function<void(const std::vector<std::string>& paths)>;

class IFileDialogs {
 public:
  virtual ~IFileDialogs() = default;
  virtual void Open(const TFileDialogOptions& options, TFileDialogAnswer answer) = 0;
  virtual void Save(const TFileDialogOptions& options, TFileDialogAnswer answer) = 0;
  virtual void PickFolder(const TFileDialogOptions& options, TFileDialogAnswer answer) = 0;
};

// Appends the default extension to a file name that has none.
std::string WithDefaultExtension(const std::string& path, const std::string& defaultExtension);

// The platform's dialogs (GtkFileChooserNative), transient for the window.
class TGtkFileDialogs : public IFileDialogs {
 public:
  explicit TGtkFileDialogs(GtkWindow* parent);
  ~TGtkFileDialogs() override;
  TGtkFileDialogs(const TGtkFileDialogs&) = delete;
  TGtkFileDialogs& operator=(const TGtkFileDialogs&) = delete;

  void Open(const TFileDialogOptions& options, TFileDialogAnswer answer) override;
  void Save(const TFileDialogOptions& options, TFileDialogAnswer answer) override;
  void PickFolder(const TFileDialogOptions& options, TFileDialogAnswer answer) override;

  // The dialog shown last while it is open, else nullptr.
  GtkFileChooser* Current() const;

 private:
  struct TShown;
  void Show(GtkFileChooserAction action, const TFileDialogOptions& options, TFileDialogAnswer answer);
  static void OnResponse(GtkNativeDialog* dialog, gint response, gpointer data);

  GtkWindow* FParent;
  std::vector<TShown*> FShown;  // open dialogs; each frees itself on its answer
};

// Dialogs answered from a script of queued answers, one per dialog in order;
// with no answer queued a dialog is cancelled. For headless runs and tests.
// The answer runs on the main loop, never inside the call.
class TScriptedFileDialogs : public IFileDialogs {
 public:
  struct TRequest {
    TFileDialogKind kind;
    TFileDialogOptions options;
  };

  // mainLoop nullptr: the default main loop.
  explicit TScriptedFileDialogs(std::shared_ptr<IMainLoop> mainLoop = nullptr);

  void Open(const TFileDialogOptions& options, TFileDialogAnswer answer) override;
  void Save(const TFileDialogOptions& options, TFileDialogAnswer answer) override;
  void PickFolder(const TFileDialogOptions& options, TFileDialogAnswer answer) override;

  // Queues the answer of the next dialog (empty: cancelled).
  void Push(std::vector<std::string> paths);
  // The dialogs asked for so far.
  const std::vector<TRequest>& Requests() const { return FRequests; }

 private:
  void Answer(TFileDialogKind kind, const TFileDialogOptions& options, TFileDialogAnswer answer);

  std::shared_ptr<IMainLoop> FMainLoop;
  std::deque<std::vector<std::string>> FScript;
  std::vector<TRequest> FRequests;
};

}  // namespace vel
