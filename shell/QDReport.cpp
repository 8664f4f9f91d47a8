// The report program: the window with the user interface, the command
// service and the background work behind it.
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <exception>

#include "common/LogEscaping.h"
#include "common/Settings.h"
#include "shell/Shell.h"

int main(int argc, char** argv) {
  spdlog::set_default_logger(spdlog::stderr_color_mt("QDReport"));
  vel::EscapeLogMessages();
  try {
    // The settings first: the passwords leave the environment before any
    // other process is started.
    vel::TSettings::Get();
    return vel::TShell::Run(argc, argv);
  } catch (const std::exception& e) {
    spdlog::critical("{}", e.what());
    return 1;
  }
}
