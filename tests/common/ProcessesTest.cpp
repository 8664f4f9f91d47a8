// The process list, running programs and the single-instance messages.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "common/App.h"
#include "common/Processes.h"
#include "common/SingleInstance.h"
#include "common/SystemError.h"
#include "tests/common/TempFolder.h"

using vel::TApp;
using vel::test::TempFolder;
namespace fs = std::filesystem;

namespace {

// A copy of sleep under a name longer than the kernel's 15-character process
// name, started from the given folder.
class Sleeper {
 public:
  static constexpr const char* kName = "velmora-test-sleeper-process";

  explicit Sleeper(const TempFolder& dir) {
    fs::copy_file("/bin/sleep", dir / kName);
    fs::permissions(dir / kName, fs::perms::owner_all);
    const std::string program = dir / kName;
    // posix_spawn takes pointers to non-const characters, so the arguments are held in writable
    // strings.
    std::string name = kName, seconds = "60";
    char* argv[] = {name.data(), seconds.data(), nullptr};
    // An ASSERT cannot be used in a constructor because it returns a value, so a failed start is
    // only recorded here.
    EXPECT_EQ(posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, environ), 0);
    // Until the exec is done, /proc shows the test program.
    for (int i = 0; i < 200 && vel::TProcesses::ExecutableName(static_cast<uint32_t>(pid_)) != kName; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The check on pid_ matters: after WaitSignal it is -1, and kill with -1 would signal every
  // process the user may reach. The waitpid collects the child so that it does not linger as a
  // zombie.
  ~Sleeper() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  pid_t Pid() const { return pid_; }
  // Waits for the end and gives the signal that ended it (0: none).
  int WaitSignal() {
    // Blocks until the child ends, which takes up to its 60 seconds of sleep if no signal arrives.
    // The id is then forgotten, because the system may give it to another process.
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }

 private:
  pid_t pid_ = -1;
};

// Looks up the effective user, and gives an empty name if the user database has no entry.
std::string MyLogin() {
  const passwd* pw = ::getpwuid(::geteuid());
  return pw ? pw->pw_name : "";
}

}  // namespace

TEST(Processes, ListFindsAStartedChildByNamePathAndUser) {
  TempFolder dir;
  Sleeper sleeper(dir);
  vel::TProcesses list;
  list.ReadSystem();
  ASSERT_GT(list.Count(), 1);

  vel::TProcess* byName = nullptr;
  ASSERT_TRUE(list.Find("VELMORA-TEST-SLEEPER-PROCESS", byName));  // name ignoring case
  EXPECT_EQ(byName->ID, static_cast<uint32_t>(sleeper.Pid()));
  EXPECT_EQ(byName->Name, Sleeper::kName);
  EXPECT_EQ(byName->Path, dir.Path());
  EXPECT_EQ(byName->Fullname(), dir / Sleeper::kName);
  EXPECT_EQ(byName->User, MyLogin());
  EXPECT_EQ(byName->Domain, "");

  vel::TProcess* byId = nullptr;
  ASSERT_TRUE(list.Find(static_cast<uint32_t>(sleeper.Pid()), byId));
  // Compares pointers: both lookups must lead to the same object, not to equal copies.
  EXPECT_EQ(byId, byName);
  const int index = list.IndexOf(static_cast<uint32_t>(sleeper.Pid()));
  EXPECT_EQ(list.IndexOf(std::string(Sleeper::kName)), index);
  EXPECT_EQ(list.GetEntry(index), std::to_string(sleeper.Pid()) + "=" + Sleeper::kName);
  EXPECT_EQ(list.Add(static_cast<uint32_t>(sleeper.Pid()), "other"), index);  // known id: same entry

  vel::TProcess* none = nullptr;
  EXPECT_FALSE(list.Find("no-such-process-name", none));
  EXPECT_EQ(list.IndexOf(std::string("no-such-process-name")), -1);
  // Count() is one past the last valid index.
  EXPECT_THROW(list.GetItem(list.Count()), std::out_of_range);

  list.Clear();
  EXPECT_EQ(list.Count(), 0);
}

TEST(Processes, AProcessThatCannotBeReadHasNoPathOrUser) {
  // Process ids above the kernel's limit never exist.
  const vel::TProcess gone(4194305u, "gone");
  EXPECT_EQ(gone.Path, "");
  EXPECT_EQ(gone.User, "");
  EXPECT_EQ(gone.Fullname(), "gone");
}

TEST(Processes, CloseProcessAndIsProcessRunning) {
  TempFolder dir;
  Sleeper sleeper(dir);
  EXPECT_TRUE(TApp::IsProcessRunning("Velmora-Test-Sleeper-Process"));
  // The running check ignores case but closing does not. This refused call has to come before the
  // exact one, while the process is still there to be spared.
  EXPECT_FALSE(TApp::CloseProcess("Velmora-Test-Sleeper-Process"));  // exact name only
  EXPECT_TRUE(TApp::CloseProcess(Sleeper::kName));
  // Besides checking for SIGTERM, this collects the child. Until then the ended process would keep
  // its entry in /proc, and the next check could still find it.
  EXPECT_EQ(sleeper.WaitSignal(), SIGTERM);
  EXPECT_FALSE(TApp::IsProcessRunning(Sleeper::kName));
  EXPECT_FALSE(TApp::CloseProcess(Sleeper::kName));
}

TEST(Processes, SystemErrorMessage) {
  EXPECT_EQ(std::string(vel::ESystemError("Reading failed", ENOENT).what()),
            "Reading failed\r\nSystem giving message: No such file or directory");
  // With an empty text the system's message stands alone, without the prefix line.
  EXPECT_EQ(std::string(vel::ESystemError("", EACCES).what()), "Permission denied");
}

TEST(GetDosOutput, CollectsBothStreamsInTheWorkingFolder) {
  TempFolder dir;
  // The expected text has the error line between the two output lines, so both streams must be
  // collected in the order written.
  EXPECT_EQ(TApp::GetDosOutput("sh", {"-c", "echo out; echo err >&2; echo out2"}, ""), "out\nerr\nout2\n");
  EXPECT_EQ(TApp::GetDosOutput("sh", {"-c", "pwd"}, dir.Path()), dir.Path() + "\n");
  // Arguments are passed as they are, never through a shell.
  EXPECT_EQ(TApp::GetDosOutput("printf", {"%s|", "a b", "$HOME", "'\""}, ""), "a b|$HOME|'\"|");
  // Secrets go through the environment.
  EXPECT_EQ(TApp::GetDosOutput("sh", {"-c", "printf %s \"$VEL_SECRET\""}, "", {{"VEL_SECRET", "s3 cr$t"}}),
            "s3 cr$t");
  // printf turns \351 into the single byte E9, which is no valid UTF-8 here; it is read as an e
  // with acute accent and returned as C3 A9.
  EXPECT_EQ(TApp::GetDosOutput("printf", {"caf\\351"}, ""), "caf\xC3\xA9");  // Windows-1252 output
  // A missing program and a missing working folder both give an empty text, not an exception.
  EXPECT_EQ(TApp::GetDosOutput("no-such-program-velmora", {}, ""), "");
  EXPECT_EQ(TApp::GetDosOutput("sh", {"-c", "pwd"}, dir / "missing"), "");
}

TEST(GetDosOutput, KillsAProgramThatRunsPastTheLimit) {
  // Each script prints the id of a process that must be gone afterwards.
  const char* scripts[] = {
      "sleep 60 & echo $!; wait",            // a child of the program
      "echo $$; exec >&- 2>&-; sleep 60",    // output closed, still running
  };
  for (const char* script : scripts) {
    // What was printed before the 300 ms limit is still returned; the process id is taken from it.
    const std::string out = TApp::GetDosOutput("sh", {"-c", script}, "", {}, std::chrono::milliseconds(300));
    ASSERT_FALSE(out.empty()) << script;
    const pid_t pid = std::stoi(out);
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
      std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
      std::string id, comm, state;
      // The state is the third field of the stat file. An unreadable file means the process is
      // gone, and Z means it has ended but was not yet collected, which counts as well. Splitting
      // at blanks works because the names of these processes contain none. The loop allows about
      // two seconds.
      gone = !(stat >> id >> comm >> state) || state == "Z";
      if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(gone) << script << ": still runs";
  }
  // Without a limit the program runs to its end.
  EXPECT_EQ(TApp::GetDosOutput("sh", {"-c", "sleep 0.2; echo done"}, "", {}, std::chrono::milliseconds(0)),
            "done\n");
}

TEST(SingleInstance, SecondInstanceSendsShowToTheFirst) {
  TempFolder dir;
  EXPECT_FALSE(vel::TSingleInstance::SendShow(dir.Path()));  // nobody listens

  vel::TSingleInstance first(dir.Path());
  ASSERT_TRUE(first.Acquire());
  // The descriptor is read several times below, and a read with nothing waiting must return an
  // empty text instead of blocking.
  const int fd = first.Listen();
  EXPECT_EQ(vel::TSingleInstance::ReadMessage(fd), "");  // nothing waiting

  {
    vel::TSingleInstance second(dir.Path());
    EXPECT_FALSE(second.Acquire());
    EXPECT_TRUE(vel::TSingleInstance::SendShow(dir.Path()));
  }
  // Read after the second instance is destroyed, so its end must not disturb the first one's
  // listener or the message already sent.
  EXPECT_EQ(vel::TSingleInstance::ReadMessage(fd), "show");

  // ReactivateWindow sends the same message to the user's runtime folder.
  const char* saved = std::getenv("XDG_RUNTIME_DIR");
  // Copied, because the pointer from getenv may become invalid once setenv changes the variable.
  // The optional tells an unset variable from an empty one.
  const std::optional<std::string> runtime = saved ? std::optional<std::string>(saved) : std::nullopt;
  ::setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
  TApp::ReactivateWindow();
  // Restored before the expectation, so later tests find the old environment.
  if (runtime) ::setenv("XDG_RUNTIME_DIR", runtime->c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(vel::TSingleInstance::ReadMessage(fd), "show");
}

TEST(SingleInstance, LockIsFreeAgainAfterTheFirstEnds) {
  TempFolder dir;
  {
    vel::TSingleInstance first(dir.Path());
    ASSERT_TRUE(first.Acquire());
    first.Listen();
  }
  // Once the first instance is destroyed, a message finds no listener, and the lock can be taken
  // in the same folder.
  EXPECT_FALSE(vel::TSingleInstance::SendShow(dir.Path()));
  vel::TSingleInstance next(dir.Path());
  EXPECT_TRUE(next.Acquire());
}

TEST(LocalIP, IsAnAddressOfThisMachineOrNone) {
  const std::string ip = TApp::LocalIP();
  // A machine without a network address is a valid outcome, so the test passes there.
  if (ip == "No IP Address") return;
  in_addr addr{};
  ASSERT_EQ(inet_pton(AF_INET, ip.c_str(), &addr), 1) << ip;
  EXPECT_FALSE(ip.starts_with("127.")) << ip;
}
