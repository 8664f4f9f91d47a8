// File dialogs on a virtual display: the platform dialog shows what it was
// asked for, answers later without running a loop of its own, and the
// scripted stand-in answers in order.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/FileDialogs.h"
#include "tasks/ParallelBase.h"
#include "tasks/TaskControl.h"
#include "tasks/TaskSettings.h"
#include "tests/common/TempFolder.h"
#include "tests/shell/LoopWait.h"

namespace vel::test {
namespace {

// The platform dialog behind the open chooser (GTK_USE_PORTAL=0: a dialog
// window of this process).
GtkDialog* ShownDialogWindow() {
  // GTK hands over the list but keeps the windows in it, so only the list is freed here. The
  // result is null while no chooser is visible, which lets the tests poll this function until the
  // dialog appears.
  GList* windows = gtk_window_list_toplevels();
  // The scan does not stop at a match, so with several visible choosers the last one listed is
  // returned.
  GtkDialog* found = nullptr;
  for (GList* item = windows; item; item = item->next)
    if (GTK_IS_FILE_CHOOSER_DIALOG(item->data) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
      found = GTK_DIALOG(item->data);
  g_list_free(windows);
  return found;
}

// Accepts the dialog with what is chosen in it now: the response the
// platform dialog gives when the user confirms.
void Accept(GtkFileChooser* chooser) { g_signal_emit_by_name(chooser, "response", GTK_RESPONSE_ACCEPT); }

// The filters of a chooser as "caption: mask mask".
std::vector<std::string> FilterTexts(GtkFileChooser* chooser) {
  std::vector<std::string> texts;
  // The caller owns this list but not its filters, hence the plain g_slist_free at the end.
  GSList* filters = gtk_file_chooser_list_filters(chooser);
  for (GSList* item = filters; item; item = item->next) {
    // GTK gives no getter for a filter's masks, so they are read from its serialised form: a
    // caption and an array of (kind, text) rules. The "&s" formats lend pointers into the variant,
    // so both strings must be copied into text before the variant is released. A filter "CXF" with
    // the mask "*.cxf" becomes "CXF: *.cxf".
    GVariant* variant = gtk_file_filter_to_gvariant(GTK_FILE_FILTER(item->data));
    const gchar* name = nullptr;
    GVariantIter* rules = nullptr;
    g_variant_get(variant, "(&sa(us))", &name, &rules);
    std::string text = std::string(name) + ":";
    guint32 kind = 0;
    const gchar* pattern = nullptr;
    while (g_variant_iter_next(rules, "(u&s)", &kind, &pattern)) text += std::string(" ") + pattern;
    g_variant_iter_free(rules);
    g_variant_unref(variant);
    texts.push_back(text);
  }
  g_slist_free(filters);
  return texts;
}

class FileDialogsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // A dialog a failed test left open.
    if (GtkDialog* dialog = ShownDialogWindow()) gtk_dialog_response(dialog, GTK_RESPONSE_CANCEL);
    // Gives the loop time to work off what the cancel response queued, so that a leftover dialog
    // is not found by the next test's ShownDialogWindow.
    RunLoopFor(std::chrono::milliseconds(50));
  }

