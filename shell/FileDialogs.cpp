/*
 * Shows GTK's native file dialogs, or plays back scripted answers in their place. The three public
 * calls of TGtkFileDialogs meet in Show, which records each open dialog as a TShown in FShown;
 * OnResponse later takes the record out, frees it and only then runs the answer.
 * TScriptedFileDialogs sends its calls through Answer, which takes the next queued entry and posts
 * the callback to the main loop. Both complete saved names with WithDefaultExtension.
 */
#include "shell/FileDialogs.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>


namespace vel {

namespace {

// Returns a floating reference, which the chooser takes over when the filter is added.
GtkFileFilter* NewFilter(const TFileFilter& filter) {
  GtkFileFilter* result = gtk_file_filter_new();
  gtk_file_filter_set_name(result, (filter.caption.empty() ? filter.masks : filter.caption).c_str());
  std::size_t start = 0;
  // Splits at ";" and trims blanks: "*.json; *.cxf" gives two patterns. The last mask sets start
  // to size + 1, which ends the loop; a ";" at the end only yields an empty mask, which is
  // skipped.
  while (start <= filter.masks.size()) {
    std::size_t end = filter.masks.find(';', start);
    if (end == std::string::npos) end = filter.masks.size();
    std::string mask = filter.masks.substr(start, end - start);
    mask.erase(0, mask.find_first_not_of(' '));
    mask.erase(mask.find_last_not_of(' ') + 1);
    if (!mask.empty()) gtk_file_filter_add_pattern(result, mask.c_str());
    start = end + 1;
  }
  return result;
}

// The chosen files of a dialog that was accepted.
std::vector<std::string> ChosenFiles(GtkFileChooser* chooser) {
  // GTK hands over both the list and its strings, so each name is copied and freed before the list
  // itself goes.
  std::vector<std::string> paths;
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* item = files; item; item = item->next) {
    paths.emplace_back(static_cast<const char*>(item->data));
    g_free(item->data);
  }
  g_slist_free(files);
  return paths;
}

}  // namespace

std::string WithDefaultExtension(const std::string& path, const std::string& defaultExtension) {
  if (defaultExtension.empty() || path.empty()) return path;
  // An existing extension wins, whatever it is: with "json" as default, "report" becomes
  // "report.json" but "report.v2" stays.
  if (std::filesystem::path(path).has_extension()) return path;
  return defaultExtension.front() == '.' ? path + defaultExtension : path + "." + defaultExtension;
}

// One open dialog with what its answer needs.
struct TGtkFileDialogs::TShown {
  // The object whose FShown lists this record; OnResponse is static and finds it here.
  TGtkFileDialogs* owner = nullptr;
  GtkFileChooserNative* dialog = nullptr;  // our reference
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  // Kept as a copy, because the caller's options may be gone when the user answers.
  std::string defaultExtension;
  TFileDialogAnswer answer;
};

TGtkFileDialogs::TGtkFileDialogs(GtkWindow* parent) : FParent(parent) {}

TGtkFileDialogs::~TGtkFileDialogs() {
  // Dialogs still open are closed without an answer.
  for (TShown* shown : FShown) {
    // Disconnected first, so that closing the dialog cannot run OnResponse, which would free the
    // record and change FShown during this loop.
    g_signal_handlers_disconnect_by_data(shown->dialog, shown);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(shown->dialog));
    g_object_unref(shown->dialog);
    delete shown;
  }
}

void TGtkFileDialogs::Open(const TFileDialogOptions& options, TFileDialogAnswer answer) {
  Show(GTK_FILE_CHOOSER_ACTION_OPEN, options, std::move(answer));
}

void TGtkFileDialogs::Save(const TFileDialogOptions& options, TFileDialogAnswer answer) {
  Show(GTK_FILE_CHOOSER_ACTION_SAVE, options, std::move(answer));
}

void TGtkFileDialogs::PickFolder(const TFileDialogOptions& options, TFileDialogAnswer answer) {
  Show(GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, options, std::move(answer));
}

// The pointer is borrowed: it is valid only until that dialog is answered or this object is
// destroyed.
GtkFileChooser* TGtkFileDialogs::Current() const {
  return FShown.empty() ? nullptr : GTK_FILE_CHOOSER(FShown.back()->dialog);
}

