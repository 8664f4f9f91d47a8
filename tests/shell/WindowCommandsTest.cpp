// The window and desktop commands on a virtual display: monitor placement
// and what it stores, the on-screen keyboard started once, the database
// page's address, and the configured monitor stored in the database.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/ChildProcess.h"
#include "common/Settings.h"
#include "shell/service/ActiveMonitorStore.h"
#include "shell/service/WindowCommands.h"
#include "tests/common/TempFolder.h"
#include "tests/shell/LoopWait.h"
#include "tests/tasks/TaskRun.h"

namespace vel::test {
namespace {

// A store that records what it was asked to store.
class TRecordingMonitorStore : public IActiveMonitorStore {
 public:
  // Store() leaves this value alone, so the index a case sets here holds for the whole case,
  // however often the command stores another one.
  int configured = 0;
  std::vector<int> stored;
  int Configured() const override { return configured; }
  void Store(int monitorIndex) override { stored.push_back(monitorIndex); }
};

// The window is made by a member initializer, so it exists before SetUp shows it, and TearDown
// destroys it after each test. SetUp puts it at 40, 30 with a size of 200 x 100, a place
// OnMonitorZero can tell from the monitor's work area.
class WindowCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gtk_window_move(window, 40, 30);
    gtk_window_resize(window, 200, 100);
    gtk_widget_show(GTK_WIDGET(window));
    // A move is a request to the window system, and the position it leads to is reported while the
    // loop runs. Without this wait a test could start before the window is in place.
    ASSERT_TRUE(RunLoopUntil([&] {
      int x = 0, y = 0;
      gtk_window_get_position(window, &x, &y);
      return x == 40 && y == 30;
    }));
  }
  void TearDown() override { gtk_widget_destroy(GTK_WIDGET(window)); }

  // True once the window covers monitor 0's work area.
  bool OnMonitorZero() {
    GdkRectangle area;
    gdk_monitor_get_workarea(gdk_display_get_monitor(gdk_display_get_default(), 0), &area);
    return RunLoopUntil([&] {
      int x = -1, y = -1, width = 0, height = 0;
      gtk_window_get_position(window, &x, &y);
      gtk_window_get_size(window, &width, &height);
      return x == area.x && y == area.y && width == area.width && height == area.height;
    });
  }

  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  TDesktop desktop{/*headless=*/true};
  TRecordingMonitorStore store;
};

