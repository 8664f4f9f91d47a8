#pragma once
// The program's start and end. In order: take the single-instance lock (a
// second instance asks the first to show its window and ends with 0), listen
// for such requests at once, prepare the working folders, create the browser
// host and the command service, create the main window (none when headless),
// bootstrap the command service, start the timer that loads the start page, run the main loop;
// at the end free the command service, then the browser host.
#include <memory>
#include <string>

#include "shell/host/Chrome.h"
#include "shell/service/ReportServer.h"

namespace vel {

// The process-wide objects; they exist from start-up to the end of the main
// loop.
extern std::shared_ptr<TChrome> GlobalChrome;
extern std::unique_ptr<TReportServer> GlobalReportServer;

struct TShellOptions {
  // No window: the command service, tasks and timers only. Chosen by
  // "--headless" or when there is no display.
  bool headless = false;
  // "--help": print the usage and end with 0.
  bool help = false;
  // "--version": print the version and end with 0.
  bool version = false;
  // An argument the program does not know (the first one); the usage is
  // printed and the program ends with 2.
  std::string unknown;
};

class TShell {
 public:
  // Reads "--headless", "--help" (or "-h") and "--version".
  static TShellOptions ParseArguments(int argc, char** argv);
  // The usage text.
  static std::string Usage();
  // Runs the program; returns its exit code.
  static int Run(int argc, char** argv);
};

}  // namespace vel
