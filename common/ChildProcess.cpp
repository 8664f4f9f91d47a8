/*
 * Starts child programs through posix_spawnp, either collecting their output or letting them run
 * on their own. RunAndCapture and SpawnDetached each prepare file actions and attributes, then
 * pass them to Spawn, which adds the folder change, closes other descriptors and builds the
 * argument and environment arrays. For a captured child, ReadUntil drains the pipe up to the
 * deadline and WaitNoIntr reaps the child before the result is returned. A detached child is left
 * for ReapInBackground.
 */
#include "common/ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <optional>
#include <thread>
#include <unistd.h>

#include "common/Str.h"

extern char** environ;

namespace vel {

namespace {

using Clock = std::chrono::steady_clock;

// Owns the argument and environment strings for the duration of a spawn.
struct SpawnVectors {
  std::vector<std::string> envStrings;
  // These point into command.argv and envStrings, so the command must outlive this object and
  // neither may change afterwards.
  std::vector<char*> argv, envp;

  explicit SpawnVectors(const ChildCommand& command) {
    for (const auto& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (char** e = environ; e && *e; ++e) {
      const std::string_view entry(*e);
      const auto name = entry.substr(0, entry.find('='));
      // A name the command sets itself is skipped, as it would otherwise stand in the environment
      // twice.
      if (command.environment.contains(std::string(name))) continue;
      if (!command.passOnly.empty() &&
          std::find(command.passOnly.begin(), command.passOnly.end(), name) == command.passOnly.end())
        continue;
      envStrings.emplace_back(entry);
    }
    for (const auto& [name, value] : command.environment) envStrings.push_back(name + "=" + value);
    // Pointers are taken only once envStrings is complete, because growing the vector moves the
    // strings.
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
  }
};

class FileActions {
 public:
  FileActions() { posix_spawn_file_actions_init(&fa_); }
  ~FileActions() { posix_spawn_file_actions_destroy(&fa_); }
  posix_spawn_file_actions_t* get() { return &fa_; }

 private:
  posix_spawn_file_actions_t fa_;
};

class SpawnAttr {
 public:
  explicit SpawnAttr(short flags) {
    posix_spawnattr_init(&attr_);
    // The child starts with no blocked signals and SIGPIPE at its default,
    // whatever this process did with them.
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &defaults);
    posix_spawnattr_setflags(&attr_, flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    // Group 0 means a new group numbered after the child's pid; it takes effect only with
    // POSIX_SPAWN_SETPGROUP in the flags.
    posix_spawnattr_setpgroup(&attr_, 0);
  }
  ~SpawnAttr() { posix_spawnattr_destroy(&attr_); }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
};

// Returns 0 or an error number, as posix_spawnp does. File actions run in the order added, so the
// callers' redirections are done before descriptors from 3 up are closed.
int Spawn(pid_t& pid, const ChildCommand& command, FileActions& fa, SpawnAttr& attr) {
  if (command.argv.empty()) return EINVAL;
  if (!command.workingFolder.empty())
    posix_spawn_file_actions_addchdir_np(fa.get(), command.workingFolder.c_str());
  // Descriptors of this process that lack close-on-exec stay here.
  posix_spawn_file_actions_addclosefrom_np(fa.get(), 3);
  SpawnVectors v(command);
  return posix_spawnp(&pid, v.argv[0], fa.get(), attr.get(), v.argv.data(), v.envp.data());
}

pid_t WaitNoIntr(pid_t pid, int* status, int options) {
  for (;;) {
    const pid_t r = ::waitpid(pid, status, options);
    if (r >= 0 || errno != EINTR) return r;
  }
}

// Reads what is in the pipe until its end or until the deadline; false when
// the deadline passed first.
bool ReadUntil(int fd, std::string& out, std::optional<Clock::time_point> deadline) {
  char buf[4096];
  for (;;) {
    int wait = -1;
    if (deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
      if (left <= 0) return false;
      // Long waits are cut to a minute so that the value fits an int; an empty poll loops and
      // computes the rest anew, so 150000 ms becomes 60000, 60000 and about 30000.
      wait = static_cast<int>(std::min<long long>(left, 60000));
    }
    pollfd p{fd, POLLIN, 0};
    const int r = ::poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return true;
    if (r == 0) continue;
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // Zero bytes means that every copy of the write end is closed, including those inherited by
    // the child's own children.
    if (n <= 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace

ChildResult RunAndCapture(const ChildCommand& command, std::chrono::milliseconds timeLimit) {
  ChildResult result;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
    result.error = std::strerror(errno);
    return result;
  }
  FileActions fa;
  posix_spawn_file_actions_adddup2(fa.get(), pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(fa.get(), pipeFds[1], STDERR_FILENO);
  // A group of its own, so that a time-out ends the child's children too.
  SpawnAttr attr(POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  // The write end is closed here right after the spawn: while this process held it, ReadUntil
  // would never see the end of the pipe.
  const int rc = Spawn(pid, command, fa, attr);
  ::close(pipeFds[1]);
  if (rc != 0) {
    ::close(pipeFds[0]);
    result.error = std::strerror(rc);
    return result;
  }
  result.started = true;

  std::optional<Clock::time_point> deadline;
  if (timeLimit.count() > 0) deadline = Clock::now() + timeLimit;
  bool ended = ReadUntil(pipeFds[0], result.output, deadline);
  int status = 0;
  if (ended && deadline) {
    // The output is closed; the child may still run until the deadline.
    ended = false;
    while (Clock::now() < *deadline) {
      if (WaitNoIntr(pid, &status, WNOHANG) == pid) {
        ended = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The child is already reaped, so the waitpid further down must not run for it.
    if (ended) {
      ::close(pipeFds[0]);
      result.exitStatus = status;
      return result;
    }
  }
  if (!ended) {
    // The child has not been waited for yet, so its pid cannot have passed to another process. The
    // last read is limited to a second because a process outside the group may still hold the pipe
    // open.
    result.timedOut = true;
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
    // Whatever was written before the kill is still in the pipe.
    ReadUntil(pipeFds[0], result.output, Clock::now() + std::chrono::seconds(1));
  }
  ::close(pipeFds[0]);
  WaitNoIntr(pid, &status, 0);
  result.exitStatus = status;
  return result;
}

pid_t SpawnDetached(const ChildCommand& command) {
  FileActions fa;
  posix_spawn_file_actions_addopen(fa.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(fa.get(), STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(fa.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  SpawnAttr attr(POSIX_SPAWN_SETSID);
  pid_t pid = -1;
  const int rc = Spawn(pid, command, fa, attr);
  if (rc != 0) {
    // An empty argv comes back from Spawn as EINVAL, so argv[0] may not exist here.
    const std::string program = command.argv.empty() ? std::string() : command.argv[0];
    throw EGeneralError("Cannot start " + program + ": " + std::strerror(rc));
  }
  return pid;
}

// The pid is captured by value because the thread outlives this call; the exit status is dropped.
void ReapInBackground(pid_t pid) {
  std::thread([pid] { WaitNoIntr(pid, nullptr, 0); }).detach();
}

}  // namespace vel
