// TApp: running other programs and the process list.
#include <csignal>
#include <unistd.h>

#include "common/App.h"
#include "common/ChildProcess.h"
#include "common/Encoding.h"
#include "common/Processes.h"

namespace vel {

std::string TApp::GetDosOutput(const std::string& program, const std::vector<std::string>& arguments,
                               const std::string& work, const std::map<std::string, std::string>& environment,
                               std::chrono::milliseconds timeLimit) {
  ChildCommand command;
  command.argv.push_back(program);
  // Each argument stays an element of its own, so blanks inside one need no quoting here.
  command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
  command.workingFolder = work;
  command.environment = environment;
  const ChildResult result = RunAndCapture(command, timeLimit);
  // A program that could not be started gives the same empty text as one that printed nothing.
  if (!result.started) return {};
  return IsValidUtf8(result.output) ? result.output : Windows1252ToUtf8(result.output);
}

bool TApp::CloseProcess(const std::string& processName) {
  TProcesses processes;
  processes.ReadSystem();
  const auto self = static_cast<uint32_t>(::getpid());
  for (int i = 0; i < processes.Count(); ++i) {
    const TProcess& p = processes.GetItem(i);
    // The own process is passed over, so a program can close another instance of the same name
    // without ending itself.
    if (p.Name != processName || p.ID == self) continue;
    // The first match decides and later ones are left alone. True means that the signal was sent,
    // not that the process has ended.
    return ::kill(static_cast<pid_t>(p.ID), SIGTERM) == 0;
  }
  return false;
}

bool TApp::IsProcessRunning(const std::string& processName) {
  TProcesses processes;
  processes.ReadSystem();
  // Unlike CloseProcess, this makes no exception for the calling process.
  return processes.IndexOf(processName) >= 0;
}

void TApp::RefreshTaskbarNotificationArea() {}

}  // namespace vel
