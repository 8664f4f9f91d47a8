// The program QDReport started as a child process without a window, with
// folders of its own (runtime, data, configuration).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "tests/common/TempFolder.h"
#include "tests/support/StallingServer.h"
#include "tests/support/TestDbServer.h"

// Runs the real program as a child process and judges it from outside: by exit code, log text,
// socket file, folders and X windows. Prepare has to come first, since it makes the folders and
// the environment that each Child is started with. The tests then poll with WaitFor until the
// program shows a sign of progress, act on it by a second start, a signal or a close message, and
// collect the exit code with Wait.
extern char** environ;

namespace vel::test {
namespace {

namespace fs = std::filesystem;

// Owns one spawned process. pid_ names it until Wait has collected its exit, and is then -1 so
// that the destructor does not kill an unrelated process that was given the same number.
class Child {
 public:
  Child(const std::vector<std::string>& args, const std::map<std::string, std::string>& env,
        const std::string& errorFile, const std::string& outputFile = "/dev/null") {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('='));
      // An inherited variable that env also names is left out here, so the child never sees two
      // entries for one name.
      if (!env.count(name)) envText.push_back(entry);
    }
    // "<unset>" removes a variable: the loop above has dropped the inherited entry and this one
    // adds none.
    for (const auto& [name, value] : env)
      if (value != "<unset>") envText.push_back(name + "=" + value);
    std::vector<char*> argv, envp;
    std::string program = QDREPORT_PATH;
    argv.push_back(program.data());
    // posix_spawn takes pointers to writable text, hence the copy. Neither argCopy nor envText may
    // change once their data pointers are stored, as a moved string would leave a pointer
    // dangling.
    std::vector<std::string> argCopy = args;
    for (auto& a : argCopy) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both files are opened in append mode, so a second child given the same path adds to the
    // earlier text instead of replacing it.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0600);
    // The result is the error number itself, not -1 with errno. The program path is used as it
    // stands, without a search through PATH.
    const int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start QDReport");
  }
  // Reached with a live child when an assertion left the test early or Wait ran out of time.
  // SIGKILL cannot be ignored, so the waitpid that removes the zombie does not hang on a child
  // that refuses to end.
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit code; -1 when it did not end in time (it is then killed) or
  // ended by a signal.
  int Wait(std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG a result of 0 means the child is still running. On a timeout pid_ is kept, so
    // the caller can still signal the child and wait again.
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // Call it before Wait has collected the exit; afterwards pid_ no longer names the child.
  void Signal(int sig) { ::kill(pid_, sig); }

 private:
  pid_t pid_ = -1;
};

// A file that does not exist yet reads as empty text, which lets callers poll a log before the
// child has created it.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Tests the condition before the first sleep, so a condition already met costs no delay. It gives
// up after 60 seconds with false, and the callers assert on that to stop the test.
bool WaitFor(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

struct StartCase {
  const char* name;
  std::vector<std::string> args;
  std::string display;  // the DISPLAY the program sees
  int endSignal;
};

// Prepare is not SetUp because the display differs per test: ProgramTest passes its parameter, the
// other tests call it in their body before they start a child.
class ProgramFixture : public ::testing::Test {
 protected:
  // display: the DISPLAY the program sees ("<unset>": none).
  void Prepare(const std::string& display) {
    fs::create_directories(folder / "run");
    // The XDG base directory rules want the runtime folder open to its owner alone, and
    // create_directories would leave the mode to the umask.
    fs::permissions(folder / "run", fs::perms::owner_all, fs::perm_options::replace);
    auto& server = TestDbServer::Shared();
    folder.Write("settings.json", "{\"database_url\": \"" + server.Url() + "\", \"database_password\": \"" +
                                      server.Password() + "\"}");
    // The last entries matter as much as the folders: a database password or a Wayland display
    // from the calling shell would otherwise reach the child and change what it does.
    env = {{"HOME", folder / "home"},
           {"XDG_RUNTIME_DIR", folder / "run"},
           {"XDG_DATA_HOME", folder / "data"},
           {"XDG_CONFIG_HOME", folder / "config"},
           {"VELMORA_SETTINGS", folder / "settings.json"},
           {"VELMORA_DB_PASSWORD", "<unset>"},
           {"WAYLAND_DISPLAY", "<unset>"},
           {"DISPLAY", display}};
    appData = folder / "data/ZQ/VelmoraReport";
  }
  TempFolder folder;
  std::map<std::string, std::string> env;
  std::string appData;
};

class ProgramTest : public ProgramFixture, public ::testing::WithParamInterface<StartCase> {
 protected:
  void SetUp() override { Prepare(GetParam().display); }
};

TEST_P(ProgramTest, SecondStartShowsTheFirstAndEndsFoldersAreReadySignalEnds) {
  // Leftovers of an earlier run, put in place before the start: the cached page and the queued
  // file have to be gone afterwards, the problem file has to stay.
  folder.Write("data/ZQ/VelmoraReport/cache/old/page.bin", "cached");
  folder.Write("data/ZQ/VelmoraReport/queue/waiting.svf", "queued");
  folder.Write("data/ZQ/VelmoraReport/problems/bad.xml", "kept");

  const std::string firstLog = folder / "first.log";
  Child first(GetParam().args, env, firstLog);
  // The second start can only find the first one once its socket exists, so starting it earlier
  // would make the result a matter of timing.
  ASSERT_TRUE(WaitFor([&] { return fs::exists(folder / "run/velmorareport.sock"); })) << ReadAll(firstLog);

  Child second(GetParam().args, env, folder / "second.log");
  EXPECT_EQ(second.Wait(), 0) << ReadAll(folder / "second.log");
  // The first handles the request on its main loop, after its start-up.
  ASSERT_TRUE(WaitFor([&] { return ReadAll(firstLog).find("\"show\"") != std::string::npos; }))
      << ReadAll(firstLog);

  EXPECT_FALSE(fs::exists(appData + "/cache")) << "no browser made a new cache";
  ASSERT_TRUE(fs::is_directory(appData + "/queue"));
  EXPECT_TRUE(fs::is_empty(appData + "/queue"));
  EXPECT_EQ(ReadAll(appData + "/problems/bad.xml"), "kept");
  EXPECT_TRUE(fs::is_directory(appData + "/incoming"));

  first.Signal(GetParam().endSignal);
  EXPECT_EQ(first.Wait(), 0) << ReadAll(firstLog);
  EXPECT_FALSE(fs::exists(folder / "run/velmorareport.sock"));
}

// X errors while looking at windows of another process: a window may go away
// between listing it and reading its name (BadWindow), which is no failure.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The top-level window with that title on the display (0 when none).
Window FindWindow(Display* display, const std::string& title) {
  // The error handler is one per process, so the previous one is put back on each return path.
  // Restore syncs first: errors arrive later than their requests, and those still on the way must
  // meet the ignoring handler.
  const auto previous = XSetErrorHandler(IgnoreXError);
  struct Restore {
    decltype(previous) handler;
    Display* display;
    ~Restore() {
      XSync(display, False);
      XSetErrorHandler(handler);
    }
  } restore{previous, display};
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  Window found = 0;
  // Lists only the direct children of the root window; a window nested deeper would not be found.
  if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
  for (unsigned int i = 0; i < count && !found; ++i) {
    char* name = nullptr;
    if (XFetchName(display, children[i], &name) && name) {
      if (title == name) found = children[i];
      XFree(name);
    }
  }
  if (children) XFree(children);
  return found;
}

// What the window manager sends when the user closes a window.
void SendClose(Display* display, Window window) {
  // The ICCCM close request is a WM_PROTOCOLS message with WM_DELETE_WINDOW in the first data slot
  // and a time in the second. Format 32 has the data read as longs. The program may react to it in
  // its own way, unlike a destroyed window.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  // Xlib buffers requests, and the caller only waits for the process afterwards, so without the
  // flush the message might never leave.
  XFlush(display);
}

TEST_F(ProgramFixture, WithADisplayTheWindowComesUpAndClosingItEndsTheProgram) {
  const char* display = std::getenv("DISPLAY");
  ASSERT_TRUE(display && *display) << "run under xvfb-run";
  Prepare(display);
  // A connection of the test's own to the same display, used to look at the child's windows from
  // outside.
  Display* x = XOpenDisplay(display);
  ASSERT_NE(x, nullptr);

  const std::string log = folder / "window.log";
  Child program({}, env, log);
  Window window = 0;
  // The lambda also stores the window it found, which SendClose needs below.
  ASSERT_TRUE(WaitFor([&] { return (window = FindWindow(x, "VelmoraReport")) != 0; })) << ReadAll(log);
  Child second({}, env, folder / "second.log");
  EXPECT_EQ(second.Wait(), 0);
  ASSERT_TRUE(WaitFor([&] { return ReadAll(log).find("\"show\"") != std::string::npos; })) << ReadAll(log);

  SendClose(x, window);
  EXPECT_EQ(program.Wait(), 0) << ReadAll(log);
  XCloseDisplay(x);
}

TEST_F(ProgramFixture, CommandLineOptionsAnswerWithoutTouchingTheUsersFolders) {
  Prepare("<unset>");
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string output;  // on standard output
    std::string error;   // on standard error
  } cases[] = {
      {{"--help"}, 0, "Usage: QDReport", ""},
      {{"--version"}, 0, "QDReport ", ""},
      {{"--bogus"}, 2, "", "unknown argument \"--bogus\""},
      {{"--headless", "extra"}, 2, "", "Usage: QDReport"},
  };
  for (const auto& c : cases) {
    const std::string name = c.args.back();
    // Child appends to its output files, so text left by the previous case could satisfy this
    // one's checks.
    fs::remove(folder / "out.txt");
    fs::remove(folder / "err.txt");
    Child program(c.args, env, folder / "err.txt", folder / "out.txt");
    EXPECT_EQ(program.Wait(std::chrono::seconds(30)), c.exitCode) << name << ": " << ReadAll(folder / "err.txt");
    EXPECT_NE(ReadAll(folder / "out.txt").find(c.output), std::string::npos) << name;
    EXPECT_NE(ReadAll(folder / "err.txt").find(c.error), std::string::npos) << name;
    // The cases share one folder and nothing is cleaned between them. The run folder itself comes
    // from Prepare, so only the files inside it are looked for.
    for (const char* made : {"home", "data", "config", "run/velmorareport.lock", "run/velmorareport.sock"})
      EXPECT_FALSE(fs::exists(folder / made)) << name << " made " << made;
  }
}

// The program against a database server that accepts and never answers,
// answers too late, or refuses: it keeps running and says why, retrying;
// a signal ends it within its bound, also while a request is in flight.
TEST_F(ProgramFixture, AStalledDatabaseNeverHoldsTheStartOrTheEnd) {
  using Mode = StallingServer::Mode;
  // The moment of the signal: after the log has named the reason, or earlier, while the program is
  // still busy with the database.
  enum class When { ReasonShown, RequestInFlight };
  const struct {
    When when;
    Mode mode;
    std::string reason;  // what the log tells the user
  } cases[] = {
      {When::ReasonShown, Mode::Silent, "no answer within"},
      {When::ReasonShown, Mode::Late, "no answer within"},
      {When::ReasonShown, Mode::Refuse, "Could"},
      {When::RequestInFlight, Mode::Silent, ""},
      {When::RequestInFlight, Mode::Late, ""},
      {When::RequestInFlight, Mode::Refuse, ""},
  };
  Prepare("<unset>");
  // Numbers the logs so that each case has its own; in a shared one an earlier message could end
  // the wait too soon.
  int run = 0;
  for (const auto& c : cases) {
    // Declared before the child, so it is destroyed after it and outlives the program that talks
    // to it.
    StallingServer server(c.mode, std::chrono::seconds(60));
    const std::string name = std::string(StallingServer::Name(c.mode)) +
                             (c.when == When::ReasonShown ? ", start-up" : ", shut-down with a request in flight");
    // Rewritten per case because each server has its own address. /bin/false fails at once, so the
    // start command cannot bring up a database.
    folder.Write("settings.json", "{\"database_url\": \"" + server.Url() +
                                      "\", \"database_password\": \"pw\", \"database_start_command\": [\"/bin/false\"]}");
    const std::string log = folder / ("stalled" + std::to_string(++run) + ".log");
    const auto started = std::chrono::steady_clock::now();
    Child program({"--headless"}, env, log);
    const std::string shown = "The database cannot be reached at " + server.Url() + ": ";
    if (c.when == When::ReasonShown) {
      ASSERT_TRUE(WaitFor([&] { return ReadAll(log).find(shown) != std::string::npos; })) << name << ReadAll(log);
      const std::string text = ReadAll(log);
      // Cuts out just the line with the message, from its first words up to the line break, so
      // that a reason found elsewhere in the log does not count.
      const std::string line = text.substr(text.find(shown), text.find('\n', text.find(shown)) - text.find(shown));
      EXPECT_NE(line.find(c.reason), std::string::npos) << name << ": " << line;
      // Still running and trying.
      EXPECT_EQ(program.Wait(std::chrono::seconds(1)), -1) << name;
    } else if (c.mode != Mode::Refuse) {
      // A connection the server has counted shows that the program has got as far as contacting
      // it.
      ASSERT_TRUE(WaitFor([&] { return server.Connections() > 0; })) << name << ReadAll(log);
    } else {
      // In refusing mode the test does not rely on counted connections; the socket file is the
      // sign that the start is under way.
      ASSERT_TRUE(WaitFor([&] { return fs::exists(folder / "run/velmorareport.sock"); })) << name;
    }
    program.Signal(SIGTERM);
    // Ended at all, well before the generous limit; the bound is about 10 s.
    EXPECT_EQ(program.Wait(std::chrono::seconds(30)), 0) << name << ": " << ReadAll(log);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60)) << name;
  }
}

// Two ways to run without a window: the option has to win although DISPLAY is set, and a missing
// DISPLAY has to be enough without the option. Between them they also cover both end signals. The
// names become part of the test names, where googletest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Headless, ProgramTest,
                         ::testing::Values(StartCase{"HeadlessOption", {"--headless"}, ":4711", SIGTERM},
                                           StartCase{"NoDisplay", {}, "<unset>", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vel::test