// With a single monitor, 0 is the one index that exists, so each case must end on monitor 0. What
// differs is the store: a request for 5 while 0 is configured stores the 5 that was asked for, not
// the 0 that was used.
TEST_F(WindowCommandsTest, SetActiveMonitorPlacesTheWindowAndStoresOnlyAChangedIndex) {
  ASSERT_EQ(gdk_display_get_n_monitors(gdk_display_get_default()), 1);
  const struct {
    const char* label;
    int configured;
    int requested;  // -1: RepositionWindowOnMonitor
    std::vector<int> stored;
  } cases[] = {
      {"an index beyond the monitors uses monitor 0 and is stored", 0, 5, {5}},
      {"the configured index moves the window and writes nothing", 0, 0, {}},
      {"a changed index is stored", 2, 0, {0}},
      {"repositioning uses the configured index and writes nothing", 3, -1, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    gtk_window_move(window, 40, 30);
    gtk_window_resize(window, 200, 100);
    // Lets the move away from the work area take effect. Otherwise the window could still cover
    // monitor 0 from the case before, and OnMonitorZero would hold without the command having done
    // anything.
    RunLoopFor(std::chrono::milliseconds(50));
    store.configured = c.configured;
    store.stored.clear();
    TWindowCommands commands(window, desktop, store, {});
    if (c.requested < 0) {
      commands.RepositionWindowOnMonitor();
    } else {
      commands.SetActiveMonitor(c.requested);
    }
    EXPECT_TRUE(OnMonitorZero());
    EXPECT_EQ(store.stored, c.stored);
  }
}

// A null window must not stop the index from being stored, and MinimizeApp must return without
// touching a window.
TEST_F(WindowCommandsTest, WithoutAWindowTheMonitorIsStillStored) {
  TWindowCommands commands(nullptr, desktop, store, {});
  commands.SetActiveMonitor(1);
  commands.MinimizeApp();
  EXPECT_EQ(store.stored, std::vector<int>{1});
}

// The process ids the fake keyboard noted.
std::vector<pid_t> KeyboardStarts(const std::string& log) {
  std::vector<pid_t> pids;
  std::ifstream in(log);
  // Reading stops at the end of the log, and a log that does not exist yet gives an empty list, so
  // callers can poll this before the keyboard has written.
  for (pid_t pid = 0; in >> pid;) pids.push_back(pid);
  return pids;
}

TEST_F(WindowCommandsTest, ShowOSKStartsTheKeyboardOnlyWhileNoneRuns) {
  TempFolder folder;
  const std::string log = folder / "starts.txt";
  ::setenv("VEL_FAKE_KEYBOARD_LOG", log.c_str(), 1);
  // The log variable is set before the first ShowOSK because a child process gets its environment
  // when it is started.
  TWindowCommands::TOptions options;
  options.keyboardProgram = VEL_FAKE_KEYBOARD;
  TWindowCommands commands(window, desktop, store, options);

  // The loop does not run between these two calls, so the second one comes before the test has
  // seen the keyboard's id in the log. The third call below comes after the keyboard has reported
  // itself.
  commands.ShowOSK();
  commands.ShowOSK();
  ASSERT_TRUE(RunLoopUntil([&] { return !KeyboardStarts(log).empty(); }));
  commands.ShowOSK();
  // Gives a second keyboard, had one been started, time to write its id before the entries are
  // counted.
  RunLoopFor(std::chrono::milliseconds(300));
  std::vector<pid_t> starts = KeyboardStarts(log);
  ASSERT_EQ(starts.size(), 1u);

  // Once the keyboard has ended, the next call starts it again.
  ::kill(starts[0], SIGTERM);
  // Signal 0 sends nothing and just checks that the process exists. A child that has ended but has
  // not been reaped still exists in this sense, so the wait also covers the reaping.
  ASSERT_TRUE(RunLoopUntil([&] { return ::kill(starts[0], 0) != 0; }));
  commands.ShowOSK();
  // The second start adds its id to the same log, so the size goes from 1 to 2 and starts[1] is
  // the new process.
  ASSERT_TRUE(RunLoopUntil([&] { return KeyboardStarts(log).size() == 2; }));
  starts = KeyboardStarts(log);
  ::kill(starts[1], SIGTERM);
  ::unsetenv("VEL_FAKE_KEYBOARD_LOG");
}

// A keyboard that is a script runs as its interpreter: it is still found
// running, whether this object started it or another program did.
TEST_F(WindowCommandsTest, ShowOSKFindsAScriptKeyboardRunning) {
  TempFolder folder;
  const std::string log = folder / "starts.txt";
  // The shell writes its own process id, $$, and then loops so that it stays running. The process
  // list shows such a process as /bin/sh with the script as an argument.
  const std::string script = folder.Write("keyboard-script", "#!/bin/sh\necho $$ >> \"$VEL_FAKE_KEYBOARD_LOG\"\n"
                                                             "while :; do sleep 1; done\n");
  // The script is run directly through its #! line, which needs the execute permission.
  ASSERT_EQ(::chmod(script.c_str(), 0700), 0);
  ::setenv("VEL_FAKE_KEYBOARD_LOG", log.c_str(), 1);
  TWindowCommands::TOptions options;
  options.keyboardProgram = script;
  // Signals each logged process first and then waits for each to disappear, so no keyboard from
  // one part of the test is still running in the next.
  const auto endAll = [&] {
    for (pid_t pid : KeyboardStarts(log)) ::kill(pid, SIGTERM);
    for (pid_t pid : KeyboardStarts(log)) ASSERT_TRUE(RunLoopUntil([&] { return ::kill(pid, 0) != 0; }));
  };

  {
    // This object lives in a block of its own, so the one made further down knows nothing of the
    // keyboard started here and has to find a running one by itself.
    TWindowCommands commands(window, desktop, store, options);
    commands.ShowOSK();
    ASSERT_TRUE(RunLoopUntil([&] { return !KeyboardStarts(log).empty(); }));
    commands.ShowOSK();
    RunLoopFor(std::chrono::milliseconds(300));
    EXPECT_EQ(KeyboardStarts(log).size(), 1u);
    endAll();
  }

  // Started by another program: found by its script's name.
  std::filesystem::remove(log);
  ChildCommand other;
  other.argv = {script};
  // The script is a child of the test process here. Unless it is reaped after its end, kill(pid,
  // 0) in endAll would go on succeeding and the wait would run out.
  ReapInBackground(SpawnDetached(other));
  ASSERT_TRUE(RunLoopUntil([&] { return !KeyboardStarts(log).empty(); }));
  TWindowCommands commands(window, desktop, store, options);
  commands.ShowOSK();
  RunLoopFor(std::chrono::milliseconds(300));
  EXPECT_EQ(KeyboardStarts(log).size(), 1u);
  endAll();
  ::unsetenv("VEL_FAKE_KEYBOARD_LOG");
}

// The keyboard program is a setting; without one it is "onboard".
TEST(KeyboardSettingTest, IsReadFromTheSettingsFile) {
  TempFolder folder;
  // A missing key gives the default, while a key with an empty text stays empty and does not fall
  // back to "onboard".
  const struct {
    const char* file;
    const char* expected;
  } cases[] = {
      {"{}", "onboard"},
      {"{\"on_screen_keyboard\": \"/opt/keys/florence\"}", "/opt/keys/florence"},
      {"{\"on_screen_keyboard\": \"\"}", ""},
  };
  const char* before = std::getenv("VELMORA_SETTINGS");
  // Copied because later setenv calls may change the text getenv pointed to. After this, the
  // pointer serves to tell whether the variable was set at all.
  const std::string saved = before ? before : "";
  for (const auto& c : cases) {
    ::setenv("VELMORA_SETTINGS", folder.Write("settings.json", c.file).c_str(), 1);
    TSettings::Reload();
    EXPECT_EQ(TSettings::Get()->onScreenKeyboard, c.expected) << c.file;
  }
  if (before) ::setenv("VELMORA_SETTINGS", saved.c_str(), 1); else ::unsetenv("VELMORA_SETTINGS");
  TSettings::Reload();
}

// The first address ends in a slash and the second does not, yet both give a single slash before
// _utils. In the name "jobs/a b+c" the slash becomes %2F, the blank %20 and the plus %2B, so the
// name stays one path segment.
TEST(RawDatabaseUrlTest, IsTheServersAdministrationPageOfTheEncodedDatabase) {
  const struct {
    const char* databaseUrl;
    const char* database;
    const char* expected;
  } cases[] = {
      {"http://127.0.0.1:5984/", "job_2026_a", "http://127.0.0.1:5984/_utils/#database/job_2026_a/_all_docs"},
      {"http://127.0.0.1:6001", "jobs/a b+c", "http://127.0.0.1:6001/_utils/#database/jobs%2Fa%20b%2Bc/_all_docs"},
  };
  const SystemSettings saved = *TSettings::Get();
  for (const auto& c : cases) {
    SystemSettings settings = saved;
    settings.databaseUrl = c.databaseUrl;
    TSettings::Set(settings);
    EXPECT_EQ(TWindowCommands::RawDatabaseUrl(c.database), c.expected);
  }
  TSettings::Set(saved);
}

class ConfigReportMonitorStoreTest : public TaskServerFixture {};

TEST_F(ConfigReportMonitorStoreTest, StoresTheIndexInTheConfigurationAndKeepsTheSavedDocument) {
  EnsureDatabase("velmora-central");
  Put("velmora-central", {{"_id", "config-report"}, {"language", "de"}, {"active_monitor", 0}});
  auto configDoc = FromJson<TConfigReportDoc>(client->GetDocument("velmora-central", "config-report"));
  // The checks at the end read the new revision from this same configDoc, so the store works on
  // the caller's object and that object has to outlive it.
  TConfigReportMonitorStore monitorStore(configDoc);
  EXPECT_EQ(monitorStore.Configured(), 0);

  monitorStore.Store(2);
  // The server is read straight after this wait, so the test counts on Configured() changing no
  // earlier than the document is saved.
  ASSERT_TRUE(RunLoopUntil([&] { return monitorStore.Configured() == 2; }));
  const TJson saved = client->GetDocument("velmora-central", "config-report");
  EXPECT_EQ(saved["active_monitor"], 2);
  EXPECT_EQ(saved["language"], "de");
  // CouchDB refuses a save that carries an outdated revision, so the object in memory must take
  // over the new one or its next save would conflict.
  EXPECT_EQ(configDoc._rev, saved["_rev"]);
  EXPECT_EQ(configDoc.language, "de");
}

}  // namespace
}  // namespace vel::test