  // The owner handed to each TGtkFileDialogs under test. It is never shown itself and serves to
  // check that the dialog is transient for it.
  GtkWidget* parent = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // A folder of the test's own, so the dialog lists nothing but the files the test wrote.
  TempFolder folder;
};

// One request and what the chooser must then look like: kind and options go in, and the members
// from action on are the expected state. The start folder stays empty in the table because the
// temporary folder's path is known only at run time.
struct TDialogCase {
  const char* label;
  TFileDialogKind kind;
  TFileDialogOptions options;
  GtkFileChooserAction action;
  // Expected on the chooser, which may differ from what the options ask: the folder picker
  // requests several but must still allow just one.
  bool multiple;
  bool overwrite;
  // In the form FilterTexts produces. A filter with an empty caption is expected to show its masks
  // instead, so "*.cxf" reads "*.cxf: *.cxf".
  std::vector<std::string> filters;
  const char* currentName;  // save dialogs only
};

TEST_F(FileDialogsTest, TheShownDialogCarriesTheRequestedFlagsFiltersAndName) {
  const std::vector<TDialogCase> cases = {
      {"save with overwrite prompt",
       TFileDialogKind::Save,
       {"Export", {{"PDF", "*.pdf"}}, ".pdf", "sheet 7.pdf", "", false, true},
       GTK_FILE_CHOOSER_ACTION_SAVE,
       false,
       true,
       {"PDF: *.pdf"},
       "sheet 7.pdf"},
      {"save without prompt, caption from the masks",
       TFileDialogKind::Save,
       {"Export spots", {{"", "*.cxf"}}, ".cxf", "spots.cxf", "", false, false},
       GTK_FILE_CHOOSER_ACTION_SAVE,
       false,
       false,
       {"*.cxf: *.cxf"},
       "spots.cxf"},
      {"open several files, three filters",
       TFileDialogKind::Open,
       {"Import targetset",
        {{"All supported file formats", "*.json;*.cxf"}, {"QDMove targetsets", "*.json"}, {"CXF", "*.cxf"}},
        "",
        "",
        "",
        true,
        false},
       GTK_FILE_CHOOSER_ACTION_OPEN,
       true,
       false,
       {"All supported file formats: *.json *.cxf", "QDMove targetsets: *.json", "CXF: *.cxf"},
       nullptr},
      {"folder picker",
       TFileDialogKind::PickFolder,
       {"Folder", {}, "", "", "", true, false},
       GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
       false,
       false,
       {},
       nullptr},
  };
  for (const TDialogCase& c : cases) {
    SCOPED_TRACE(c.label);
    TGtkFileDialogs dialogs(GTK_WINDOW(parent));
    // The optional tells "no answer yet" from a cancel, which is an answer with an empty list.
    std::optional<std::vector<std::string>> answer;
    auto onAnswer = [&](const std::vector<std::string>& paths) { answer = paths; };
    TFileDialogOptions options = c.options;
    options.startFolder = folder.Path();
    if (c.kind == TFileDialogKind::Save) dialogs.Save(options, onAnswer);
    if (c.kind == TFileDialogKind::Open) dialogs.Open(options, onAnswer);
    if (c.kind == TFileDialogKind::PickFolder) dialogs.PickFolder(options, onAnswer);

    // The chooser must exist as soon as the request returns, before the loop has run, while its
    // window may need some loop turns to appear. Both checks are fatal because the lines below use
    // the window.
    ASSERT_NE(dialogs.Current(), nullptr);
    ASSERT_TRUE(RunLoopUntil([] { return ShownDialogWindow() != nullptr; }));
    GtkDialog* shown = ShownDialogWindow();
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(shown);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(shown)), options.title.c_str());
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(shown)), GTK_WINDOW(parent));
    EXPECT_EQ(gtk_file_chooser_get_action(chooser), c.action);
    EXPECT_TRUE(gtk_file_chooser_get_local_only(chooser));
    EXPECT_EQ(gtk_file_chooser_get_select_multiple(chooser), c.multiple);
    EXPECT_EQ(gtk_file_chooser_get_do_overwrite_confirmation(chooser), c.overwrite);
    EXPECT_EQ(FilterTexts(chooser), c.filters);
    // GTK defines the current name for save dialogs only, so the other kinds leave the expected
    // name null and skip this. The returned string belongs to the caller.
    if (c.currentName) {
      gchar* name = gtk_file_chooser_get_current_name(chooser);
      EXPECT_STREQ(name, c.currentName);
      g_free(name);
    }
    // The folder is polled because the chooser may report null until it has taken over the start
    // folder. The path is compared before g_free, which accepts null.
    EXPECT_TRUE(RunLoopUntil([&] {
      gchar* current = gtk_file_chooser_get_current_folder(chooser);
      const bool same = current && folder.Path() == current;
      g_free(current);
      return same;
    }));

    // Closing the dialog window cancels: the answer is empty, and comes once.
    gtk_window_close(GTK_WINDOW(shown));
    ASSERT_TRUE(RunLoopUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(answer->empty());
    EXPECT_EQ(dialogs.Current(), nullptr);
  }
}

TEST_F(FileDialogsTest, AnAcceptedSaveAnswersThePathWithTheDefaultExtension) {
  TGtkFileDialogs dialogs(GTK_WINDOW(parent));
  std::optional<std::vector<std::string>> answer;
  dialogs.Save({"Export", {{"JSON", "*.json"}}, ".json", "set.json", folder.Path(), false, true},
               [&](const std::vector<std::string>& paths) { answer = paths; });
  ASSERT_TRUE(RunLoopUntil([] { return ShownDialogWindow() != nullptr; }));
  GtkDialog* shown = ShownDialogWindow();
  // Replaces the suggested "set.json" with a name that has no extension, so that the default
  // ".json" has something to do.
  gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(shown), "renamed");
  // The dialog loads its folder asynchronously; the name counts once it has.
  ASSERT_TRUE(RunLoopUntil([&] {
    // Here the caller owns the file names as well as the list, so both are freed, unlike the list
    // in FilterTexts.
    GSList* chosen = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(shown));
    const bool named = chosen != nullptr;
    g_slist_free_full(chosen, g_free);
    return named;
  }));
  // The response goes to the chooser that Current() returns, not to the window on screen, since
  // that is the object whose answer the dialogs class awaits.
  Accept(dialogs.Current());
  ASSERT_TRUE(RunLoopUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, std::vector<std::string>{folder / "renamed.json"});
}

