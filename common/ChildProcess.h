#pragma once
// Starting other programs. A child always gets an argument vector, never a
// shell string; secrets reach it through its environment, never its command
// line.
#include <chrono>
#include <map>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vel {

struct ChildCommand {
  // The program (looked up in PATH when it contains no "/") and its arguments.
  std::vector<std::string> argv;
  // The child's current folder; empty: the caller's.
  std::string workingFolder;
  // Added to the caller's environment (a name already there is replaced).
  std::map<std::string, std::string> environment;
  // When not empty, only these variables of the caller's environment reach
  // the child (besides environment): for a child that must not see the rest.
  std::vector<std::string> passOnly;
};

struct ChildResult {
  bool started = false;
  bool timedOut = false;  // the time limit passed and the child was killed
  int exitStatus = -1;    // as waitpid reports it
  std::string output;     // standard output and standard error, raw bytes
  std::string error;      // why the child could not be started
};

// Runs the command with standard output and standard error into one pipe and
// collects everything it writes until it ends. When timeLimit (> 0) passes,
// the child's whole process group is killed and what it wrote so far is
// returned. Standard input is the caller's.
ChildResult RunAndCapture(const ChildCommand& command, std::chrono::milliseconds timeLimit);

// Starts the command in a session of its own with standard input, output and
// error on /dev/null, so it outlives the caller and never blocks on its
// output. Returns the child's id; throws EGeneralError when it cannot start.
// The caller reaps the child (ReapInBackground).
pid_t SpawnDetached(const ChildCommand& command);

// Waits for the child on a thread of its own, so that it leaves no zombie
// when it ends while this process still runs.
void ReapInBackground(pid_t pid);

}  // namespace vel