void TGtkFileDialogs::Show(GtkFileChooserAction action, const TFileDialogOptions& options,
                           TFileDialogAnswer answer) {
  const char* accept = action == GTK_FILE_CHOOSER_ACTION_SAVE ? "_Save" : "_Open";
  // The caller owns the reference returned here, as GTK does not keep native dialogs alive itself;
  // it is released in OnResponse or in the destructor.
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(options.title.c_str(), FParent, action, accept, "_Cancel");
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Only files of the file system: the answer is a path.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_select_multiple(chooser, action == GTK_FILE_CHOOSER_ACTION_OPEN && options.allowMultiple);
  if (action == GTK_FILE_CHOOSER_ACTION_SAVE)
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, options.overwritePrompt ? TRUE : FALSE);
  for (const TFileFilter& filter : options.filters) gtk_file_chooser_add_filter(chooser, NewFilter(filter));

  const std::filesystem::path proposed(options.fileName);
  // startFolder goes before the folder part of fileName. With no startFolder, "/data/jobs/a.json"
  // opens "/data/jobs", and a save dialog proposes "a.json".
  std::string folder = options.startFolder;
  if (folder.empty() && proposed.has_parent_path()) folder = proposed.parent_path().string();
  if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
  if (!options.fileName.empty()) {
    // GTK takes a free name only in save dialogs, where the file need not exist; an open dialog
    // can only preselect a file that is there.
    if (action == GTK_FILE_CHOOSER_ACTION_SAVE) {
      gtk_file_chooser_set_current_name(chooser, proposed.filename().c_str());
    } else if (proposed.is_absolute() && std::filesystem::exists(proposed)) {
      gtk_file_chooser_set_filename(chooser, options.fileName.c_str());
    }
  }

  // The values follow the order of the fields in TShown. The record is listed and connected before
  // the dialog is shown, so an answer finds it complete.
  auto* shown = new TShown{this, dialog, action, options.defaultExtension, std::move(answer)};
  FShown.push_back(shown);
  g_signal_connect(dialog, "response", G_CALLBACK(OnResponse), shown);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void TGtkFileDialogs::OnResponse(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* shown = static_cast<TShown*>(data);
  std::vector<std::string> paths;
  // Read while the dialog is still held. Any response other than accept leaves the list empty,
  // which means cancelled.
  if (response == GTK_RESPONSE_ACCEPT) paths = ChosenFiles(GTK_FILE_CHOOSER(dialog));
  if (shown->action == GTK_FILE_CHOOSER_ACTION_SAVE)
    for (std::string& path : paths) path = WithDefaultExtension(path, shown->defaultExtension);

  auto& list = shown->owner->FShown;
  // The record is gone from the list before the answer runs, so Current no longer returns this
  // dialog and the answer may open another one.
  list.erase(std::remove(list.begin(), list.end(), shown), list.end());
  g_signal_handlers_disconnect_by_data(dialog, shown);
  // Moved out because the record is deleted before the call. Nothing after this point uses the
  // owner, so the answer may even destroy it.
  TFileDialogAnswer answer = std::move(shown->answer);
  g_object_unref(shown->dialog);
  delete shown;
  // Calling an empty std::function would throw.
  if (!answer) return;
  try {
    answer(paths);
  } catch (const std::exception& e) {
    // Nothing may unwind through GTK's signal emission.
    spdlog::error("Unhandled failure in a file dialog's answer: {}", e.what());
  } catch (...) {
    spdlog::error("Unhandled failure in a file dialog's answer");
  }
}

TScriptedFileDialogs::TScriptedFileDialogs(std::shared_ptr<IMainLoop> mainLoop)
    : FMainLoop(mainLoop ? std::move(mainLoop) : IMainLoop::Default()) {}

void TScriptedFileDialogs::Open(const TFileDialogOptions& options, TFileDialogAnswer answer) {
  Answer(TFileDialogKind::Open, options, std::move(answer));
}

void TScriptedFileDialogs::Save(const TFileDialogOptions& options, TFileDialogAnswer answer) {
  Answer(TFileDialogKind::Save, options, std::move(answer));
}

void TScriptedFileDialogs::PickFolder(const TFileDialogOptions& options, TFileDialogAnswer answer) {
  Answer(TFileDialogKind::PickFolder, options, std::move(answer));
}

void TScriptedFileDialogs::Push(std::vector<std::string> paths) { FScript.push_back(std::move(paths)); }

void TScriptedFileDialogs::Answer(TFileDialogKind kind, const TFileDialogOptions& options,
                                  TFileDialogAnswer answer) {
  // Recorded even when no answer is queued or no callback is given, so Requests shows each dialog
  // asked for.
  FRequests.push_back({kind, options});
  std::vector<std::string> paths;
  // One entry is used up per dialog in call order, whatever its kind. After Push({"out"}), a Save
  // with default extension ".json" answers "out.json".
  if (!FScript.empty()) {
    paths = std::move(FScript.front());
    FScript.pop_front();
  } else {
    spdlog::info("file dialog \"{}\": no scripted answer, cancelled", options.title);
  }
  if (kind == TFileDialogKind::Save)
    for (std::string& path : paths) path = WithDefaultExtension(path, options.defaultExtension);
  if (!answer) return;
  // The callback owns its answer and paths and does not refer to this object, which may therefore
  // be gone when the main loop runs it.
  FMainLoop->Post([answer = std::move(answer), paths = std::move(paths)] { answer(paths); });
}

}  // namespace vel