TEST_F(FileDialogsTest, AFailingAnswerIsContainedAndTheNextDialogWorks) {
  TGtkFileDialogs dialogs(GTK_WINDOW(parent));
  bool failed = false;
  dialogs.Open({"First", {}, "", "", folder.Path(), false, false}, [&](const std::vector<std::string>&) {
    // Set before the throw so that the wait below can see that the answer ran. The exception must
    // not travel on into GTK's C code, which cannot pass it through.
    failed = true;
    throw std::runtime_error("answer failed");
  });
  ASSERT_TRUE(RunLoopUntil([] { return ShownDialogWindow() != nullptr; }));
  gtk_window_close(GTK_WINDOW(ShownDialogWindow()));
  ASSERT_TRUE(RunLoopUntil([&] { return failed; }));
  // The failed answer must still release the chooser; otherwise the second request below would
  // meet an open dialog.
  EXPECT_EQ(dialogs.Current(), nullptr);

  std::optional<std::vector<std::string>> answer;
  dialogs.Open({"Second", {}, "", "", folder.Path(), false, false},
               [&](const std::vector<std::string>& paths) { answer = paths; });
  ASSERT_TRUE(RunLoopUntil([] { return ShownDialogWindow() != nullptr; }));
  // The title proves that the window found is the new dialog and not a remainder of the first.
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(ShownDialogWindow())), "Second");
  gtk_window_close(GTK_WINDOW(ShownDialogWindow()));
  ASSERT_TRUE(RunLoopUntil([&] { return answer.has_value(); }));
}

TEST_F(FileDialogsTest, AnOpenDialogAnswersEveryChosenFile) {
  const std::string a = folder.Write("a.json", "{}");
  // The blank and the accented letter check that the path comes back unchanged, without any
  // escaping.
  const std::string b = folder.Write("b é.json", "{}");
  TGtkFileDialogs dialogs(GTK_WINDOW(parent));
  std::optional<std::vector<std::string>> answer;
  dialogs.Open({"Import", {{"JSON", "*.json"}}, "", "", folder.Path(), true, false},
               [&](const std::vector<std::string>& paths) { answer = paths; });
  ASSERT_TRUE(RunLoopUntil([] { return ShownDialogWindow() != nullptr; }));
  GtkFileChooser* shown = GTK_FILE_CHOOSER(ShownDialogWindow());
  // The dialog loads its folder asynchronously; a selection made before
  // that ends is dropped, so the rest is selected once the first shows.
  auto selected = [&] {
    GSList* chosen = gtk_file_chooser_get_filenames(shown);
    const guint count = g_slist_length(chosen);
    g_slist_free_full(chosen, g_free);
    return count;
  };
  gtk_file_chooser_select_filename(shown, a.c_str());
  ASSERT_TRUE(RunLoopUntil([&] { return selected() == 1; }));
  // Selects everything the folder lists, which is exactly the two files written above. It needs a
  // chooser that allows several files, as requested in the options.
  gtk_file_chooser_select_all(shown);
  ASSERT_TRUE(RunLoopUntil([&] { return selected() == 2; }));
  Accept(dialogs.Current());
  ASSERT_TRUE(RunLoopUntil([&] { return answer.has_value(); }));
  // The order in which the chooser reports the files is not part of the expectation, so a sorted
  // copy is compared.
  std::vector<std::string> sorted = *answer;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{a, b}));
}

// A worker that sends one text message.
class TOneMessage : public TParallelBase {
 public:
  void Start() override { ReportString("task"); }
};

TEST_F(FileDialogsTest, TimersAndTaskMessagesRunBetweenTheCommandsTwoPartsNeverInsideOne) {
  // Without a start delay the task can send its message during the command's 100 ms sleep, which
  // is the moment the test wants to provoke.
  TTaskSettings::SetStartDelay(std::chrono::milliseconds(0));
  TTaskSettings::SetEndPauses(false);
  TGtkFileDialogs dialogs(GTK_WINDOW(parent));
  std::vector<std::string> log;
  bool answered = false;

  // The command's first part: it starts a task and a timer, then asks for a
  // file and returns; its second part is the dialog's answer.
  auto command = [&] {
    log.push_back("command begins");
    // The task is given the default main loop, so its message has to wait there while the command
    // blocks that loop's thread.
    auto task = TTaskControl::Create(std::make_shared<TOneMessage>(), "", IMainLoop::Default());
    task->OnMessage([&](TTaskControl&, const TTaskMessage& msg) { log.push_back(msg.Data); });
    task->Unobserved().Schedule();
    // Due after 1 ms, long before the sleep ends, yet it may not fire until the command has
    // returned to the loop.
    IMainLoop::Default()->AddTimeout(std::chrono::milliseconds(1), [&] { log.push_back("timer"); });
    // Give the task time to send while the command still runs.
    g_usleep(100 * 1000);
    // If Save ran a loop of its own, "task" and "timer" would be logged before "command returns".
    dialogs.Save({"Save", {}, "", "x.txt", folder.Path(), false, false},
                 [&](const std::vector<std::string>&) {
                   log.push_back("answer begins");
                   g_usleep(50 * 1000);
                   log.push_back("answer ends");
                   answered = true;
                 });
    log.push_back("command returns");
  };
  command();
  // Four entries are the command's two plus the message and the timer. Closing the dialog only
  // after that puts the answer last and makes the order checkable.
  ASSERT_TRUE(RunLoopUntil([&] { return log.size() >= 4 && ShownDialogWindow() != nullptr; }));
  gtk_window_close(GTK_WINDOW(ShownDialogWindow()));
  ASSERT_TRUE(RunLoopUntil([&] { return answered; }));
  ASSERT_EQ(log.size(), 6u);
  EXPECT_EQ(log[0], "command begins");
  EXPECT_EQ(log[1], "command returns");
  // Message and timer may arrive in either order, so the pair is sorted before the comparison.
  std::vector<std::string> between = {log[2], log[3]};
  std::sort(between.begin(), between.end());
  EXPECT_EQ(between, (std::vector<std::string>{"task", "timer"}));
  EXPECT_EQ(log[4], "answer begins");
  EXPECT_EQ(log[5], "answer ends");
}

TEST(ScriptedFileDialogsTest, AnswersInOrderLaterAndCancelsWithoutAScript) {
  TScriptedFileDialogs dialogs;
  // Each Push scripts one dialog. This one has no extension, so the Save with ".pdf" must answer
  // "/data/report.pdf".
  dialogs.Push({"/data/report"});
  dialogs.Push({"/in/a.json", "/in/b.json"});
  std::vector<std::vector<std::string>> answers;
  auto record = [&](const std::vector<std::string>& paths) { answers.push_back(paths); };
  dialogs.Save({"Save", {}, ".pdf", "", "", false, true}, record);
  dialogs.Open({"Open", {}, "", "", "", true, false}, record);
  // Both scripted answers are used up by the two requests before, so this one must be answered as
  // cancelled, with an empty list.
  dialogs.PickFolder({"Folder", {}, "", "", "", false, false}, record);
  EXPECT_TRUE(answers.empty());  // never inside the call
  ASSERT_TRUE(RunLoopUntil([&] { return answers.size() == 3; }));
  EXPECT_EQ(answers[0], std::vector<std::string>{"/data/report.pdf"});
  EXPECT_EQ(answers[1], (std::vector<std::string>{"/in/a.json", "/in/b.json"}));
  EXPECT_TRUE(answers[2].empty());
  // The request without a script is recorded too. The fatal size check protects the indexing
  // below.
  ASSERT_EQ(dialogs.Requests().size(), 3u);
  EXPECT_EQ(dialogs.Requests()[2].kind, TFileDialogKind::PickFolder);
  EXPECT_EQ(dialogs.Requests()[0].options.title, "Save");
}

TEST(DefaultExtensionTest, IsAddedOnlyToANameWithoutExtension) {
  // Covers an extension given with or without its dot, one present in other case (".PDF" stays), a
  // name with several dots, a dot in the folder only ("/a.b/report" still gets ".pdf") and an
  // empty extension, which changes nothing.
  const struct {
    const char* path;
    const char* extension;
    const char* expected;
  } cases[] = {
      {"/a/report", ".pdf", "/a/report.pdf"},
      {"/a/report", "pdf", "/a/report.pdf"},
      {"/a/report.PDF", ".pdf", "/a/report.PDF"},
      {"/a/set.v2.json", ".json", "/a/set.v2.json"},
      {"/a.b/report", ".pdf", "/a.b/report.pdf"},
      {"/a/report", "", "/a/report"},
  };
  for (const auto& c : cases) EXPECT_EQ(WithDefaultExtension(c.path, c.extension), c.expected) << c.path;
}

}  // namespace
}  // namespace vel::test
